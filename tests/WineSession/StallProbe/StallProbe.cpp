// A program that stalls in a function of its own, for the session
// backtrace's test: it prints "ready" and waits for an event nobody sets,
// until its session ends it.
#include <windows.h>

#include <cstdio>

namespace
{
// Not inlined, and with work after the wait: the wait's return address then
// lies on the next line, so a caller's frame mapped without stepping back
// into its call names the wrong line.
__attribute__((noinline)) void StallProbeWaitsForNothing(HANDLE hNever)
{
    const DWORD nResult = WaitForSingleObject(hNever, INFINITE);
    std::printf("woken: %lu\n", nResult);
}
} // namespace

int main()
{
    HANDLE hNever = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!hNever)
    {
        std::printf("FAILED to create the event: %lu\n", GetLastError());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    StallProbeWaitsForNothing(hNever);
    return 0;
}
