/*
 * Fade-in values: over three seconds a sine ease scales the music volume while the percentage
 * rises linearly. At 1.5 s with setting 80: 50 and 56.
 */
#include "FadeIn.h"

#include <cmath>

namespace
{
const double kFadeInSeconds = 3.0;
const float kHalfPi = 1.5707964f;
} // namespace

TFadeIn FadeInAt(double fSeconds, int nMusicVolumeSetting)
{
    if (fSeconds >= kFadeInSeconds)
        return {1.0f, 100, nMusicVolumeSetting, false};
    const float x = static_cast<float>(fSeconds / kFadeInSeconds);
    const float f = std::sin(x * kHalfPi);
    return {f, static_cast<int>(x * 100.0f), static_cast<int>(static_cast<float>(nMusicVolumeSetting) * f), true};
}
