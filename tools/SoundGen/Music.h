#pragma once
// The built-in music track: a slow, calm loop of soft pads, a low bass and
// sparse bell notes over eight chords, three passes with different melodies.
// The end leads back into the start, so the track loops without a seam.
#include "Signal.h"

class Music
{
public:
    static Signal Make();
};
