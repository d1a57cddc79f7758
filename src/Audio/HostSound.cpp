/*
 * Owns the program's sound side: InitSound opens the DirectSound device for sounds and for music
 * according to the DisableSound and DisableMusic settings. LoadSound makes each SoundObject and
 * keeps it in a list that ReleaseSound frees, and the music player is created and deleted here
 * too. The wallpaper methods flip each mute toggle together with its setting, which they also
 * write to the registry. Hold closes the device after releasing every buffer, and later reopens it
 * and recreates them.
 */
#include "Audio/HostSound.h"

#include "Audio/MusicPlayer.h"
#include "Audio/SoundDevice.h"
#include "Audio/SoundObject.h"

#include "Platform/LogFile.h"
#include "Platform/Registry.h"
#include "SceneGraph/Object.h"
#include "SceneGraph/Scene.h"
#include "SettingsTree/Node.h"

#include <cstdio>

namespace
{
// Callers pass __LINE__, so the log shows the failing line after a fixed source name.
void LogSourceError(unsigned line)
{
    LogPrintf(&g_MainLog, "Error in %s, line %u\n", "src/D3DApplication/ScreensaverAppInclude", line);
}

// Stops and rewinds a buffer now, as at shutdown.
void StopAtOnce(SoundObject* sound)
{
    if (sound->GetBuffer())
        sound->Stop();
}
}

CHostSound::CHostSound(Node& settings, const std::string& programTitle)
    : m_Settings(settings), m_ProgramTitle(programTitle)
{
}

CHostSound::~CHostSound()
{
    ReleaseSound();
}

// Only names longer than four characters that end in .wav or .WAV are read as wave. All others
// read as Ogg, including an empty name, .Wav and a bare ".wav". For example "a.wav", with 5
// characters, is wave.
int CHostSound::ReaderKindForName(const std::string& name)
{
    if (name.size() > 4)
    {
        const std::string ending = name.substr(name.size() - 4);
        if (ending == ".wav" || ending == ".WAV")
            return SoundObject::READER_WAVE;
    }
    return SoundObject::READER_OGG;
}

// The scale is one over the markers' distance, so markers 2 units apart give 0.5; a NaN distance
// also fails the check below.
bool CHostSound::DistanceFactorFromMarkers(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float& fFactor)
{
    const D3DXVECTOR3 d = a - b;
    const float distance = D3DXVec3Length(&d);
    // Markers in one place give no scale: DirectSound keeps its own.
    if (!(distance > 0.0f))
        return false;
    fFactor = 1.0f / distance;
    return true;
}

// Both marker objects are needed, found by exact name. If either is missing or they share a place,
// the device keeps its current distance factor and nothing is logged.
void CHostSound::SetDistanceFactorFromScene(Scene* pMainScene)
{
    if (!pMainScene)
        return;
    const auto& objects = pMainScene->GetObjects();
    const auto first = objects.find("Dummy_meter01");
    const auto second = objects.find("Dummy_meter02");
    if (first == objects.end() || second == objects.end())
        return;
    float factor = 0.0f;
    if (!DistanceFactorFromMarkers(first->second->GetWorldPosition(), second->second->GetWorldPosition(), factor))
        return;
    if (FAILED(SetDistanceFactor(factor)))
        LogSourceError(__LINE__);
    else
        LogPrintf(&g_MainLog, " SetDistanceFactor: %f\n", factor);
}

void CHostSound::InitSound(HWND hWnd, Scene* pMainScene)
{
    // Each part runs only while its wanted flag is set and clears the flag first, so a failed init
    // is not retried on later calls; instead a failure writes 1 into the matching Disable setting.
    if (m_bSoundWanted)
    {
        m_bSoundWanted = false;
        if (m_Settings.Get("DisableSound").GetInt() == 0)
        {
            if (SUCCEEDED(InitDirectSound(hWnd)))
            {
                m_bSoundReady = true;
                SetDistanceFactorFromScene(pMainScene);
            }
            else
            {
                LogPrintf(&g_MainLog, "Warning: DirectSound init failed!\n");
                m_Settings.Get("DisableSound") = NodeValue(1);
            }
        }
    }
    if (m_bMusicWanted)
    {
        m_bMusicWanted = false;
        // The player is created before the DisableMusic check, so it exists whenever music was
        // wanted, even with music disabled; the wallpaper methods test only this pointer.
        m_pMusicPlayer = new CMusicPlayer;
        if (m_Settings.Get("DisableMusic").GetInt() != 0)
            return;
        // Music reuses a device already opened for sounds and opens one itself only if none is.
        if (m_bSoundReady || SUCCEEDED(InitDirectSound(hWnd)))
        {
            m_bMusicReady = true;
        }
        else
        {
            LogPrintf(&g_MainLog, "Warning: DirectSound init failed!\n");
            m_Settings.Get("DisableMusic") = NodeValue(1);
        }
    }
}

SoundObject* CHostSound::LoadSound(const char* name, bool b3D, bool bFrequencyControl)
{
    // A SoundObject is made, listed and returned even when sound is not ready or loading fails, so
    // callers get an object without a buffer; the host owns it and deletes it in ReleaseSound.
    SoundObject* sound = new SoundObject;
    if (m_bSoundReady)
    {
        if (name && *name)
            LogPrintf(&g_MainLog, "Loading sound %s\n", name);
        // A null name counts as empty here, which picks the Ogg reader.
        const int kind = ReaderKindForName(name ? name : "");
        if (FAILED(sound->Load(0, name, kind, b3D, bFrequencyControl)))
            LogSourceError(__LINE__);
        else if (FAILED(sound->SetVolume(static_cast<unsigned>(m_Settings.Get("SoundsVolumePercentage").GetInt()))))
            LogSourceError(__LINE__);
    }
    // Only the first listed object can get this start. If it has no buffer it is still pushed, so
    // no later sound gets one, and because ReleaseSound nulls slots without emptying the list,
    // none does after a release either.
    if (m_Sounds.empty() && sound->GetBuffer())
    {
        // The first sound of the run is played silently once, so that the
        // mixer is running before any sound is heard.
        LONG volume = 0;
        // This stays 0 when GetVolume fails, and the sound is then left at volume 0.
        unsigned percent = 0;
        const HRESULT hr = sound->GetBuffer()->GetVolume(&volume);
        if (FAILED(hr))
            LogPrintf(&g_MainLog, "  SoundObject::GetVolume error: GetVolume for %s returned %s\n",
                      sound->GetName().c_str(), GetSoundErrorName(hr));
        else
            percent = DSVolumeToPercent(volume);
        // Volume goes to 0 before playing and is restored only after the stop, so nothing is
        // heard.
        sound->SetVolume(0);
        sound->PlayBuffer(false);
        StopAtOnce(sound);
        sound->SetVolume(percent);
    }
    m_Sounds.push_back(sound);
    return sound;
}

SoundObject* CHostSound::LoadSound(const std::string& name, bool b3D, bool bFrequencyControl)
{
    return LoadSound(name.c_str(), b3D, bFrequencyControl);
}

unsigned CHostSound::CountLoadingSteps(const std::string& name)
{
    return SoundObject::CountLoadingSteps(0, name.c_str(), ReaderKindForName(name));
}

// Each sound gets percent scaled by the SoundsVolumePercentage setting: percent 50 with a setting
// of 80 gives 50 / 100 * 80 = 40. Null slots left by ReleaseSound are skipped, and with bOnly3D
// only 3D sounds change.
void CHostSound::SetSoundsVolume(int percent, bool bOnly3D)
{
    const int setting = m_Settings.Get("SoundsVolumePercentage").GetInt();
    for (SoundObject* sound : m_Sounds)
    {
        if (!sound || (bOnly3D && !sound->Is3D()))
            continue;
        sound->SetVolume(static_cast<unsigned>(static_cast<int>(percent / 100.0 * setting)));
    }
}

void CHostSound::ReleaseSound()
{
    // Slots are nulled rather than erased, so the list keeps its length and a second call, such as
    // the one from the destructor, finds nothing left to free.
    for (SoundObject*& sound : m_Sounds)
    {
        if (!sound)
            continue;
        StopAtOnce(sound);
        delete sound;
        sound = nullptr;
    }
    if (m_pMusicPlayer)
    {
        // The player's destructor stops, releases every track and unloads its library.
        delete m_pMusicPlayer;
        m_pMusicPlayer = nullptr;
    }
}

bool CHostSound::AreWallpaperSoundsOn()
{
    return m_Settings.Get("SoundsInWallpaper").GetInt() > 0;
}

bool CHostSound::IsWallpaperMusicOn()
{
    return m_Settings.Get("MusicInWallpaper").GetInt() > 0;
}

void CHostSound::ToggleWallpaperSetting(const char* settingName, bool bActive, bool& bMutedByHost, bool bMusic)
{
    // Flips the setting: any positive value becomes 0, and zero or below becomes 1.
    const int value = m_Settings.Get(settingName).GetInt();
    const int newValue = value > 0 ? 0 : 1;
    m_Settings.Get(settingName) = NodeValue(newValue);
    // With the wallpaper active the mute changes now; otherwise only the host flag records the new
    // value for the next start.
    if (bActive)
    {
        if (bMusic)
            m_pMusicPlayer->ToggleMute();
        else
            SoundObject::ToggleMuteAll();
    }
    else
    {
        // Applied by the next start of the wallpaper.
        bMutedByHost = newValue != 0;
    }
    char text[16];
    // The registry value is the new number after a fixed "2: " prefix, for example "2: 1", under a
    // key named after the program title.
    std::snprintf(text, sizeof(text), "2: %u", static_cast<unsigned>(newValue));
    WriteRegistryString(HKEY_LOCAL_MACHINE, ("Software\\Morquenta\\" + m_ProgramTitle).c_str(), settingName, text,
                        true);
}

void CHostSound::ToggleWallpaperSounds(bool bActive)
{
    ToggleWallpaperSetting("SoundsInWallpaper", bActive, m_bSoundsMutedByHost, false);
}

void CHostSound::ToggleWallpaperMusic(bool bActive)
{
    // Without a player there is nothing to toggle, so neither the setting nor the registry
    // changes.
    if (!m_pMusicPlayer)
        return;
    ToggleWallpaperSetting("MusicInWallpaper", bActive, m_bMusicMutedByHost, true);
}

void CHostSound::MuteForWallpaperStop()
{
    // Mute is toggled, not set, so these calls must alternate with UnmuteForWallpaperStart; the
    // flags tell that call what to undo.
    if (m_bSoundReady && AreWallpaperSoundsOn())
    {
        SoundObject::ToggleMuteAll();
        m_bSoundsMutedByHost = true;
    }
    if (m_pMusicPlayer && IsWallpaperMusicOn())
    {
        m_pMusicPlayer->ToggleMute();
        m_bMusicMutedByHost = true;
    }
}

void CHostSound::UnmuteForWallpaperStart()
{
    // Undoes only a mute that the host recorded, and only while the setting is still on.
    if (m_bSoundReady && AreWallpaperSoundsOn() && m_bSoundsMutedByHost)
    {
        SoundObject::ToggleMuteAll();
        m_bSoundsMutedByHost = false;
    }
    if (m_pMusicPlayer && IsWallpaperMusicOn() && m_bMusicMutedByHost)
    {
        m_pMusicPlayer->ToggleMute();
        m_bMusicMutedByHost = false;
    }
}

void CHostSound::Hold(bool bHold)
{
    // An open device decides whether buffers must be released and recreated; with none open, only
    // pausing and resuming happen.
    const bool bDeviceOpened = m_bSoundReady || m_bMusicReady;
    if (bHold)
    {
        // Playback pauses before the buffers go, and the buffers are released before the device
        // closes, since they are made on it.
        SoundObject::HoldAll();
        if (m_pMusicPlayer)
            m_pMusicPlayer->Hold(true);
        if (!bDeviceOpened)
            return;
        SoundObject::ReleaseAllBuffers();
        if (m_pMusicPlayer)
            m_pMusicPlayer->ReleaseBuffers();
        CloseDirectSound();
        return;
    }
    // If reopening fails, no buffer is recreated, but sounds and music are still resumed.
    if (bDeviceOpened && SUCCEEDED(ReopenDirectSound()))
    {
        SoundObject::RecreateAllBuffers();
        if (m_pMusicPlayer)
            m_pMusicPlayer->RecreateBuffers();
    }
    SoundObject::ResumeAll();
    if (m_pMusicPlayer)
        m_pMusicPlayer->Hold(false);
}
