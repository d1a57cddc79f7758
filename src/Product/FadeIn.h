#pragma once
// The first three seconds of a run: the picture fades in along
// sin(t / 3 * pi / 2), the sound effects rise linearly from 0 to 100 % and
// the music follows the picture's curve up to its setting. From 3 s on
// everything stands at full.

struct TFadeIn
{
    float fFade;
    int nSoundsPercent;
    int nMusicVolume;
    bool bRunning;
};

TFadeIn FadeInAt(double fSeconds, int nMusicVolumeSetting);
