#pragma once
// The sounds of the audio tests: plain tones in the formats the readers and
// players meet, and files that are odd or damaged on purpose.
#include <string>

class TestSounds
{
public:
    static void Write(const std::string& folder);
};
