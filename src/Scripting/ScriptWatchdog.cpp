/*
 * Times the Lua state's host entries from a thread of its own. Arm and Disarm, on the state's
 * thread, number and clear the armed entry under the lock. Run loops on Watch, whose result is how
 * long to wait on the auto-reset wake event; Arm signals that event when the watchdog sleeps, and
 * the destructor signals it to stop. Watch copies the armed entry under the lock, measures it
 * outside, and only then stops the state's thread to set the hook.
 */
#include "ScriptWatchdog.h"

#include <algorithm>

namespace
{
// The watchdog waits, reads a clock and sets a hook: a small stack is
// plenty, and Wine commits a thread's stack whole.
const SIZE_T kWatchdogStackBytes = 64 * 1024;

long long Ticks()
{
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

// A thread's processor time in 100 ns units; -1 when unknown.
long long ProcessorTime(HANDLE hThread)
{
    FILETIME creation, exit, kernel, user;
    if (!GetThreadTimes(hThread, &creation, &exit, &kernel, &user))
        return -1;
    const auto value = [](const FILETIME& time) {
        return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                      time.dwLowDateTime);
    };
    return value(kernel) + value(user);
}
}

CScriptWatchdog::CScriptWatchdog(lua_State* L, lua_Hook hook, int nLimitMilliseconds) : m_pState(L), m_pHook(hook)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // Floored at 1, since Watch divides by it: a 10 MHz counter gives 10000 ticks a millisecond.
    m_nMillisecondTicks = std::max<long long>(1, frequency.QuadPart / 1000);
    m_nLimitTicks = m_nMillisecondTicks * nLimitMilliseconds;
    m_nLastEntrySeen = Ticks();
    const HANDLE hProcess = GetCurrentProcess();
    // GetCurrentThread is a pseudo handle meaning whichever thread uses it; the duplicate names
    // this thread, so the watchdog can time and suspend it.
    if (!DuplicateHandle(hProcess, GetCurrentThread(), hProcess, &m_hStateThread, 0, FALSE, DUPLICATE_SAME_ACCESS))
        m_hStateThread = nullptr;
    m_hWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Without both handles no thread starts, and IsRunning is false.
    if (m_hStateThread && m_hWake)
        m_hThread =
            CreateThread(nullptr, kWatchdogStackBytes, ThreadStart, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
}

CScriptWatchdog::~CScriptWatchdog()
{
    if (m_hThread)
    {
        {
            const std::lock_guard<std::mutex> lock(m_Lock);
            // Stop is set under the lock that Run reads it with after each wait; joining before
            // the handles close keeps Watch off closed handles.
            m_bStop = true;
        }
        SetEvent(m_hWake);
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
    }
    if (m_hWake)
        CloseHandle(m_hWake);
    if (m_hStateThread)
        CloseHandle(m_hStateThread);
}

void CScriptWatchdog::Arm()
{
    const long long now = Ticks();
    const std::lock_guard<std::mutex> lock(m_Lock);
    // 0 stands for no entry.
    if (++m_nEntry == 0)
        ++m_nEntry;
    m_nEntryStart = now;
    m_bTimeUp = false;
    m_nArmedEntry = m_nEntry;
    // Only a watchdog asleep on INFINITE needs the event; an awake one finds the entry at its next
    // look.
    if (m_bAsleep)
    {
        m_bAsleep = false;
        SetEvent(m_hWake);
    }
}

void CScriptWatchdog::Disarm()
{
    const std::lock_guard<std::mutex> lock(m_Lock);
    m_nArmedEntry = 0;
}

DWORD WINAPI CScriptWatchdog::ThreadStart(LPVOID pParameter)
{
    return static_cast<CScriptWatchdog*>(pParameter)->Run();
}

DWORD CScriptWatchdog::Run()
{
    for (;;)
    {
        const DWORD wait = Watch();
        WaitForSingleObject(m_hWake, wait);
        const std::lock_guard<std::mutex> lock(m_Lock);
        if (m_bStop)
            return 0;
    }
}

DWORD CScriptWatchdog::Watch()
{
    // At least four looks within a limit: an entry's time counts from the
    // first.
    const DWORD look = static_cast<DWORD>(std::max(1LL, m_nLimitTicks / 4 / m_nMillisecondTicks));
    // With a 100 ms limit the look interval is 25 ms.
    const long long now = Ticks();
    unsigned entry = 0;
    long long start = 0;
    bool bTimeUp = false;
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        entry = m_nArmedEntry;
        if (entry != 0 || m_nEntry != m_nWatched)
            m_nLastEntrySeen = now;
        if (entry == 0)
        {
            m_nWatched = m_nEntry;
            if (now - m_nLastEntrySeen < m_nMillisecondTicks * kIdleMilliseconds)
                return look;
            m_bAsleep = true;
            return INFINITE;
        }
        bTimeUp = m_bTimeUp;
        start = m_nEntryStart;
    }
    if (!bTimeUp)
    {
        // Read outside the lock: it is slow, and the entry may end meanwhile.
        const long long processor = ProcessorTime(m_hStateThread);
        // A new entry's first look sets the baseline; its time counts from there.
        if (entry != m_nWatched)
        {
            m_nWatched = entry;
            m_nProcessorAtFirstLook = processor;
        }
        long long used = now - start;
        if (processor >= 0 && m_nProcessorAtFirstLook >= 0)
            used = (processor - m_nProcessorAtFirstLook) * m_nMillisecondTicks / 10000;
        if (used < m_nLimitTicks)
        {
            // Processor time runs no faster than the clock.
            const long long left = (m_nLimitTicks - used + m_nMillisecondTicks - 1) / m_nMillisecondTicks;
            // Rounded up to whole milliseconds: 3.2 ms left waits 4, at most one look.
            return static_cast<DWORD>(std::min<long long>(look, left));
        }
        const std::lock_guard<std::mutex> lock(m_Lock);
        // Rechecked under the lock: an entry that ended or was replaced while the time was read
        // raises no flag.
        if (m_nArmedEntry != entry)
            return look;
        m_bTimeUp = true;
    }
    SetHookInEntry(entry);
    return kRefireMilliseconds;
}

// Why the write is safe stopped, and only so: ScriptWatchdog.h.
void CScriptWatchdog::SetHookInEntry(unsigned nEntry)
{
    BeforeStop();
    if (SuspendThread(m_hStateThread) != static_cast<DWORD>(-1))
    {
        CONTEXT context = {};
        context.ContextFlags = CONTEXT_CONTROL;
        // The armed entry is read here without the lock, which the stopped thread may hold.
        if (GetThreadContext(m_hStateThread, &context) && m_nArmedEntry == nEntry)
            WriteHook();
        ResumeThread(m_hStateThread);
    }
    AfterResume();
}

void CScriptWatchdog::WriteHook()
{
    lua_sethook(m_pState, m_pHook, LUA_MASKCOUNT, 1);
}
