/*
 * Plays through a list of ascending keyframe times on a scalable timer. Start sets the range,
 * speed and loop count. GetCurrentFrame wraps the timer into the range, ends playback once the
 * loop count is used up, and then uses FindFrame to turn the time into a keyframe index plus a
 * blend weight towards the next keyframe.
 */
#include "SceneGraph/MeshAnimation.h"

#include <cmath>

MeshAnimation::MeshAnimation() : m_Timer(1.0f, 0.0f, GetGlobalTimer())
{
}

void MeshAnimation::Start(float fStart, float fEnd, float fCurrent, float fSpeed, int nLoops, bool bRewindAtEnd)
{
    // Needs at least two keyframes and a non-empty range; otherwise the call is ignored and any
    // earlier state stays.
    if (m_FrameTimes.size() < 2 || fStart == fEnd)
        return;
    m_nLoopCount = nLoops;
    m_fStart = fStart;
    m_fRange = fEnd - fStart;
    m_Timer.SetSpeed(fSpeed);
    m_bRewindAtEnd = bRewindAtEnd;
    m_bActive = true;
    m_Timer.Reset(fCurrent);
}

void MeshAnimation::GetCurrentFrame(int* pFrame, float* pWeight, float* pTime)
{
    *pFrame = 0;
    if (pWeight)
        *pWeight = 0.0f;
    if (pTime)
        *pTime = 0.0f;
    if (!m_bActive)
        return;
    const float t = static_cast<float>(m_Timer.GetTime());
    // With a range of 2 and 3 loops, t = 6.5 gives floor(3.25) = 3, which ends playback. A loop
    // count of -1 plays endlessly.
    float u = std::fmod(t, m_fRange);
    if (m_nLoopCount != -1 && static_cast<int>(std::floor(t / m_fRange)) >= m_nLoopCount)
    {
        m_bActive = false;
        // When playback ends, the time is held at the start or the end of the range.
        u = m_bRewindAtEnd ? 0.0f : m_fRange;
    }
    const float fTime = u + m_fStart;
    if (pTime)
        *pTime = fTime;
    float fWeight = 0.0f;
    FindFrame(fTime, pFrame, &fWeight);
    if (pWeight)
        *pWeight = fWeight;
}

void MeshAnimation::FindFrame(float fTime, int* pFrame, float* pWeight) const
{
    const std::vector<float>& f = m_FrameTimes;
    const int n = static_cast<int>(f.size());
    // A linear guess, exact for evenly spaced frames; truncated towards 0.
    const float fGuess = (fTime - f[0]) * static_cast<float>(n - 1) / (f[n - 1] - f[0]);
    if (!(fGuess > -1.0f && fGuess < static_cast<float>(n)))
        return;
    int k = static_cast<int>(fGuess);
    // Only an exact hit on the last time gets here; it is reported as the last segment at full
    // weight.
    if (k == n - 1)
    {
        *pFrame = n - 2;
        *pWeight = 1.0f;
        return;
    }
    const int step = fTime >= f[k] ? 1 : -1;
    // Searching backwards starts at the segment ending at f[k].
    if (step < 0)
        --k;
    for (; k >= 0 && k < n - 1; k += step)
    {
        if (f[k] <= fTime && fTime <= f[k + 1])
        {
            *pFrame = k;
            *pWeight = (fTime - f[k]) / (f[k + 1] - f[k]);
            return;
        }
    }
}
