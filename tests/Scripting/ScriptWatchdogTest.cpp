#include "ScriptWatchdog.h"

#include "Scripting/LuaBounds.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// LuaJIT keeps its hook's mask in one byte of the global block that follows
// the main thread's own; while the byte's hook-active flag is set, no hook
// runs. The tests reach the byte to plant what a stale store of it leaves.
struct HookMask
{
    unsigned char* pByte = nullptr;
    unsigned char activeFlag = 0;
};

// Within the global block, whatever LuaJIT's build.
const size_t kMaskSearchBytes = 1024;

unsigned char* s_pMaskRead = nullptr;
unsigned char s_MaskInHook = 0;

void ReadMask(lua_State*, lua_Debug*)
{
    s_MaskInHook = *s_pMaskRead;
}

// The one byte that changes with the mask, and the flag as a hook sees it.
HookMask FindHookMask(lua_State* L)
{
    const lua_Hook hook = lua_gethook(L);
    const int mask = lua_gethookmask(L);
    const int count = lua_gethookcount(L);
    // Settles the count the interpreter runs down.
    lua_sethook(L, hook, mask, count);
    auto* pState = reinterpret_cast<unsigned char*>(L);
    const std::vector<unsigned char> before(pState, pState + kMaskSearchBytes);
    lua_sethook(L, hook, mask | LUA_MASKLINE, count);
    HookMask found;
    int changed = 0;
    for (size_t i = 0; i < kMaskSearchBytes; ++i)
    {
        if (pState[i] != before[i])
        {
            ++changed;
            found.pByte = pState + i;
        }
    }
    lua_sethook(L, hook, mask, count);
    if (changed != 1)
        return {};
    s_pMaskRead = found.pByte;
    lua_sethook(L, ReadMask, LUA_MASKCOUNT, 1);
    luaL_loadstring(L, "local a = 1");
    lua_pcall(L, 0, 0, 0);
    lua_sethook(L, hook, mask, count);
    found.activeFlag = static_cast<unsigned char>(s_MaskInHook & ~*found.pByte);
    return found;
}

// Clears the hook-active flag from a thread of its own once the test has
// made no step for kQuietSeconds: a loop that the flag holds ends then, and
// the test fails instead of hanging.
class CLoopNet
{
public:
    static constexpr std::chrono::seconds kQuietSeconds{10};

    explicit CLoopNet(const HookMask& mask) : m_Mask(mask), m_Thread([this] { Watch(); }) {}

    ~CLoopNet()
    {
        {
            const std::lock_guard<std::mutex> lock(m_Lock);
            m_bDone = true;
        }
        m_Changed.notify_one();
        m_Thread.join();
    }

    void Step()
    {
        {
            const std::lock_guard<std::mutex> lock(m_Lock);
            ++m_nSteps;
        }
        m_Changed.notify_one();
    }

    bool HasFired() const { return m_bFired; }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        unsigned seen = m_nSteps;
        std::chrono::milliseconds quiet = kQuietSeconds;
        while (!m_bDone)
        {
            if (m_Changed.wait_for(lock, quiet, [&] { return m_bDone || m_nSteps != seen; }))
            {
                seen = m_nSteps;
                continue;
            }
            m_bFired = true;
            // A watchdog's store may undo it: cleared again until a step.
            volatile unsigned char* pByte = m_Mask.pByte;
            *pByte = static_cast<unsigned char>(*pByte & ~m_Mask.activeFlag);
            quiet = std::chrono::milliseconds(100);
        }
    }

    const HookMask m_Mask;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    unsigned m_nSteps = 0;
    bool m_bDone = false;
    std::atomic<bool> m_bFired{false};
    std::thread m_Thread;
};

// A scene script's state: its entries start as the program's do.
class ScriptHookFlagTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(L, nullptr); }

    void TearDown() override
    {
        if (L)
            lua_close(L);
    }

    lua_State* L = CLuaBounds::NewState();
};

// A plain state with a count hook of the test's own, and a watchdog of a
// short limit: a watched entry's loop runs on for kLoopAfterTimeUp once its
// time is up, so that the watchdog's writes land in it, and an unwatched
// one until its budget of hook calls is spent.
class ScriptWatchdogTest : public ::testing::Test
{
protected:
    static constexpr int kLimitMilliseconds = 1;
    static constexpr DWORD kLoopAfterTimeUp = 40;
    static constexpr int kHookPeriod = 1000;

    void SetUp() override
    {
        ASSERT_NE(L, nullptr);
        luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
        lua_sethook(L, Hook, LUA_MASKCOUNT, kHookPeriod);
        m_pWatchdog = std::make_unique<CScriptWatchdog>(L, Hook, kLimitMilliseconds);
        ASSERT_TRUE(m_pWatchdog->IsRunning());
        s_pRunning = this;
    }

    void TearDown() override
    {
        s_pRunning = nullptr;
        m_pWatchdog.reset();
        if (L)
            lua_close(L);
    }

    // Runs an endless loop as one entry, with the hook every nPeriod
    // instructions; what ended it.
    std::string RunLoop(bool bWatched, int nPeriod, int nHookCalls)
    {
        m_bWatched = bWatched;
        m_bTimeUpSeen = false;
        m_nHookCallsLeft = nHookCalls;
        if (bWatched)
            m_pWatchdog->Arm();
        lua_sethook(L, Hook, LUA_MASKCOUNT, nPeriod);
        luaL_loadstring(L, "while true do end");
        const int status = lua_pcall(L, 0, 0, 0);
        if (bWatched)
            m_pWatchdog->Disarm();
        const std::string result = status != 0 ? lua_tostring(L, -1) : "no error";
        lua_settop(L, 0);
        return result;
    }

    static void Hook(lua_State* L, lua_Debug*)
    {
        ScriptWatchdogTest* pTest = s_pRunning;
        if (!pTest->m_bWatched)
        {
            if (--pTest->m_nHookCallsLeft < 0)
                luaL_error(L, "budget spent");
            return;
        }
        if (!pTest->m_pWatchdog->IsTimeUp())
            return;
        const DWORD now = GetTickCount();
        if (!pTest->m_bTimeUpSeen)
        {
            pTest->m_bTimeUpSeen = true;
            pTest->m_nTimeUpAt = now;
        }
        if (now - pTest->m_nTimeUpAt >= kLoopAfterTimeUp)
            luaL_error(L, "time up");
    }

    lua_State* L = luaL_newstate();
    std::unique_ptr<CScriptWatchdog> m_pWatchdog;
    bool m_bWatched = false;
    bool m_bTimeUpSeen = false;
    DWORD m_nTimeUpAt = 0;
    int m_nHookCallsLeft = 0;

    static ScriptWatchdogTest* s_pRunning;
};

ScriptWatchdogTest* ScriptWatchdogTest::s_pRunning = nullptr;

// This thread's processor time in milliseconds.
long long ProcessorMilliseconds()
{
    FILETIME creation, exit, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user))
        return -1;
    const auto value = [](const FILETIME& time) {
        return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                      time.dwLowDateTime);
    };
    return (value(kernel) + value(user)) / 10000;
}
}

// The store a racing write of the mask leaves: the byte as a hook saw it,
// written after the hook ended. The next entry's endless loop still ends,
// on its budget, and so does the loop of the entry after it, planted or
// not.
TEST_F(ScriptHookFlagTest, AStaleHookActiveFlagHoldsNoEntry)
{
    const HookMask mask = FindHookMask(L);
    ASSERT_NE(mask.pByte, nullptr);
    ASSERT_NE(mask.activeFlag, 0);
    const std::string loop = "while true do end";
    for (const bool bPlanted : {true, true, false})
    {
        ASSERT_EQ(CLuaBounds::Load(L, loop.data(), loop.size(), "loop"), 0);
        if (bPlanted)
            *mask.pByte |= mask.activeFlag;
        {
            const CLoopNet net(mask);
            EXPECT_NE(CLuaBounds::Call(L, 0, 0), 0);
            EXPECT_FALSE(net.HasFired());
        }
        EXPECT_EQ(std::string(lua_tostring(L, -1)), std::string("[string \"loop\"]:1: ") + CLuaBounds::kBudgetExceeded);
        lua_pop(L, 1);
    }
}

// The watchdog's writes land in a fast loop whose hook runs at every
// instruction, its flag set and cleared every few hundred nanoseconds,
// several writes an entry: each watched entry ends after its time, and the
// loop after it still on its budget, the hook called as before. Written
// without the stop, the flag was left set in 5 of 22 runs, about one write
// in 2,000.
TEST_F(ScriptWatchdogTest, TheHookWriteLeavesTheHookCalled)
{
    const HookMask mask = FindHookMask(L);
    ASSERT_NE(mask.pByte, nullptr);
    ASSERT_NE(mask.activeFlag, 0);
    CLoopNet net(mask);
    for (int entry = 0; entry < 60 && !net.HasFired(); ++entry)
    {
        ASSERT_NE(RunLoop(true, 1, 0).find("time up"), std::string::npos);
        ASSERT_NE(RunLoop(false, kHookPeriod, 100).find("budget spent"), std::string::npos);
        net.Step();
    }
    EXPECT_FALSE(net.HasFired());
}

// Once disarmed, the watchdog leaves the state alone however long its
// thread works on: no flag, and the hook as the thread set it. Its thread
// works a hundred limits, ten of Wine's steps of processor time.
TEST_F(ScriptWatchdogTest, ADisarmedWatchdogSetsNoHook)
{
    m_pWatchdog->Arm();
    m_pWatchdog->Disarm();
    const long long start = ProcessorMilliseconds();
    ASSERT_GE(start, 0);
    const DWORD wallStart = GetTickCount();
    while (ProcessorMilliseconds() - start < 100 * kLimitMilliseconds && GetTickCount() - wallStart < 10000)
    {
    }
    EXPECT_FALSE(m_pWatchdog->IsTimeUp());
    EXPECT_EQ(lua_gethookcount(L), kHookPeriod);
}

namespace
{
// A watchdog whose settings of the hook the test sees: each write, whether
// the state's thread was stopped at it, and each setting's end; a setting
// can be held before its stop until the test lets it go. Called with the
// state's thread maybe stopped, it takes no lock.
class CSeenWatchdog : public CScriptWatchdog
{
public:
    CSeenWatchdog(lua_State* L, lua_Hook hook, int nLimitMilliseconds, HANDLE hStateThread, HANDLE hGo, HANDLE hDone)
        : CScriptWatchdog(L, hook, nLimitMilliseconds), m_hStateThread(hStateThread), m_hGo(hGo), m_hDone(hDone)
    {
    }

    std::atomic<bool> m_bHold{false};
    std::atomic<int> m_nWrites{0};
    std::atomic<int> m_nWritesRunning{0};

protected:
    void BeforeStop() override
    {
        if (m_bHold.exchange(false))
            WaitForSingleObject(m_hGo, 10000);
    }

    void WriteHook() override
    {
        // A thread already stopped was stopped before.
        const DWORD stops = SuspendThread(m_hStateThread);
        ResumeThread(m_hStateThread);
        ++m_nWrites;
        if (stops == 0)
            ++m_nWritesRunning;
        CScriptWatchdog::WriteHook();
    }

    void AfterResume() override { SetEvent(m_hDone); }

private:
    HANDLE m_hStateThread;
    HANDLE m_hGo;
    HANDLE m_hDone;
};

// The test's fixture with a watchdog it sees.
class ScriptWatchdogStopTest : public ScriptWatchdogTest
{
protected:
    void SetUp() override
    {
        ScriptWatchdogTest::SetUp();
        const HANDLE hProcess = GetCurrentProcess();
        ASSERT_TRUE(
            DuplicateHandle(hProcess, GetCurrentThread(), hProcess, &m_hThread, 0, FALSE, DUPLICATE_SAME_ACCESS));
        ASSERT_NE(m_hGo, nullptr);
        ASSERT_NE(m_hDone, nullptr);
        auto pWatchdog = std::make_unique<CSeenWatchdog>(L, Hook, kLimitMilliseconds, m_hThread, m_hGo, m_hDone);
        ASSERT_TRUE(pWatchdog->IsRunning());
        m_pSeen = pWatchdog.get();
        m_pWatchdog = std::move(pWatchdog);
    }

    void TearDown() override
    {
        ScriptWatchdogTest::TearDown();
        for (HANDLE handle : {m_hThread, m_hGo, m_hDone})
        {
            if (handle)
                CloseHandle(handle);
        }
    }

    HANDLE m_hThread = nullptr;
    HANDLE m_hGo = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE m_hDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    CSeenWatchdog* m_pSeen = nullptr;
};
}

// Every write of the hook is made with the state's thread stopped: a write
// racing the thread's own store of the mask can leave the hook off for
// good, which the race case above sees only now and then.
TEST_F(ScriptWatchdogStopTest, EachHookWriteStopsTheStatesThread)
{
    for (int entry = 0; entry < 5; ++entry)
        ASSERT_NE(RunLoop(true, 1, 0).find("time up"), std::string::npos);
    EXPECT_GT(m_pSeen->m_nWrites.load(), 0);
    EXPECT_EQ(m_pSeen->m_nWritesRunning.load(), 0);
}

// An entry that ends between the watchdog's look and its stop keeps the
// hook its thread set after it: the watchdog writes only into the entry.
TEST_F(ScriptWatchdogStopTest, AnEntryThatEndedBeforeTheStopKeepsItsHook)
{
    m_pSeen->m_bHold = true;
    ASSERT_NE(RunLoop(true, kHookPeriod, 0).find("time up"), std::string::npos);
    lua_sethook(L, Hook, LUA_MASKCOUNT, kHookPeriod);
    SetEvent(m_hGo);
    ASSERT_EQ(WaitForSingleObject(m_hDone, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(m_pSeen->m_nWrites.load(), 0);
    EXPECT_EQ(lua_gethookcount(L), kHookPeriod);
}
