#pragma once
// A block of float samples, interleaved by channel, with the helpers every
// generator of this tool shares. Values stay roughly within -1..1.
#include <cstddef>
#include <vector>

class Signal
{
public:
    Signal(int channels, int rate, double seconds);

    int Channels() const { return m_Channels; }
    int Rate() const { return m_Rate; }
    size_t Frames() const { return m_Samples.size() / m_Channels; }
    float& At(size_t frame, int channel) { return m_Samples[frame * m_Channels + channel]; }
    float At(size_t frame, int channel) const { return m_Samples[frame * m_Channels + channel]; }
    const std::vector<float>& Samples() const { return m_Samples; }

    // Adds a mono sample at a frame with a pan of -1 (left) .. 1 (right);
    // frames past the end wrap to the start so that loops stay seamless.
    void AddWrapped(size_t frame, float value, float pan);
    // Scales so that the largest magnitude becomes peak.
    void Normalise(float peak);
    // Fades the first and last seconds linearly (for sounds that do not loop).
    void FadeEdges(double seconds);

private:
    int m_Channels;
    int m_Rate;
    std::vector<float> m_Samples;
};
