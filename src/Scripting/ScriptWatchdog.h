#pragma once
// The time limit of a bounded Lua state's host entries, held whatever the
// instructions cost: a thread of its own watches the entry that the state's
// thread arms, and once the entry has run its limit, raises the flag and
// sets the state's count hook to fire at the next instruction (again every
// kRefireMilliseconds while the entry lasts: a long library call holds the
// hook off). The hook then stops the script; the watchdog never raises
// itself.
//
// The hook is set with the state's thread stopped (SuspendThread, then
// GetThreadContext, which returns once the stop has taken effect), and only
// while that thread is still in the entry. LuaJIT's lua_sethook rewrites
// the hook mask byte from what it reads, keeping the hook-active flag, and
// the state's thread sets and clears that flag around every hook call; a
// load of the byte inside a hook and a store after it would leave the flag
// set, and no hook would ever run again. Stopped, the thread runs nothing
// between the watchdog's load and store, so what the watchdog writes back
// is the byte as it stands: a flag read there belongs to a hook that is
// still running and clears it when it ends. Stopped within its own
// read-modify-write of the byte, the thread's store replaces the
// watchdog's with what it would have written anyway, as the watchdog
// changes only the event bits, to the count they always hold. The
// watchdog's one change is the count (plain stores of their own word): the
// interpreter's decrement is one instruction, which a stop does not split,
// and the thread's other stores of it come just before a hook call, set 1
// themselves or start a new entry; the refire covers whatever is left.
// Where the stop cannot be made or confirmed, only the flag is raised, and
// the count hook stops the entry at its next period. The watchdog holds no
// lock while the thread is stopped, and takes none there: the thread may
// be stopped in Arm or Disarm.
//
// An entry's time is the processor time the state's thread spends from when
// the watchdog first looks at the entry (at most a quarter of the limit
// after it began): a loaded machine's clock runs ahead of the work, and an
// entry within its budget must not end for that. Unloaded, an entry ends
// between one and one and a quarter limits after it began. Reading another
// thread's processor time takes about half a millisecond under Wine (in
// steps of 10 ms), which the watchdog spends, not the state's thread; where
// it cannot be read, the clock counts from the entry's start. A stop for
// the hook takes 0.3 to 10 ms of the watchdog's time under Wine, loaded,
// and the resume 0.1 to 0.5 ms more, while the state's thread stands
// still. After a second without entries the watchdog sleeps until the next
// one wakes it.
//
//   CScriptWatchdog watchdog(L, CountInstructions, 100);
//   if (!watchdog.IsRunning()) ... no limit can be held ...
//   watchdog.Arm();              // an entry begins
//   ... watchdog.IsTimeUp() ...   // read by the hook
//   watchdog.Disarm();           // the entry ended; no hook is set after
//
// Made, armed and disarmed by the thread that runs the state, which the
// limit measures; the state stays open while the watchdog lives.

#include <lua.hpp>

#include <windows.h>

#include <atomic>
#include <mutex>

class CScriptWatchdog
{
public:
    // Sets the hook again this often once the limit has passed.
    static constexpr DWORD kRefireMilliseconds = 5;
    // Without entries this long, the watchdog sleeps until the next one.
    static constexpr DWORD kIdleMilliseconds = 1000;

    CScriptWatchdog(lua_State* L, lua_Hook hook, int nLimitMilliseconds);
    virtual ~CScriptWatchdog();
    CScriptWatchdog(const CScriptWatchdog&) = delete;
    CScriptWatchdog& operator=(const CScriptWatchdog&) = delete;

    // False when its thread could not be started: no limit is held then.
    bool IsRunning() const { return m_hThread != nullptr; }
    // The start of an entry: its limit counts from now.
    void Arm();
    // The end of an entry: once this returns, the watchdog no longer
    // touches the state or the flag.
    void Disarm();
    // Whether the armed entry has run its limit; false again at Arm.
    bool IsTimeUp() const { return m_bTimeUp.load(); }

protected:
    // Seams for tests, called on the watchdog's thread (which holds no lock
    // there) for an entry it found armed: each setting of the hook begins
    // with BeforeStop and ends with AfterResume, and writes through
    // WriteHook with the state's thread stopped and still in the entry.
    virtual void BeforeStop() {}
    virtual void WriteHook();
    virtual void AfterResume() {}

private:
    static DWORD WINAPI ThreadStart(LPVOID pParameter);
    DWORD Run();
    // Looks at the armed entry, sets the hook once its limit has passed,
    // and gives how long to wait before looking again.
    DWORD Watch();
    // Sets the hook to fire at the next instruction, with the state's
    // thread stopped, if that thread is still in the entry.
    void SetHookInEntry(unsigned nEntry);

    lua_State* m_pState;
    lua_Hook m_pHook;
    // Performance counter ticks of the limit and of a millisecond.
    long long m_nLimitTicks;
    long long m_nMillisecondTicks;
    HANDLE m_hStateThread = nullptr;
    HANDLE m_hWake = nullptr;
    HANDLE m_hThread = nullptr;
    std::atomic<bool> m_bTimeUp{false};

    // Under the lock: the armed entry, and the watchdog's state. The armed
    // entry's number (0 for none) is also read without it while the state's
    // thread is stopped.
    std::mutex m_Lock;
    bool m_bStop = false;
    bool m_bAsleep = false;
    unsigned m_nEntry = 0;
    std::atomic<unsigned> m_nArmedEntry{0};
    long long m_nEntryStart = 0;

    // The watchdog thread's own: the entry it last looked at, the state
    // thread's processor time when it first did (100 ns units, -1 when
    // unknown), and when it last saw an entry.
    unsigned m_nWatched = 0;
    long long m_nProcessorAtFirstLook = -1;
    long long m_nLastEntrySeen = 0;
};
