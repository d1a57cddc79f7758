/*
 * Allocates the interleaved buffer and implements wrapped panned mixing, peak normalising and edge
 * fades in place.
 */
#include "Signal.h"

#include <algorithm>
#include <cmath>

// Frames are rounded, so 0.5 s at 22050 Hz gives 11025 frames.
Signal::Signal(int channels, int rate, double seconds)
    : m_Channels(channels), m_Rate(rate), m_Samples(static_cast<size_t>(std::lround(seconds * rate)) * channels, 0.0f)
{
}

void Signal::AddWrapped(size_t frame, float value, float pan)
{
    frame %= Frames();
    if (m_Channels == 1)
    {
        At(frame, 0) += value;
        return;
    }
    // Constant-power pan.
    const float angle = (pan + 1.0f) * 0.25f * 3.14159265f;
    At(frame, 0) += value * std::cos(angle);
    At(frame, 1) += value * std::sin(angle);
}

void Signal::Normalise(float peak)
{
    float largest = 0.0f;
    for (float s : m_Samples)
        largest = std::max(largest, std::fabs(s));
    if (largest <= 0.0f)
        return;
    const float gain = peak / largest;
    for (float& s : m_Samples)
        s *= gain;
}

void Signal::FadeEdges(double seconds)
{
    // n is capped at half the frames so the two fades never overlap.
    const size_t n = std::min(Frames() / 2, static_cast<size_t>(seconds * m_Rate));
    for (size_t i = 0; i < n; ++i)
    {
        const float g = static_cast<float>(i) / n;
        for (int c = 0; c < m_Channels; ++c)
        {
            At(i, c) *= g;
            At(Frames() - 1 - i, c) *= g;
        }
    }
}
