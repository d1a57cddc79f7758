/*
 * Reverberates each channel in place by summing six parallel feedback combs, passing the sum
 * through three all-passes in series and mixing it with the dry signal. Delay lengths scale with
 * the rate and grow by 23 samples per channel index.
 */
#include "Reverb.h"

#include <vector>

namespace
{
// Lengths at 44.1 kHz, the classic tuning of this kind of reverberator.
const int kCombs[] = {1116, 1188, 1277, 1356, 1422, 1491};
const int kAllPasses[] = {556, 441, 341};
const int kStereoSpread = 23;

struct Comb
{
    std::vector<float> buffer;
    size_t pos = 0;
    float low = 0.0f;

    // Returns the sample written one buffer length ago and feeds back a one-pole low-pass of it.
    // Damping 0 leaves it unfiltered, and higher values dull the repeats.
    float Step(float in, float decay, float damping)
    {
        const float out = buffer[pos];
        low = out * (1.0f - damping) + low * damping;
        buffer[pos] = in + low * decay;
        pos = (pos + 1) % buffer.size();
        return out;
    }
};

struct AllPass
{
    std::vector<float> buffer;
    size_t pos = 0;

    float Step(float in)
    {
        const float delayed = buffer[pos];
        buffer[pos] = in + delayed * 0.5f;
        pos = (pos + 1) % buffer.size();
        return delayed - in;
    }
};
}

Reverb::Reverb(float decay, float damping, float wet) : m_Decay(decay), m_Damping(damping), m_Wet(wet)
{
}

void Reverb::Process(Signal& signal) const
{
    Run(signal, 1);
}

void Reverb::ProcessLooped(Signal& signal) const
{
    Run(signal, 2);
}

void Reverb::Run(Signal& signal, int rounds) const
{
    // At 22050 Hz the scale is 0.5, so the 1116-sample comb becomes 558 samples, or 569 on channel
    // 1.
    const double scale = signal.Rate() / 44100.0;
    for (int c = 0; c < signal.Channels(); ++c)
    {
        std::vector<Comb> combs;
        for (int length : kCombs)
        {
            Comb comb;
            comb.buffer.assign(static_cast<size_t>((length + c * kStereoSpread) * scale), 0.0f);
            combs.push_back(comb);
        }
        std::vector<AllPass> passes;
        for (int length : kAllPasses)
        {
            AllPass pass;
            pass.buffer.assign(static_cast<size_t>((length + c * kStereoSpread) * scale), 0.0f);
            passes.push_back(pass);
        }
        const size_t frames = signal.Frames();
        std::vector<float> dry(frames);
        for (size_t i = 0; i < frames; ++i)
            dry[i] = signal.At(i, c);
        // Delay state carries from round to round. In ProcessLooped the written second round
        // therefore starts with the end's tail already in the delays.
        for (int round = 0; round < rounds; ++round)
        {
            const bool last = round == rounds - 1;
            for (size_t i = 0; i < frames; ++i)
            {
                const float in = dry[i] * 0.015f;
                float sum = 0.0f;
                for (Comb& comb : combs)
                    sum += comb.Step(in, m_Decay, m_Damping);
                for (AllPass& pass : passes)
                    sum = pass.Step(sum);
                if (last)
                    signal.At(i, c) = dry[i] * (1.0f - m_Wet * 0.5f) + sum * m_Wet * 4.0f;
            }
        }
    }
}
