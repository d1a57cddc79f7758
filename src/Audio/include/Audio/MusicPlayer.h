#pragma once
// The program's music: the built-in track looped, or a playlist played track
// after track and from the start again, driven by a queue of small commands
// (play, volume, fade, wait, next, stop) that Update works off once per frame.
//
//   CMusicPlayer player;                               // loads "bass.dll" if present
//   player.AddTrack({ "Tesk_f(ogg).ogg", 0, CMusicPlayer::KIND_OGG_STREAM, 0, 100 });
//   player.Play(true, false);
//   player.Update();                                   // every frame
//
// Each track has one back-end: the optional BASS library for every track when
// it loaded and initialised, else by kind a static SoundObject, an Ogg stream
// or a DirectShow graph. Main thread only; the stream and DirectShow
// back-ends run worker threads of their own.
#include <windows.h>

#include <string>
#include <vector>

#include "Platform/AdjustableLocalTimer.h"

class SoundObject;
class DirectShowObject;
class COggStream;

class CMusicPlayer
{
public:
    enum ETrackKind
    {
        KIND_STATIC_WAVE = 0,
        KIND_OGG_STREAM = 1,
        KIND_DIRECTSHOW = 2,
    };

    enum ECommand
    {
        CmdStopTrack = 0,
        CmdPlayTrack = 1,
        CmdPlayTrackLooped = 2,
        CmdSetLowVolume = 4,
        CmdSetVolume = 5,
        CmdFadeOut = 6,
        CmdFadeIn = 7,
        CmdNextTrack = 8,
        CmdWaitForTrackEnd = 9,
        CmdWaitForFadeOutPoint = 10,
        CmdIdle = 11,
    };

    struct TTrackInfo
    {
        std::string name;
        WORD resourceId;
        int kind;
        int minVolume;
        int maxVolume;
    };

    class TTrack
    {
    public:
        bool Play(bool bLooped);
        void Stop();
        bool IsPlaying();
        void SetVolume(int percent);
        int GetVolume() const { return m_Volume; }
        void SetVolumeRange(int minimum, int maximum);
        void ToggleMute();
        // A playing stream stops where it is, or a held one plays on (the
        // monitors off and on); other kinds are held with the sounds or
        // keep playing muted.
        void Hold(bool bHold);
        // A stream's ring around the sound device's closing.
        void ReleaseBuffer();
        void RecreateBuffer();
        float GetPosition();
        float GetDuration();
        // Stops the track and frees its back-end.
        void Release();

        void SetSound(SoundObject* pSound) { m_pSound = pSound; }
        void SetDirectShow(DirectShowObject* pDirectShow) { m_pDirectShow = pDirectShow; }
        void SetStreamer(COggStream* pStreamer) { m_pStreamer = pStreamer; }
        COggStream* GetStreamer() const { return m_pStreamer; }
        void SetStream(DWORD hStream) { m_hStream = hStream; }

    private:
        SoundObject* m_pSound = nullptr;
        DirectShowObject* m_pDirectShow = nullptr;
        COggStream* m_pStreamer = nullptr;
        DWORD m_hStream = 0;
        int m_SavedBassVolume = 0;
        bool m_bBassMuted = false;
        bool m_bHeld = false;
        int m_MinVolume = 0;
        int m_MaxVolume = 100;
        int m_Volume = 100;
    };

    // First in, first out; an urgent command drops every normal one before it.
    class TCommandQueue
    {
    public:
        void Push(int command, bool bUrgent);
        int Pop();
        void Append(int command, bool bUrgent);
        bool HasCommands() const { return !m_Entries.empty(); }
        bool IsUrgent() const { return m_bUrgent; }

    private:
        struct Entry
        {
            int command;
            int urgent;
        };
        std::vector<Entry> m_Entries;
        bool m_bUrgent = false;
    };

    // Fades follow pTimerSource (the global timer unless a test gives its own).
    explicit CMusicPlayer(CTimer* pTimerSource = GetGlobalTimer());
    ~CMusicPlayer();
    CMusicPlayer(const CMusicPlayer&) = delete;
    CMusicPlayer& operator=(const CMusicPlayer&) = delete;

    bool AddTrack(const TTrackInfo& info);
    bool AddPlaylist(const std::string& path, int minVolume, int maxVolume);
    void Play(bool bLoop, bool bFade);
    void Stop(bool bFade);
    void Next(bool bLoop, bool bFade);
    void StopImmediately();
    void Update();
    void SetVolume(unsigned percent);
    void SetFadeInTime(float fSeconds) { m_fFadeInTime = fSeconds; }
    void SetFadeOutTime(float fSeconds) { m_fFadeOutTime = fSeconds; }
    void ToggleMute();
    // Every track's Hold.
    void Hold(bool bHold);
    // Around the sound device's closing: every stream keeps its ring in
    // memory (tracks of static sounds go with the other sounds).
    void ReleaseBuffers();
    void RecreateBuffers();
    void SetNextTrack(int index) { m_NextTrack = index; }
    TTrack* GetFirstTrack() { return m_Tracks.empty() ? nullptr : m_Tracks.front(); }

    bool UsesBass() const { return m_bUseBass; }
    HMODULE GetBassModule() const { return m_hBass; }
    int GetState() const { return m_State; }
    int GetCurrentTrack() const { return m_CurrentTrack; }
    int GetNextTrack() const { return m_NextTrack; }
    size_t GetTrackCount() const { return m_Tracks.size(); }
    TTrack* GetTrack(size_t index) { return index < m_Tracks.size() ? m_Tracks[index] : nullptr; }

private:
    void LoadBass();
    void RunQueue();

    HMODULE m_hBass = nullptr;
    bool m_bUseBass = false;
    TCommandQueue m_Queue;
    int m_State = 0;
    std::vector<TTrack*> m_Tracks;
    int m_NextTrack = -1;
    int m_CurrentTrack = -1;
    bool m_bLoop = false;
    bool m_bFade = false;
    CAdjustableLocalTimer m_FadeInTimer;
    CAdjustableLocalTimer m_FadeOutTimer;
    float m_fFadeInTime = 1.0f;
    float m_fFadeOutTime = 2.0f;
    unsigned m_Volume = 100;
    unsigned m_LowVolume = 0;
    // Guards Update against cycling without end through a list of tracks
    // that all fail to play: each is tried at most once per outer Update.
    int m_nUpdateDepth = 0;
    size_t m_nPlaysThisUpdate = 0;
};
