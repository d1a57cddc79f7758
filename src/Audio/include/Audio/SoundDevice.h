#pragma once
// The process-wide DirectSound 8 device with its primary buffer and 3D
// listener, and the volume conversions every sound back-end uses.
//
//   InitDirectSound(hWnd);          // once, by the host's sound set-up
//   UpdateListener(pos, vel, front, top, 0.0f);   // every frame
//   ReleaseDirectSound();           // at shutdown
//
// Main thread only. Vectors are given in scene axes (y up); DirectSound's
// have y and z exchanged, which this module does on the way in and out.
// Every failure is logged to the main log with the HRESULT's name; nothing
// shows a message box.
#include <dsound.h>

#include <string>

class SoundObject;

extern IDirectSound8* g_pDS;
extern IDirectSoundBuffer* g_pDSBPrimary;
extern IDirectSound3DListener* g_pDSListener;

HRESULT InitDirectSound(HWND hWnd);
// Restores a muted primary volume, releases everything, CoUninitialize.
void ReleaseDirectSound();
IDirectSound8* GetDirectSound();
// While nobody can hear it: the device goes with its mixer, which costs
// processor time even with nothing playing. Every secondary buffer must be
// released first. The listener's parameters and the master volume and mute
// are kept and applied again by ReopenDirectSound.
void CloseDirectSound();
// S_OK at once when the device is open.
HRESULT ReopenDirectSound();
// The device's window, when the one it was given is gone (a wallpaper's
// window goes with a restarting desktop shell): the open device's
// cooperative level, and the reopened device's, are set with this one.
HRESULT SetSoundWindow(HWND hWnd);

HRESULT SetDistanceFactor(float fFactor);
// 0 without listener or when the call fails.
float GetDistanceFactor();
HRESULT SetRolloffFactor(float fFactor);
HRESULT UpdateListener(const D3DVECTOR& position, const D3DVECTOR& velocity, const D3DVECTOR& front,
                       const D3DVECTOR& top, float fDopplerFactor);

DSCAPS& GetSoundDeviceBufferCaps(DSCAPS& caps);
// The device's speaker configuration as an English sentence.
std::string GetSoundDeviceSpeakerConfig();
// The sentence for one DSSPEAKER_* configuration value.
std::string SpeakerConfigToText(DWORD dwConfig);
// The secondary sample-rate range read when the device was created.
void GetSoundDeviceRateRange(DWORD& dwMin, DWORD& dwMax);

void ToggleMasterMute();

// Percent (0..100) to hundredths of a dB and back, on a 5000 x log10 scale:
// half the percentage is about -15 dB. 0 and 1 percent are silence (-10000).
LONG PercentToDSVolume(unsigned percent);
unsigned DSVolumeToPercent(LONG volume);

// Scene axes to DirectSound axes and back (y and z exchanged).
D3DVECTOR SwapYZ(const D3DVECTOR& v);

// Where DirectSound errors are named in log lines ("DSERR_BUFFERLOST").
const char* GetSoundErrorName(HRESULT hr);
