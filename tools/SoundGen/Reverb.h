#pragma once
// A plain Schroeder reverberator (parallel combs, then all-passes), one per
// channel with slightly different lengths so that stereo sounds wide.
#include "Signal.h"

class Reverb
{
public:
    // decay: comb feedback (0..1); damping: high loss in the combs (0..1).
    Reverb(float decay, float damping, float wet);

    void Process(Signal& signal) const;
    // For loops: the reverb runs once around the signal to settle and
    // writes the second round, so the tail of the end sounds over the start.
    void ProcessLooped(Signal& signal) const;

private:
    void Run(Signal& signal, int rounds) const;

    float m_Decay;
    float m_Damping;
    float m_Wet;
};
