#pragma once
// The framework's application clock: started, stopped (while the monitors
// are off) and read in seconds.
//
//   AppTimer(APPTIMER_START);
//   float t = AppTimer(APPTIMER_GETAPPTIME);

enum EAppTimerCommand
{
    APPTIMER_START = 1,
    APPTIMER_STOP = 2,
    APPTIMER_GETAPPTIME = 5,
};

// Start and stop return 0, APPTIMER_GETAPPTIME the time in seconds, any other
// command -1. Starting a running clock leaves it as it is; while stopped
// the time stands still and continues from there at the next start.
float AppTimer(int nCommand);
