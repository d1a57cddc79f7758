#pragma once
// The timer interface and the process-wide global timer that drives all
// animation. The frame loop advances it once per rendered frame (Update) and
// pauses it while the device is lost; local timers follow it at their own
// speed.
//
// Timer mode 1 (testing) replaces it with a debug timer that advances by a
// fixed step per frame, and the Timer* clock functions follow that timer,
// so that two testing runs see the same times and dates.

class CTimer
{
public:
    // Timers are deleted through this interface (the global timer is).
    virtual ~CTimer() = default;
    virtual void SetSpeed(float fSpeed) {}
    virtual double GetSpeed() { return 0.0; }
    virtual void Update() {}
    virtual double GetTime() = 0;
    virtual void Reset(float fTime) {}
    virtual double GetFrameDelta() { return 0.0; }
    virtual double GetAverageFrameTime() { return 0.0; }
    virtual void SetFrameDelta(float fDelta) {}
    virtual void Pause() {}
    virtual void Resume() {}
};

// 0 = real time (default), 1 = debug timer. Set before the first timer exists.
extern int g_TimerMode;
void UseDebugTimer();
int GetTimerMode();

// Created on first use; the application object owns it and frees it with
// DeleteGlobalTimer at its end.
CTimer* GetGlobalTimer();
void DeleteGlobalTimer();
