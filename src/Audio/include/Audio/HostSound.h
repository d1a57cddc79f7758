#pragma once
// The host's side of sound: decides whether sound and music may run, sets
// DirectSound up once, derives the 3D distance scale from the scene's two
// metre markers, loads and registers the product's sounds at the user's
// volume, feeds the listener from the camera, switches sounds and music for
// the wallpaper, and releases everything at shutdown.
//
//   CHostSound sound(settings, "Velunars 3D Screensaver");
//   sound.InitSound(hWnd, pScene);
//   SoundObject* ambient = sound.LoadSound("ambient01.ogg", false);
//   sound.Update3DSounds(pScene);                  // every frame, while ready
//
// Settings used: "DisableSound", "DisableMusic", "SoundsVolumePercentage",
// "SoundsInWallpaper", "MusicInWallpaper". Main thread only.
#include <windows.h>
#include <d3dx9.h>

#include <string>
#include <vector>

class CMusicPlayer;
class Node;
class Scene;
class SoundObject;

class CHostSound
{
public:
    CHostSound(Node& settings, const std::string& programTitle);
    ~CHostSound();
    CHostSound(const CHostSound&) = delete;
    CHostSound& operator=(const CHostSound&) = delete;

    // Runs once for sound and once for music; later calls do nothing.
    void InitSound(HWND hWnd, Scene* pMainScene);
    // Always returns a sound object (without buffer when sound is not ready).
    SoundObject* LoadSound(const char* name, bool b3D, bool bFrequencyControl = false);
    SoundObject* LoadSound(const std::string& name, bool b3D, bool bFrequencyControl = false);
    // The loading steps LoadSound of that name will report.
    static unsigned CountLoadingSteps(const std::string& name);
    void SetSoundsVolume(int percent, bool bOnly3D);
    void ReleaseSound();
    void Update3DSounds(Scene* pMainScene);
    // bActive: the wallpaper is running now.
    void ToggleWallpaperSounds(bool bActive);
    void ToggleWallpaperMusic(bool bActive);
    bool AreWallpaperSoundsOn();
    bool IsWallpaperMusicOn();
    // A wallpaper stop or pause mutes what the wallpaper settings let play
    // and marks it; a start or resume unmutes only what was marked.
    void MuteForWallpaperStop();
    void UnmuteForWallpaperStart();
    // While the monitors are off: every playing sound and track stops where
    // it is and the sound device closes, as its mixer costs processor time
    // even in silence; Hold(false) reopens it and plays the held ones on.
    void Hold(bool bHold);

    bool IsSoundReady() const { return m_bSoundReady; }
    bool IsMusicReady() const { return m_bMusicReady; }
    CMusicPlayer* GetMusicPlayer() const { return m_pMusicPlayer; }
    const std::vector<SoundObject*>& GetSounds() const { return m_Sounds; }
    bool AreSoundsMutedByHost() const { return m_bSoundsMutedByHost; }
    bool IsMusicMutedByHost() const { return m_bMusicMutedByHost; }

    // The reader kind for a resource name: WAVE only for ".wav" and ".WAV".
    static int ReaderKindForName(const std::string& name);
    // 1 / the distance between the markers; false when they coincide.
    static bool DistanceFactorFromMarkers(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float& fFactor);

private:
    void SetDistanceFactorFromScene(Scene* pMainScene);
    void ToggleWallpaperSetting(const char* settingName, bool bActive, bool& bMutedByHost, bool bMusic);

    Node& m_Settings;
    std::string m_ProgramTitle;
    bool m_bSoundWanted = true;
    bool m_bMusicWanted = true;
    bool m_bSoundReady = false;
    bool m_bMusicReady = false;
    std::vector<SoundObject*> m_Sounds;
    CMusicPlayer* m_pMusicPlayer = nullptr;
    bool m_bSoundsMutedByHost = false;
    bool m_bMusicMutedByHost = false;
    D3DVECTOR m_ListenerPosition = {};
    D3DVECTOR m_ListenerVelocity = {};
};
