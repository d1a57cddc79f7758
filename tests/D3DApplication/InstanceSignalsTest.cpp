#include "D3DApplication/InstanceSignals.h"
#include "TestSupport/ProgramBeside.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

namespace
{
// Runs the probe program beside this test program; its handle is waited on and closed.
class Probe
{
public:
    explicit Probe(const std::string& arguments) : m_hProcess(StartProgramBeside("InstanceProbe.exe", arguments)) {}
    ~Probe()
    {
        if (m_hProcess)
        {
            // A probe still running is ours to end.
            if (WaitForSingleObject(m_hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(m_hProcess, 99);
            CloseHandle(m_hProcess);
        }
    }
    DWORD Wait()
    {
        DWORD code = 99;
        if (m_hProcess && WaitForSingleObject(m_hProcess, 30000) == WAIT_OBJECT_0)
            GetExitCodeProcess(m_hProcess, &code);
        return code;
    }
    HANDLE m_hProcess = nullptr;
};

bool StartHolder(std::unique_ptr<Probe>& holder, const char* pszArguments = "hold")
{
    HANDLE hReady = CreateEventA(nullptr, TRUE, FALSE, "VelunarsInstanceProbeReady");
    holder = std::make_unique<Probe>(pszArguments);
    bool bReady = holder->m_hProcess && WaitForSingleObject(hReady, 20000) == WAIT_OBJECT_0;
    CloseHandle(hReady);
    return bReady;
}
} // namespace

// One case, so no other case's objects of the same names take part.
TEST(InstanceSignals, OneInstancePerModeWithQuitAndPauseSignals)
{
    {
        std::unique_ptr<Probe> holder;
        ASSERT_TRUE(StartHolder(holder));
        Probe taker("take w");
        EXPECT_EQ(taker.Wait(), 0u);
        EXPECT_EQ(holder->Wait(), 0u) << "the first instance saw its quit event";
    }
    {
        std::unique_ptr<Probe> holder;
        ASSERT_TRUE(StartHolder(holder));
        Probe screensaver("take s");
        EXPECT_EQ(screensaver.Wait(), 0u);
        Probe taker("take w");
        EXPECT_EQ(taker.Wait(), 0u);
        EXPECT_EQ(holder->Wait(), 10u) << "the pause came before the quit";
    }
    {
        // A first instance that ignores the quit is ended by force once the
        // second has waited for it (10 s), and the second starts.
        std::unique_ptr<Probe> holder;
        ASSERT_TRUE(StartHolder(holder, "hold deaf"));
        Probe taker("take w");
        EXPECT_EQ(taker.Wait(), 0u) << "the second instance did not start";
        EXPECT_EQ(holder->Wait(), 9u) << "the first instance was not ended by force";
    }
    EXPECT_FALSE(CInstanceSignals::IsScreensaverRunning());
    {
        CInstanceSignals instance;
        ASSERT_TRUE(instance.Acquire(false));
        EXPECT_TRUE(CInstanceSignals::IsScreensaverRunning());
        EXPECT_FALSE(instance.IsQuitSignalled());
    }
    EXPECT_FALSE(CInstanceSignals::IsScreensaverRunning());
}
