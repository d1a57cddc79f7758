#pragma once
// The voice of the velunars: every chirp and call is a few syllables of one
// whistling, slightly breathy timbre, told apart by their pitch contours,
// trills and click trains. Mono, for 3D playback.
#include <string>
#include <vector>

#include "Signal.h"

struct Syllable
{
    double start;              // seconds from the start of the call
    double length;             // seconds
    std::vector<double> pitch; // Hz, spread evenly over the syllable
    double vibratoRate = 0.0;  // Hz
    double vibratoDepth = 0.0; // semitones
    double clicksFrom = 0.0;   // clicks per second at the start; 0 = a tone
    double clicksTo = 0.0;     // clicks per second at the end
    std::vector<float> harmonics = {1.0f, 0.3f, 0.12f};
    float breath = 0.05f; // share of filtered noise
};

class CreatureVoice
{
public:
    // The resource names of every chirp and call with their syllables.
    static std::vector<std::pair<std::string, std::vector<Syllable>>> Calls();
    static Signal Make(const std::vector<Syllable>& call, unsigned seed);
};
