#include "Platform/ProcessMemory.h"
#include "TestSupport/ProgramBeside.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace
{
constexpr double kMB = 1024.0 * 1024.0;

// MemoryProbe.exe beside the test program, stopped between its start and the
// memory it takes, so that the walk can be read before and after.
class CMemoryProbe
{
public:
    explicit CMemoryProbe(const std::string& kinds)
    {
        static int s_nProbe = 0;
        m_strPrefix =
            "VelunarsMemoryProbe-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++s_nProbe) + "-";
        m_hReady = CreateEventA(nullptr, TRUE, FALSE, (m_strPrefix + "ready").c_str());
        m_hGo = CreateEventA(nullptr, TRUE, FALSE, (m_strPrefix + "go").c_str());
        m_hDone = CreateEventA(nullptr, TRUE, FALSE, (m_strPrefix + "done").c_str());
        m_hProcess = StartProgramBeside("MemoryProbe.exe", m_strPrefix + " " + kinds);
    }
    ~CMemoryProbe()
    {
        if (m_hProcess)
        {
            TerminateProcess(m_hProcess, 0);
            WaitForSingleObject(m_hProcess, 10000);
            CloseHandle(m_hProcess);
        }
        for (HANDLE h : {m_hReady, m_hGo, m_hDone})
            CloseHandle(h);
    }
    HANDLE Process() const { return m_hProcess; }
    // Whether the probe reached the event before it ended.
    bool WaitFor(HANDLE hEvent) const
    {
        HANDLE handles[] = {hEvent, m_hProcess};
        return WaitForMultipleObjects(2, handles, FALSE, 60000) == WAIT_OBJECT_0;
    }
    bool WaitReady() const { return m_hProcess && WaitFor(m_hReady); }
    bool TakeMemory() const { return SetEvent(m_hGo) && WaitFor(m_hDone); }

private:
    std::string m_strPrefix;
    HANDLE m_hReady = nullptr;
    HANDLE m_hGo = nullptr;
    HANDLE m_hDone = nullptr;
    HANDLE m_hProcess = nullptr;
};
} // namespace

// The calibration of the walk: what a process takes shows in the figure of
// its kind, to within 2 MB, and reserved memory shows nowhere.
TEST(MeasureProcessMemory, CountsWhatAnotherProcessCommitsByKind)
{
    struct Case
    {
        const char* szKinds;
        double fPrivateMB;
        double fMappedMB;
    };
    const Case cases[] = {
        {"commit heap", 128, 0},
        {"reserve", 0, 0},
        {"mapping", 0, 32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.szKinds);
        CMemoryProbe probe(c.szKinds);
        ASSERT_TRUE(probe.WaitReady());
        TProcessMemory before;
        ASSERT_TRUE(MeasureProcessMemory(probe.Process(), before));
        ASSERT_TRUE(probe.TakeMemory());
        TProcessMemory after;
        ASSERT_TRUE(MeasureProcessMemory(probe.Process(), after));
        EXPECT_NEAR((after.nPrivate - static_cast<double>(before.nPrivate)) / kMB, c.fPrivateMB, 2.0);
        EXPECT_NEAR((after.nMapped - static_cast<double>(before.nMapped)) / kMB, c.fMappedMB, 2.0);
        EXPECT_NEAR((after.nImage - static_cast<double>(before.nImage)) / kMB, 0.0, 2.0);
        EXPECT_GT(after.nImage, 0u) << "the probe's own program is an image";
    }
}

TEST(MeasureProcessMemory, RefusesAProcessItCannotRead)
{
    TProcessMemory memory;
    memory.nPrivate = 7;
    EXPECT_FALSE(MeasureProcessMemory(nullptr, memory));
    EXPECT_EQ(memory.nPrivate, 7u);
}
