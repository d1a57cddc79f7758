/*
 * Builds a 32-second stereo loop at 44.1 kHz from one fixed-seed generator. Each channel's noise
 * is low-passed into a deep band and a hiss band that a slow swell trades against each other, and
 * a 55 Hz drone is added. Bubbles are then scattered over the loop, reverb runs around it, and the
 * result is normalised. All draws come from the same sequence, so adding or reordering one changes
 * everything after it.
 */
#include "Ambience.h"

#include <cmath>
#include <vector>

#include "Random.h"
#include "Reverb.h"

namespace
{
const int kRate = 44100;
const double kSeconds = 32.0;
const double kTwoPi = 6.283185307179586;

// One-pole low-pass run twice around the loop so that its state at the start
// is the state the end leaves behind.
std::vector<float> LoopedLowPass(const std::vector<float>& in, double cutoff)
{
    // Pole for the cutoff: 220 Hz gives a ≈ 0.969, so each output keeps about 97% of the previous
    // one.
    const float a = static_cast<float>(std::exp(-kTwoPi * cutoff / kRate));
    std::vector<float> out(in.size());
    float y = 0.0f;
    // The second pass starts from the state the first ended in and overwrites the first pass's
    // outputs.
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < in.size(); ++i)
        {
            y = in[i] * (1.0f - a) + y * a;
            out[i] = y;
        }
    return out;
}

// A bubble rings at a pitch that rises while it dies away.
void AddBubble(Signal& out, double start, double frequency, double decay, float level, float pan)
{
    const size_t first = static_cast<size_t>(start * kRate);
    // The ring lasts six decay times, by which exp(-6) leaves about 0.25% of the level, and its
    // pitch has risen to 2.2 times the start.
    const size_t count = static_cast<size_t>(decay * 6.0 * kRate);
    double phase = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        const double f = frequency * (1.0 + 1.2 * t / (decay * 6.0));
        phase += kTwoPi * f / kRate;
        // A 2 ms ramp, 88 frames, softens the onset.
        const double attack = t < 0.002 ? t / 0.002 : 1.0;
        out.AddWrapped(first + i, static_cast<float>(std::sin(phase) * std::exp(-t / decay) * attack * level), pan);
    }
}
}

Signal Ambience::Make()
{
    Signal out(2, kRate, kSeconds);
    Random random(7041);
    const size_t frames = out.Frames();
    for (int c = 0; c < 2; ++c)
    {
        std::vector<float> noise(frames);
        for (float& s : noise)
            s = random.Bipolar();
        const std::vector<float> deep = LoopedLowPass(LoopedLowPass(noise, 220.0), 300.0);
        const std::vector<float> hiss = LoopedLowPass(LoopedLowPass(noise, 900.0), 1200.0);
        for (size_t i = 0; i < frames; ++i)
        {
            const double t = static_cast<double>(i) / kRate;
            // Swells of 32, 16 and 8 seconds, like slow currents.
            const double swell = 0.65 + 0.2 * std::sin(kTwoPi * t / kSeconds + c) +
                                 0.1 * std::sin(kTwoPi * 2.0 * t / kSeconds + 2.0 * c) +
                                 0.05 * std::sin(kTwoPi * 4.0 * t / kSeconds);
            // 55 Hz completes 1760 cycles in 32 s and its level wobble three, so the drone joins
            // at the loop point too.
            const double drone =
                0.05 * std::sin(kTwoPi * 55.0 * t + c) * (0.7 + 0.3 * std::sin(kTwoPi * 3.0 * t / kSeconds));
            // Swell stays between 0.3 and 1.0, so the hiss weight 1.2 - swell runs from 0.9 to
            // 0.2, loudest where the deep band is quietest.
            out.At(i, c) = static_cast<float>(deep[i] * 9.0 * swell + hiss[i] * 0.6 * (1.2 - swell) + drone);
        }
    }
    // Bubbles come alone or in short rising clusters.
    double t = 0.4;
    while (t < kSeconds)
    {
        // Next() % 5 gives 0 to 4, so when Unit() is below 0.3 a cluster has 3 to 7 bubbles
        // sharing one pan.
        const int cluster = random.Unit() < 0.3 ? 3 + static_cast<int>(random.Next() % 5) : 1;
        const float pan = static_cast<float>(random.Range(-0.8, 0.8));
        for (int b = 0; b < cluster; ++b)
        {
            AddBubble(out, t + b * random.Range(0.04, 0.12), random.Range(500.0, 1900.0), random.Range(0.02, 0.05),
                      static_cast<float>(random.Range(0.3, 0.6)), pan + static_cast<float>(random.Range(-0.15, 0.15)));
        }
        t += random.Range(0.6, 3.2);
    }
    Reverb(0.8f, 0.5f, 0.35f).ProcessLooped(out);
    out.Normalise(0.6f);
    return out;
}
