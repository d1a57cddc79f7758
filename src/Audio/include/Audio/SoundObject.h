#pragma once
// One sound effect held whole in a static DirectSound buffer, optionally in
// 3D, filled from a WAVE or Ogg Vorbis reader (a program resource or a file).
//
//   SoundObject* sound = new SoundObject;          // enters the registry
//   sound->Load(0, "ambient01.ogg", SoundObject::READER_OGG, false, false);
//   sound->PlayBuffer(true);
//   SoundObject::UpdateAll();                      // every frame
//
// Every object is listed in a process-wide registry from construction to
// destruction, through which all sounds are muted and updated at once.
// Without a buffer (DirectSound missing, load failed) play, volume and 3D
// calls return E_FAIL and Update only counts repeats down. Main thread only.
#include <dsound.h>

#include <string>
#include <vector>

class CBufferSnapshot;
class CSoundRead;
class Object;

class SoundObject
{
public:
    // Told after every chunk a sound reads while it loads.
    class CLoadingProgressHandler
    {
    public:
        virtual int OnLoadingProgress(int nProgress, int nTotal) = 0;

    protected:
        ~CLoadingProgressHandler() = default;
    };

    enum EReaderKind
    {
        READER_WAVE = 0,
        READER_OGG = 1,
    };

    SoundObject();
    ~SoundObject();
    SoundObject(const SoundObject&) = delete;
    SoundObject& operator=(const SoundObject&) = delete;

    HRESULT Load(WORD resourceId, const char* name, int readerKind, bool b3D, bool bFrequencyControl);
    // The progress steps Load of that sound reports (one per chunk it
    // reads), from the sound's size alone; 0 when it cannot be opened.
    static unsigned CountLoadingSteps(WORD resourceId, const char* name, int readerKind);

    HRESULT SetVolume(unsigned percent);
    unsigned GetVolume();
    void SetMaxVolume(unsigned percent);
    void SetVolumeRange(unsigned minimum, unsigned maximum);

    HRESULT PlayBuffer(bool bLooped);
    // Plays count times in a row (0 and 1 both play once), never looping.
    HRESULT PlayBufferRepeated(unsigned count);
    HRESULT Stop();
    bool IsPlaying();
    // Plays still to come, the one sounding now included; Update counts them down.
    unsigned GetRepeatsLeft() const { return m_nRepeat; }

    void SetPosition(float x, float y, float z);
    HRESULT SetObjectProperties(float fMinDistance, float fMaxDistance);
    HRESULT SetObjectProperties(const D3DVECTOR& position, const D3DVECTOR& velocity, float fMinDistance,
                                float fMaxDistance);
    HRESULT SetObjectProperties(const DS3DBUFFER& params);
    HRESULT Get3DParameters(DS3DBUFFER& params);
    void GetDistances(float& fMinDistance, float& fMaxDistance) const;
    HRESULT SetConeAngles(DWORD inside, DWORD outside);
    D3DVECTOR GetPosition();
    void SetVelocity(const D3DVECTOR& velocity);
    D3DVECTOR GetVelocity();
    HRESULT SetPlayPosition(float fSeconds);
    float GetPlayPosition();
    HRESULT SetFrequency(DWORD frequency);
    DWORD GetFrequency();
    DWORD GetOriginalFrequency() const { return m_dwFrequency; }
    bool Is3D() const { return m_pDS3DBuffer != nullptr; }
    bool IsInSoftware();
    DSBCAPS GetCaps();
    std::string GetName() const { return m_Name; }
    float GetDuration() const { return m_fDuration; }
    IDirectSoundBuffer* GetBuffer() const { return m_pDSBuffer; }

    // Follows the object's world position from now on (null is ignored).
    void AttachTo(Object* pObject);
    Object* GetAttachedObject() const { return m_pAttachedObject; }
    void Detach() { m_pAttachedObject = nullptr; }
    void UpdatePosition();
    // Per-frame step: follow the attached object, count repeats.
    void Update();

    HRESULT ToggleMute();
    bool IsMuted() const { return m_bMuted; }

    static void ToggleMuteAll();
    // While the monitors are off: every playing buffer stops where it is, so
    // nothing is mixed for no listener; ResumeAll plays the held ones on from
    // there. A sound played or stopped in between is no longer held.
    static void HoldAll();
    static void ResumeAll();
    // Before the sound device closes: every buffer's samples, cursor and
    // settings go into memory and the buffer is released (held sounds stay
    // held); RecreateAllBuffers makes them again on the reopened device.
    static void ReleaseAllBuffers();
    static void RecreateAllBuffers();
    static void UpdateAll();
    static void UpdateAllPositions();
    static SoundObject* FindByObject(const Object* pObject);
    static const std::vector<SoundObject*>& GetRegistry();
    static void SetLoadingProgressHandler(CLoadingProgressHandler* pHandler);

private:
    HRESULT CreateStaticBuffer(WORD resourceId, const char* name, int readerKind, bool b3D, bool bFrequencyControl);
    HRESULT FillBuffer();
    HRESULT RestoreBuffers();
    HRESULT StartPlaying(bool bLooped, const char* messagePrefix);
    HRESULT ApplyDistances();
    void ApplyPosition();
    void Release();
    void ReleaseBuffer();
    void RecreateBuffer();

    IDirectSoundBuffer* m_pDSBuffer = nullptr;
    IDirectSound3DBuffer* m_pDS3DBuffer = nullptr;
    DS3DBUFFER m_3DParams = {sizeof(DS3DBUFFER)};
    DWORD m_dwBufferBytes = 0;
    float m_fDuration = 0.0f;
    CSoundRead* m_pReader = nullptr;
    // Only while the device is closed.
    CBufferSnapshot* m_pSnapshot = nullptr;
    std::string m_Name;
    unsigned m_MinVolume = 0;
    unsigned m_MaxVolume = 100;
    unsigned m_Volume = 100;
    bool m_bMuted = false;
    unsigned m_nRepeat = 0;
    D3DVECTOR m_Position = {};
    Object* m_pAttachedObject = nullptr;
    DWORD m_dwFrequency = 0;
    bool m_bLooped = false;
    bool m_bHeld = false;
    float m_fMinDistance = 0.0f;
    float m_fMaxDistance = 0.0f;
};

// The same as SoundObject::SetLoadingProgressHandler.
void SetSoundLoadingProgressHandler(SoundObject::CLoadingProgressHandler* pHandler);
