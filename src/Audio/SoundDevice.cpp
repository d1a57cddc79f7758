/*
 * Owns the single DirectSound device, its primary buffer and 3D listener as globals, and caches
 * the listener parameters, primary volume, mute flag, window and device caps so the device can be
 * closed and rebuilt. InitDirectSound initialises COM, creates the objects and fills those caches.
 * CloseDirectSound and ReopenDirectSound drop and recreate the objects while the caches stay, and
 * ReleaseDirectSound ends everything with CoUninitialize. The listener setters write through to
 * the cache, so a reopen applies them again. The remaining functions convert between game and
 * DirectSound axes, volume scales and speaker codes, and log device details.
 */
#include "Audio/SoundDevice.h"

#include "Platform/LogFile.h"
#include "Platform/SafeRelease.h"

#include <dxerr9.h>

#include <cmath>

IDirectSound8* g_pDS = nullptr;
IDirectSoundBuffer* g_pDSBPrimary = nullptr;
IDirectSound3DListener* g_pDSListener = nullptr;

namespace
{
// The cached listener state, with dwSize set so DirectSound accepts the struct.
DS3DLISTENER g_ListenerParams = {sizeof(DS3DLISTENER)};
// Caps cached by InitDirectSound; until then every field but dwSize is 0, so
// GetSoundDeviceRateRange reports 0 to 0.
DSCAPS g_DeviceCaps = {sizeof(DSCAPS)};
// Primary volume read in InitDirectSound; unmute and reopen restore it, and no function here
// changes it afterwards.
LONG g_PrimaryVolume = 0;
bool g_bPrimaryMuted = false;
// Window for the cooperative level on reopen, updated by SetSoundWindow.
HWND g_hSoundWnd = nullptr;

BOOL CALLBACK LogSoundDevice(LPGUID, LPCSTR description, LPCSTR module, LPVOID)
{
    LogPrintf(&g_MainLog, " Sound device: %s\n", description);
    LogPrintf(&g_MainLog, " Device module: %s\n", module);
    // TRUE keeps the enumeration going, so every device gets logged.
    return TRUE;
}

void LogDeviceCaps(const DSCAPS& caps)
{
    LogPrintf(&g_MainLog, " Sound device parameters:\n");
    const struct
    {
        DWORD flag;
        const char* text;
    } flags[] = {
        {DSCAPS_EMULDRIVER, "  is being emulated through the waveform-audio functions\n"},
        {DSCAPS_PRIMARY16BIT, "  supports primary sound buffers with 16-bit samples\n"},
        {DSCAPS_PRIMARYSTEREO, "  supports stereo primary buffers\n"},
        {DSCAPS_SECONDARY16BIT, "  supports hardware-mixed secondary sound buffers with 16-bit samples\n"},
        {DSCAPS_SECONDARYSTEREO, "  supports hardware-mixed stereo secondary buffers\n"},
    };
    // Only the flags the device reports are logged, one line each.
    for (const auto& f : flags)
        if (caps.dwFlags & f.flag)
            LogPrintf(&g_MainLog, "%s", f.text);
    LogPrintf(&g_MainLog, "  supports sample rates from %u Hz to %u Hz\n",
              static_cast<unsigned>(caps.dwMinSecondarySampleRate),
              static_cast<unsigned>(caps.dwMaxSecondarySampleRate));
    LogPrintf(&g_MainLog, "  number of unallocated static buffers %u\n",
              static_cast<unsigned>(caps.dwFreeHwMixingStaticBuffers));
    LogPrintf(&g_MainLog, "  maximum number of static buffers %u\n",
              static_cast<unsigned>(caps.dwMaxHwMixingStaticBuffers));
    LogPrintf(&g_MainLog, "  number of unallocated 3-D buffers %u\n",
              static_cast<unsigned>(caps.dwFreeHw3DStaticBuffers));
    LogPrintf(&g_MainLog, "  maximum number of static 3-D buffers %u\n",
              static_cast<unsigned>(caps.dwMaxHw3DStaticBuffers));
}

// A second InitDirectSound after a failure starts from nothing instead of
// leaking what the first one created.
void ReleaseObjects()
{
    SafeRelease(g_pDSListener);
    SafeRelease(g_pDSBPrimary);
    SafeRelease(g_pDS);
}
}

const char* GetSoundErrorName(HRESULT hr)
{
    const char* name = DXGetErrorString9A(hr);
    // A null name from DXGetErrorString9A becomes "Unknown", so the result can go straight into
    // %s.
    return name ? name : "Unknown";
}

D3DVECTOR SwapYZ(const D3DVECTOR& v)
{
    // Game and DirectSound axes differ by Y and Z; the swap is its own inverse, so one call
    // converts both ways. Example: {1, 2, 3} becomes {1, 3, 2}.
    return D3DVECTOR{v.x, v.z, v.y};
}

namespace
{
// The cooperative level, the primary buffer in 16-bit stereo at 44.1 kHz and
// its 3D listener, on the device just created.
HRESULT CreatePrimaryBuffer(HWND hWnd)
{
    // Priority level is needed for setting the primary buffer's format below.
    HRESULT hr = g_pDS->SetCooperativeLevel(hWnd, DSSCL_PRIORITY);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "  InitDirectSound error: SetCooperativeLevel returned %s\n", GetSoundErrorName(hr));
        return hr;
    }

    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(DSBUFFERDESC);
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME;
    // A device that refuses volume control on the primary buffer gets one without it; only a
    // second failure ends the setup.
    hr = g_pDS->CreateSoundBuffer(&desc, &g_pDSBPrimary, nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "  InitDirectSound error: CreateSoundBuffer with DSBCAPS_CTRLVOLUME returned %s\n",
                  GetSoundErrorName(hr));
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
        hr = g_pDS->CreateSoundBuffer(&desc, &g_pDSBPrimary, nullptr);
        if (FAILED(hr))
        {
            LogPrintf(&g_MainLog, "  InitDirectSound error: CreateSoundBuffer returned %s\n", GetSoundErrorName(hr));
            return hr;
        }
    }

    // The 3D listener is an interface of the primary buffer just created.
    hr = g_pDSBPrimary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&g_pDSListener));
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "  InitDirectSound error: QueryInterface( IID_IDirectSound3DListener8 ) returned %s\n",
                  GetSoundErrorName(hr));
        return hr;
    }

    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    // 176400 = 44100 samples × 4 bytes a frame; nBlockAlign 4 = 2 channels × 2 bytes.
    format.nAvgBytesPerSec = 176400;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    hr = g_pDSBPrimary->SetFormat(&format);
    if (FAILED(hr))
        LogPrintf(&g_MainLog, "  InitDirectSound error: SetFormat returned %s\n", GetSoundErrorName(hr));
    // A failed SetFormat is returned, so InitDirectSound and ReopenDirectSound fail with it.
    return hr;
}
}

HRESULT InitDirectSound(HWND hWnd)
{
    // Every later return, failing or not, leaves COM initialised; ReleaseDirectSound makes the
    // matching CoUninitialize.
    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "  InitDirectSound error: CoInitialize returned %s\n", GetSoundErrorName(hr));
        return hr;
    }
    // A failure further down leaves the objects made so far in place until the next
    // InitDirectSound or CloseDirectSound.
    ReleaseObjects();
    g_hSoundWnd = hWnd;
    DirectSoundEnumerateA(LogSoundDevice, nullptr);

    // nullptr selects the default playback device.
    hr = DirectSoundCreate8(nullptr, &g_pDS, nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "  InitDirectSound error: DirectSoundCreate8 returned %s\n", GetSoundErrorName(hr));
        return hr;
    }
    // The caps are cached for the rate clamping in SetFrequency and logged together with the
    // speaker setup.
    g_DeviceCaps = GetSoundDeviceBufferCaps(g_DeviceCaps);
    LogDeviceCaps(g_DeviceCaps);
    LogPrintf(&g_MainLog, "%s\n", GetSoundDeviceSpeakerConfig().c_str());

    hr = CreatePrimaryBuffer(hWnd);
    if (FAILED(hr))
        return hr;
    // The listener's starting parameters and the primary volume are cached here for later
    // restores.
    g_ListenerParams.dwSize = sizeof(DS3DLISTENER);
    g_pDSListener->GetAllParameters(&g_ListenerParams);
    g_pDSBPrimary->GetVolume(&g_PrimaryVolume);
    return S_OK;
}

void CloseDirectSound()
{
    // Without a device nothing happens; otherwise only the objects go, while the caches, the
    // window and COM stay for ReopenDirectSound.
    if (!g_pDS)
        return;
    LogPrintf(&g_MainLog, " Sound device closed\n");
    ReleaseObjects();
}

HRESULT ReopenDirectSound()
{
    // An existing device is kept as it is.
    if (g_pDS)
        return S_OK;
    HRESULT hr = DirectSoundCreate8(nullptr, &g_pDS, nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "  ReopenDirectSound error: DirectSoundCreate8 returned %s\n", GetSoundErrorName(hr));
        return hr;
    }
    hr = CreatePrimaryBuffer(g_hSoundWnd);
    if (FAILED(hr))
    {
        // A half-built device is released again, so the next reopen starts over.
        ReleaseObjects();
        return hr;
    }
    hr = g_pDSListener->SetAllParameters(&g_ListenerParams, DS3D_IMMEDIATE);
    // A failure to reapply the listener state is logged but does not fail the reopen.
    if (FAILED(hr))
        LogPrintf(&g_MainLog, "  ReopenDirectSound error: SetAllParameters returned %s\n", GetSoundErrorName(hr));
    // The cached volume comes back, or the minimum while the master mute is on.
    g_pDSBPrimary->SetVolume(g_bPrimaryMuted ? DSBVOLUME_MIN : g_PrimaryVolume);
    LogPrintf(&g_MainLog, " Sound device reopened\n");
    return S_OK;
}

HRESULT SetSoundWindow(HWND hWnd)
{
    // Stored even without a device, so a later reopen uses this window.
    g_hSoundWnd = hWnd;
    if (!g_pDS)
        return S_OK;
    HRESULT hr = g_pDS->SetCooperativeLevel(hWnd, DSSCL_PRIORITY);
    if (FAILED(hr))
        LogPrintf(&g_MainLog, "  SetSoundWindow error: SetCooperativeLevel returned %s\n", GetSoundErrorName(hr));
    return hr;
}

void ReleaseDirectSound()
{
    // The real volume is put back and the mute flag cleared before the buffer goes.
    if (g_bPrimaryMuted && g_pDSBPrimary)
    {
        g_pDSBPrimary->SetVolume(g_PrimaryVolume);
        g_bPrimaryMuted = false;
    }
    LogPrintf(&g_MainLog, " Release g_pDSBPrimary\n");
    SafeRelease(g_pDSBPrimary);
    LogPrintf(&g_MainLog, " Release g_pDSListener\n");
    SafeRelease(g_pDSListener);
    LogPrintf(&g_MainLog, " Release g_pDS\n");
    SafeRelease(g_pDS);
    // Matches the CoInitialize in InitDirectSound.
    CoUninitialize();
}

IDirectSound8* GetDirectSound()
{
    return g_pDS;
}

HRESULT SetDistanceFactor(float fFactor)
{
    if (!g_pDSListener)
        return E_FAIL;
    const HRESULT hr = g_pDSListener->SetDistanceFactor(fFactor, DS3D_IMMEDIATE);
    if (FAILED(hr))
        LogPrintf(&g_MainLog, "  SetDistanceFactor error: SetDistanceFactor returned %s\n", GetSoundErrorName(hr));
    // Cached even when the call failed, so a reopen applies it.
    g_ListenerParams.flDistanceFactor = fFactor;
    return hr;
}

float GetDistanceFactor()
{
    if (!g_pDSListener)
        return 0.0f;
    // 0 stands for no listener or a failed read.
    float factor = 0.0f;
    const HRESULT hr = g_pDSListener->GetDistanceFactor(&factor);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "  GetDistanceFactor error: GetDistanceFactor returned %s\n", GetSoundErrorName(hr));
        return 0.0f;
    }
    return factor;
}

HRESULT SetRolloffFactor(float fFactor)
{
    if (!g_pDSListener)
        return E_FAIL;
    const HRESULT hr = g_pDSListener->SetRolloffFactor(fFactor, DS3D_IMMEDIATE);
    if (FAILED(hr))
        LogPrintf(&g_MainLog, "  SetRolloffFactor error: SetRolloffFactor returned %s\n", GetSoundErrorName(hr));
    g_ListenerParams.flRolloffFactor = fFactor;
    return hr;
}

HRESULT UpdateListener(const D3DVECTOR& position, const D3DVECTOR& velocity, const D3DVECTOR& front,
                       const D3DVECTOR& top, float fDopplerFactor)
{
    if (!g_pDSListener)
        return E_FAIL;
    // The whole cached set is rewritten in DirectSound axes and applied in one SetAllParameters
    // call, carrying the cached distance and rolloff factors along.
    g_ListenerParams.vPosition = SwapYZ(position);
    g_ListenerParams.vVelocity = SwapYZ(velocity);
    g_ListenerParams.vOrientFront = SwapYZ(front);
    g_ListenerParams.vOrientTop = SwapYZ(top);
    g_ListenerParams.flDopplerFactor = fDopplerFactor;
    return g_pDSListener->SetAllParameters(&g_ListenerParams, DS3D_IMMEDIATE);
}

DSCAPS& GetSoundDeviceBufferCaps(DSCAPS& caps)
{
    // dwSize is set first; without a device the rest of caps is returned as it came in.
    caps.dwSize = sizeof(DSCAPS);
    if (!g_pDS)
        return caps;
    // A failed GetCaps is only logged, and caps keeps whatever it held.
    const HRESULT hr = g_pDS->GetCaps(&caps);
    if (FAILED(hr))
        LogPrintf(&g_MainLog, "  GetSoundDeviceBufferCaps error: GetCaps returned %s\n", GetSoundErrorName(hr));
    return caps;
}

void GetSoundDeviceRateRange(DWORD& dwMin, DWORD& dwMax)
{
    // Comes from the caps cached by InitDirectSound, not from the device.
    dwMin = g_DeviceCaps.dwMinSecondarySampleRate;
    dwMax = g_DeviceCaps.dwMaxSecondarySampleRate;
}

std::string SpeakerConfigToText(DWORD dwConfig)
{
    // DSSPEAKER_CONFIG takes the layout from the low byte; for stereo, DSSPEAKER_GEOMETRY reads
    // the arc in degrees from the upper bits.
    switch (DSSPEAKER_CONFIG(dwConfig))
    {
    case DSSPEAKER_DIRECTOUT:
        return "The audio is passed through directly, without being configured for speakers.";
    case DSSPEAKER_HEADPHONE:
        return "The audio is played through headphones.";
    case DSSPEAKER_MONO:
        return "The audio is played through a single speaker.";
    case DSSPEAKER_QUAD:
        return "The audio is played through quadraphonic speakers.";
    case DSSPEAKER_STEREO:
    {
        std::string text = "The audio is played through stereo speakers.\n";
        switch (DSSPEAKER_GEOMETRY(dwConfig))
        {
        case DSSPEAKER_GEOMETRY_MIN:
            return text + "The speakers are directed over an arc of 5 degrees.";
        case DSSPEAKER_GEOMETRY_NARROW:
            return text + "The speakers are directed over an arc of 10 degrees.";
        case DSSPEAKER_GEOMETRY_WIDE:
            return text + "The speakers are directed over an arc of 20 degrees.";
        case DSSPEAKER_GEOMETRY_MAX:
            return text + "The speakers are directed over an arc of 180 degrees.";
        // A geometry without a name keeps the stereo line, trailing newline included.
        default:
            return text;
        }
    }
    case DSSPEAKER_SURROUND:
        return "The audio is played through surround speakers.";
    case DSSPEAKER_5POINT1:
        return "The audio is played through a speaker arrangement of five surround speakers with a subwoofer.";
    case DSSPEAKER_7POINT1:
        return "The audio is played through a speaker arrangement of seven surround speakers with a subwoofer.";
    default:
        return "unknown speaker config";
    }
}

std::string GetSoundDeviceSpeakerConfig()
{
    // One text serves for no device, a failed query and an unknown code.
    if (!g_pDS)
        return "unknown speaker config";
    DWORD config = 0;
    const HRESULT hr = g_pDS->GetSpeakerConfig(&config);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "  GetSoundDeviceSpeakerConfig error: GetSpeakerConfig returned %s\n",
                  GetSoundErrorName(hr));
        return "unknown speaker config";
    }
    return SpeakerConfigToText(config);
}

void ToggleMasterMute()
{
    if (!g_pDSBPrimary)
        return;
    // Unmuting restores the volume cached in InitDirectSound; muting sets the minimum.
    if (g_bPrimaryMuted)
    {
        g_pDSBPrimary->SetVolume(g_PrimaryVolume);
        g_bPrimaryMuted = false;
    }
    else
    {
        g_pDSBPrimary->SetVolume(DSBVOLUME_MIN);
        g_bPrimaryMuted = true;
    }
}

LONG PercentToDSVolume(unsigned percent)
{
    if (percent == 0)
        return DSBVOLUME_MIN;
    // Above 100 DirectSound refuses the volume: full volume instead.
    if (percent > 100)
        percent = 100;
    // DirectSound volume is in hundredths of a decibel, from DSBVOLUME_MIN (-10000) to 0, and 5000
    // × log10(percent / 100) maps 1% to -10000 and 100% to 0. Example: 50% gives 5000 × -0.30103 =
    // -1505.15, rounded to -1505.
    const float db = 5000.0f * std::log10(static_cast<float>(percent) * 0.01f);
    const LONG volume = static_cast<LONG>(std::floor(db + 0.5f));
    // Keeps rounding from going below the minimum.
    return volume < DSBVOLUME_MIN ? DSBVOLUME_MIN : volume;
}

unsigned DSVolumeToPercent(LONG volume)
{
    // The inverse of PercentToDSVolume, rounded: -1505 gives 100 × 10^-0.301 = 50.0, so 50; the
    // minimum and below give 0.
    if (volume <= DSBVOLUME_MIN)
        return 0;
    return static_cast<unsigned>(std::floor(100.0f * std::pow(10.0f, static_cast<float>(volume) / 5000.0f) + 0.5f));
}
