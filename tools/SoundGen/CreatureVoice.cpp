/*
 * Describes each named creature call as a list of syllables and renders one call into a mono
 * signal. Make sizes the signal to the latest syllable end plus 0.6 s and renders syllables in
 * list order with one shared generator. A syllable becomes a click train when clicksFrom is
 * positive, otherwise a gliding harmonic tone. Reverb, edge fades and normalising follow. Tone,
 * Clicks, Deep and Phrase only fill in Syllable fields.
 */
#include "CreatureVoice.h"

#include <algorithm>
#include <cmath>

#include "Random.h"
#include "Reverb.h"

namespace
{
const int kRate = 44100;
const double kTwoPi = 6.283185307179586;
const double kPi = 3.141592653589793;
const std::vector<float> kDeep = {1.0f, 0.6f, 0.45f, 0.3f, 0.2f, 0.12f};

// Cosine interpolation between evenly spaced pitch points.
double PitchAt(const std::vector<double>& points, double x)
{
    if (points.size() == 1)
        return points[0];
    const double pos = std::clamp(x, 0.0, 1.0) * (points.size() - 1);
    // The min keeps i + 1 in range at x = 1. With {1400, 2600} and x = 0.5, pos is 0.5, f is 0.5
    // and the pitch 2000; at x = 1 it is 2600.
    const size_t i = std::min(static_cast<size_t>(pos), points.size() - 2);
    const double f = 0.5 - 0.5 * std::cos(kPi * (pos - i));
    return points[i] * (1.0 - f) + points[i + 1] * f;
}

void RenderTone(Signal& out, const Syllable& s, Random& random)
{
    const size_t first = static_cast<size_t>(s.start * kRate);
    const size_t count = static_cast<size_t>(s.length * kRate);
    double phase = 0.0;
    float flutter = 0.0f;
    float flutterSlow = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        const double x = t / s.length;
        // Vibrato is in semitones: a depth of 2 moves the pitch by up to a factor of 2^(2/12) ≈
        // 1.12 either way.
        const double vibrato = s.vibratoDepth * std::sin(kTwoPi * s.vibratoRate * t);
        const double f = PitchAt(s.pitch, x) * std::pow(2.0, vibrato / 12.0);
        phase += kTwoPi * f / kRate;
        double tone = 0.0;
        // Harmonics at or above 0.45 of the rate, 19,845 Hz, are left out so none passes the
        // 22,050 Hz Nyquist limit.
        for (size_t h = 0; h < s.harmonics.size(); ++h)
            if (f * (h + 1) < kRate * 0.45)
                tone += s.harmonics[h] * std::sin(phase * (h + 1));
        // Slow random flutter of the tone's strength: a breathy rustle close
        // around each harmonic, without broadband hiss.
        flutter = flutter * 0.99f + random.Bipolar() * 0.01f;
        // Two smoothers in a row leave only a slow, small wander, which the factor 100 below
        // scales up; a breath of 0 leaves the tone unmodulated.
        flutterSlow = flutterSlow * 0.99f + flutter * 0.01f;
        // Soft onset and a longer fade: a breath, not a switch.
        const double envelope =
            std::sin(kPi * std::min(1.0, x / 0.15) * 0.5) * std::sin(kPi * std::min(1.0, (1.0 - x) / 0.3) * 0.5);
        // The envelope is 0 at both ends, rising over the first 15% and falling over the last 30%:
        // a 0.2 s syllable takes 30 ms in and 60 ms out.
        out.At(first + i, 0) += static_cast<float>(envelope * tone * (1.0 + s.breath * 100.0 * flutterSlow));
    }
}

void RenderClicks(Signal& out, const Syllable& s, Random& random)
{
    double t = 0.0;
    while (t < s.length)
    {
        // The rate moves linearly from clicksFrom to clicksTo per second: 12 to 40 shrinks the
        // gaps from about 83 ms to 25 ms.
        const double rate = s.clicksFrom + (s.clicksTo - s.clicksFrom) * (t / s.length);
        const size_t first = static_cast<size_t>((s.start + t) * kRate);
        const double f = PitchAt(s.pitch, t / s.length);
        // A click is a very short, damped ring around the syllable's pitch.
        for (size_t i = 0; i < static_cast<size_t>(0.006 * kRate); ++i)
        {
            const double u = static_cast<double>(i) / kRate;
            const double ring = std::sin(kTwoPi * f * u) * 0.8 + random.Bipolar() * 0.3;
            // Each click is 264 frames, 6 ms, decaying with a 1.2 ms time constant to exp(-5),
            // under 1%, by its end; a late click can run past the syllable into Make's tail.
            out.At(first + i, 0) += static_cast<float>(ring * std::exp(-u / 0.0012) * 0.9);
        }
        t += 1.0 / rate;
    }
}

Syllable Tone(double start, double length, std::vector<double> pitch, double vibratoRate = 0.0,
              double vibratoDepth = 0.0)
{
    Syllable s;
    s.start = start;
    s.length = length;
    s.pitch = std::move(pitch);
    s.vibratoRate = vibratoRate;
    s.vibratoDepth = vibratoDepth;
    return s;
}

Syllable Clicks(double start, double length, double from, double to, double pitch)
{
    Syllable s = Tone(start, length, {pitch});
    s.clicksFrom = from;
    s.clicksTo = to;
    return s;
}

Syllable Deep(Syllable s, float breath)
{
    s.harmonics = kDeep;
    s.breath = breath;
    return s;
}

// Notes that glide into each other, each the given length.
std::vector<Syllable> Phrase(const std::vector<double>& notes, double noteLength, double gap)
{
    std::vector<Syllable> call;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        // Each note holds, then glides halfway toward the next, the last toward 0.92 of itself:
        // Phrase({700, 1050, 1400}, 0.3, 0.06) starts notes at 0, 0.36 and 0.72 s, ending at 1344
        // Hz.
        const double next = i + 1 < notes.size() ? notes[i + 1] : notes[i] * 0.92;
        call.push_back(
            Tone(i * (noteLength + gap), noteLength, {notes[i], notes[i], (notes[i] + next) * 0.5}, 6.0, 0.15));
    }
    return call;
}
}

std::vector<std::pair<std::string, std::vector<Syllable>>> CreatureVoice::Calls()
{
    // The phrase ends at 1.02 s and the added 0.7 s tone starts at 1.1 s, so the call lasts 1.8 s.
    std::vector<Syllable> song3 = Phrase({700, 1050, 1400}, 0.3, 0.06);
    song3.push_back(Tone(1.1, 0.7, {1400, 1350, 1250}, 6.5, 0.5));
    std::vector<Syllable> song5 = Phrase({500, 750, 600}, 0.45, 0.1);
    for (Syllable& s : song5)
        s = Deep(s, 0.08f);
    return {
        // Chirps: short and bright.
        {"Velunar1_1.ogg", {Tone(0, 0.14, {1400, 2600})}},
        {"Velunar1_2.ogg", {Tone(0, 0.16, {2800, 1500})}},
        {"Velunar1_3.ogg", {Tone(0, 0.22, {1600, 2900, 1800})}},
        {"Velunar1_4.ogg", {Tone(0, 0.08, {2000, 2700}), Tone(0.13, 0.08, {2000, 2700})}},
        {"Velunar1_5.ogg", {Tone(0, 0.26, {2200, 2300}, 30.0, 2.0)}},
        {"Velunar1_6.ogg", {Tone(0, 0.2, {900, 1400, 1100})}},
        {"Velunar1_7.ogg",
         {Tone(0, 0.05, {2400, 3000}), Tone(0.08, 0.05, {2400, 3000}), Tone(0.16, 0.05, {2400, 3000})}},
        {"Velunar1_8.ogg", {Tone(0, 0.3, {3000, 1900}, 18.0, 1.0)}},
        // Whistles.
        {"Velunar2_1.ogg", {Tone(0, 1.6, {900, 1500, 1300, 1700}, 5.0, 0.3)}},
        {"Velunar2_2.ogg", {Tone(0, 1.0, {1600, 1300, 1000}, 4.0, 0.2), Tone(1.05, 0.4, {1000, 1400})}},
        {"Velunar2_3.ogg", {Tone(0, 2.0, {1100, 1100, 1800, 1200}, 7.0, 0.6)}},
        // A low moan.
        {"Velunar3_1.ogg", {Deep(Tone(0, 2.2, {180, 260, 240, 150}, 4.0, 0.2), 0.15f)}},
        // Click trains with a squeak.
        {"Velunar4_1.ogg", {Clicks(0, 0.6, 12, 40, 3200), Tone(0.65, 0.25, {1800, 2400})}},
        {"Velunar4_2.ogg", {Tone(0, 0.2, {2200, 1600}), Clicks(0.3, 0.8, 30, 10, 2600)}},
        // Warbles.
        {"Velunar5_1.ogg", {Tone(0, 1.0, {1250, 1400}, 14.0, 3.0)}},
        {"Velunar5_2.ogg", {Tone(0, 0.8, {1900, 1500}, 22.0, 2.0)}},
        {"Velunar5_3.ogg", {Tone(0, 0.5, {1100, 1400}, 10.0, 4.0), Tone(0.65, 0.5, {1100, 1400}, 10.0, 4.0)}},
        // Song phrases.
        {"Velunar6_1.ogg", Phrase({900, 1200, 1000, 1500}, 0.28, 0.05)},
        {"Velunar6_2.ogg", Phrase({1400, 1100, 1300, 800}, 0.22, 0.08)},
        {"Velunar6_3.ogg", song3},
        {"Velunar6_4.ogg", Phrase({1600, 1600, 1200, 1800, 1300}, 0.14, 0.1)},
        {"Velunar6_5.ogg", song5},
    };
}

Signal CreatureVoice::Make(const std::vector<Syllable>& call, unsigned seed)
{
    // An empty call leaves end at 0, giving a 0.6 s signal with nothing rendered into it.
    double end = 0.0;
    for (const Syllable& s : call)
        end = std::max(end, s.start + s.length);
    // Room for the echo of the water after the last syllable.
    Signal out(1, kRate, end + 0.6);
    Random random(seed);
    // The shared generator is drawn in syllable order, so reordering syllables changes their
    // flutter and click noise.
    for (const Syllable& s : call)
    {
        if (s.clicksFrom > 0.0)
            RenderClicks(out, s, random);
        else
            RenderTone(out, s, random);
    }
    Reverb(0.72f, 0.45f, 0.3f).Process(out);
    out.FadeEdges(0.005);
    out.Normalise(0.8f);
    return out;
}
