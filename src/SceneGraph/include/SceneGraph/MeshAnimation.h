#pragma once
// The clock of a geometry object's vertex animation: which two mesh frames
// are blended, and by how much, at the current time. It plays the range
// [start, start + range] of the frame timeline on its own timer, a number
// of passes (-1 = endless), and then holds the range end, or goes back to
// the start with rewind at end. The passes are counted from timer time 0.
//
//   animation.AddFrameTime(0.0f); animation.AddFrameTime(0.5f);
//   animation.Start(0.0f, 0.5f, 0.0f, 1.0f, -1, false);
//   int frame; float weight;
//   animation.GetCurrentFrame(&frame, &weight, nullptr); // blend frame, frame + 1
//
// The timer follows the global timer; main thread only. Copies carry the
// timer's state.

#include "Platform/LocalTimer.h"

#include <vector>

class MeshAnimation
{
public:
    MeshAnimation();

    // Times in seconds. Ignored with fewer than two frame times or an empty
    // range; a start above the end gives a negative range.
    void Start(float fStart, float fEnd, float fCurrent, float fSpeed, int nLoops, bool bRewindAtEnd);
    void Stop() { m_bActive = false; }
    bool IsActive() const { return m_bActive; }
    float GetStart() const { return m_fStart; }
    float GetRange() const { return m_fRange; }
    void SetSpeed(float fSpeed) { m_Timer.SetSpeed(fSpeed); }

    void AddFrameTime(float fSeconds) { m_FrameTimes.push_back(fSeconds); }
    int GetFrameTimeCount() const { return static_cast<int>(m_FrameTimes.size()); }
    float GetFrameTime(int i) const { return m_FrameTimes[i]; }

    // Frame k and the weight of frame k + 1 at the current time (seconds,
    // the start included). Ends the animation once its passes are used up.
    // Inactive: frame 0, weight 0, time 0. Weight and time may be null.
    void GetCurrentFrame(int* pFrame, float* pWeight, float* pTime);

private:
    void FindFrame(float fTime, int* pFrame, float* pWeight) const;

    float m_fRange = 0.0f;
    float m_fStart = 0.0f;
    int m_nLoopCount = 0;
    bool m_bActive = false;
    bool m_bRewindAtEnd = false;
    CLocalTimer m_Timer;
    std::vector<float> m_FrameTimes;
};
