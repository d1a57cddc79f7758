#pragma once
// The looping underwater ambience: a dark, slowly breathing wash of filtered
// noise, a faint low drone and scattered bubbles. Every slow movement repeats
// a whole number of times per loop and filters run around the loop, so the
// end joins the start without a seam.
#include "Signal.h"

class Ambience
{
public:
    static Signal Make();
};
