/*
 * Renders the looping music track into a 180-second stereo Signal. Each of three passes walks the
 * eight chords, adding a three-voice pad per chord note, one bass note and a random bell melody.
 * Every note goes through AddWrapped, so tails that run past the end land on the start. Looped
 * reverb and normalising finish the track.
 */
#include "Music.h"

#include <cmath>
#include <vector>

#include "Random.h"
#include "Reverb.h"

namespace
{
const int kRate = 44100;
// Each chord lasts 7.5 s, so the loop is 7.5 × 8 chords × 3 passes = 180 s, and a beat is 7.5 / 8
// = 0.9375 s.
const double kChordSeconds = 7.5;
const int kBeatsPerChord = 8;
const int kPasses = 3;
const double kTwoPi = 6.283185307179586;

// D major: Dmaj7, Bm7, Gmaj7, Aadd9, Em9, Gmaj7#11, F#m7, Asus4.
const std::vector<std::vector<int>> kChords = {
    {50, 57, 61, 66},     {47, 54, 57, 62}, {43, 50, 54, 59}, {45, 52, 57, 59, 61},
    {40, 47, 54, 55, 62}, {43, 50, 55, 61}, {42, 49, 52, 57}, {45, 52, 57, 62},
};
// Pentatonic notes the bells choose from (D E F# A B over two octaves).
const int kScale[] = {74, 76, 78, 81, 83, 86, 88, 90};

double Frequency(double midi)
{
    // Equal-tempered MIDI to Hz: 69 gives 440 Hz and 81 gives 880 Hz. Fractional notes give the
    // detuned pad voices.
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

// Raised-cosine rise and fall so no note starts or ends with a click.
double Envelope(double t, double length, double attack, double release)
{
    // Gain is zero outside 0..length, and where rise and fall overlap they multiply; at t = attack
    // / 2 the rise alone gives 0.5.
    if (t < 0.0 || t > length)
        return 0.0;
    double g = 1.0;
    if (t < attack)
        g = 0.5 - 0.5 * std::cos(3.141592653589793 * t / attack);
    if (t > length - release)
        g *= 0.5 - 0.5 * std::cos(3.141592653589793 * (length - t) / release);
    return g;
}

void AddPadNote(Signal& out, double start, double length, int midi, float level, Random& random)
{
    const double detune[] = {-0.06, 0.0, 0.07};
    const float pans[] = {-0.6f, 0.0f, 0.6f};
    // The three voices are detuned by -0.06, 0 and +0.07 semitones and panned left, centre and
    // right. They share one random start phase, offset by v radians. Every note draws from the one
    // generator, so inserting any draw changes all later notes.
    const double phase0 = random.Unit() * kTwoPi;
    const size_t first = static_cast<size_t>(start * kRate);
    const size_t count = static_cast<size_t>(length * kRate);
    for (int v = 0; v < 3; ++v)
    {
        const double f = Frequency(midi + detune[v]);
        for (size_t i = 0; i < count; ++i)
        {
            const double t = static_cast<double>(i) / kRate;
            const double p = kTwoPi * f * t + phase0 + v;
            const double tone = std::sin(p) + 0.25 * std::sin(2.0 * p) + 0.08 * std::sin(3.0 * p);
            const double swell = 0.8 + 0.2 * std::sin(kTwoPi * 0.11 * t + v);
            out.AddWrapped(first + i, static_cast<float>(tone * swell * Envelope(t, length, 2.8, 3.2) * level),
                           pans[v]);
        }
    }
}

void AddBass(Signal& out, double start, double length, int midi, float level)
{
    const double f = Frequency(midi);
    const size_t first = static_cast<size_t>(start * kRate);
    const size_t count = static_cast<size_t>(length * kRate);
    for (size_t i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        const double p = kTwoPi * f * t;
        const double tone = std::sin(p) + 0.15 * std::sin(2.0 * p);
        out.AddWrapped(first + i, static_cast<float>(tone * Envelope(t, length, 1.5, 2.5) * level), 0.0f);
    }
}

void AddBell(Signal& out, double start, int midi, float level, float pan)
{
    const double f = Frequency(midi);
    // Each row holds frequency ratio, amplitude and decay time in seconds; higher partials die
    // faster.
    const double partials[][3] = {{1.0, 1.0, 2.6}, {2.0, 0.35, 1.1}, {3.0, 0.12, 0.5}, {4.2, 0.05, 0.3}};
    const double length = 4.0;
    const size_t first = static_cast<size_t>(start * kRate);
    const size_t count = static_cast<size_t>(length * kRate);
    for (size_t i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        double s = 0.0;
        for (const auto& partial : partials)
            s += partial[1] * std::exp(-t / partial[2]) * std::sin(kTwoPi * f * partial[0] * t);
        // A 6 ms linear ramp softens the strike, and the 0.5 s release brings the 4 s note to
        // zero.
        const double attack = t < 0.006 ? t / 0.006 : 1.0;
        out.AddWrapped(first + i, static_cast<float>(s * attack * Envelope(t, length, 0.001, 0.5) * level), pan);
    }
}

bool InChord(int note, const std::vector<int>& chord)
{
    // Compares pitch classes. Scale notes (74 and up) always exceed chord notes (66 and below), so
    // the remainder is never negative; for example, 78 − 66 = 12 matches.
    for (int c : chord)
        if ((note - c) % 12 == 0)
            return true;
    return false;
}
}

Signal Music::Make()
{
    const double loopSeconds = kChordSeconds * kChords.size() * kPasses;
    Signal out(2, kRate, loopSeconds);
    Random random(20261213);
    const double beat = kChordSeconds / kBeatsPerChord;
    const double melodyDensity[kPasses] = {0.3, 0.5, 0.4};
    int lastNote = 78;
    for (int pass = 0; pass < kPasses; ++pass)
    {
        for (size_t c = 0; c < kChords.size(); ++c)
        {
            const std::vector<int>& chord = kChords[c];
            const double start = (pass * kChords.size() + c) * kChordSeconds;
            // Pad notes overlap the next chord so the changes melt into each other.
            for (int note : chord)
                AddPadNote(out, start, kChordSeconds + 3.0, note, 0.05f, random);
            // The bass drops an octave unless that goes below 33 (55 Hz). Dmaj7's 50 plays 38, but
            // Gmaj7's 43 would give 31, so it stays 43.
            AddBass(out, start, kChordSeconds + 2.0, chord[0] - 12 >= 33 ? chord[0] - 12 : chord[0], 0.16f);
            for (int b = 0; b < kBeatsPerChord; ++b)
            {
                // A bell sounds on each beat with the pass's chance: 30, 50 or 40 percent.
                if (random.Unit() >= melodyDensity[pass])
                    continue;
                // Mostly steps to a near scale note, preferring the chord's own notes.
                int note = lastNote;
                // The first three draws need a chord tone within seven semitones of the last note;
                // later draws need only the distance. If all six fail, the sixth draw is used
                // anyway.
                for (int tries = 0; tries < 6; ++tries)
                {
                    note = kScale[random.Next() % 8];
                    if (std::abs(note - lastNote) <= 7 && (InChord(note, chord) || tries >= 3))
                        break;
                }
                lastNote = note;
                // The swing delays a bell by up to 40 ms.
                const double swing = random.Range(0.0, 0.04);
                AddBell(out, start + b * beat + swing, note, 0.11f, static_cast<float>(random.Range(-0.5, 0.5)));
            }
        }
    }
    // Looped reverb lets the last chords ring over the start before the peak is set to 0.70.
    Reverb(0.86f, 0.35f, 0.45f).ProcessLooped(out);
    out.Normalise(0.70f);
    return out;
}
