/*
 * Drives FormatExceptionInfo with a hand-built access-violation record and a real captured
 * register context whose stack pointer is moved to chosen addresses on and off the current
 * thread's stack. Each case installs a counting crash callback, captures the log, and checks the
 * address and code lines, the number and values of dumped stack words, and the register lines.
 */
#include "Telemetry/CrashHandler.h"

#include "Platform/FormatString.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
int g_nCrashCallbacks = 0;

void CountCrashCallback()
{
    ++g_nCrashCallbacks;
}

// The words of the logged "Stack:" block, as text.
std::vector<std::string> StackWords(const std::vector<std::string>& lines)
{
    std::vector<std::string> words;
    auto line = std::find(lines.begin(), lines.end(), "Stack:");
    for (++line; line != lines.end() && !line->empty(); ++line)
    {
        // Each word is 18 characters, "0x" and 16 hex digits, plus one separator, hence the stride
        // of 19.
        for (size_t at = 0; at + 18 <= line->size(); at += 19)
            words.push_back(line->substr(at, 18));
    }
    return words;
}
}

TEST(CrashHandler, ExceptionTextReadsOnlyTheCrashedThreadsStack)
{
    CONTEXT context;
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.ExceptionAddress = reinterpret_cast<void*>(0x7FF612345678);
    EXCEPTION_POINTERS pointers = {&record, &context};
    using StackLimitsFn = VOID(WINAPI*)(PULONG_PTR, PULONG_PTR);
    // Looked up by name, so the test stops at the assertion where kernel32 does not export it;
    // nBase is the stack's top, nLow its reserved bottom.
    auto getLimits = reinterpret_cast<StackLimitsFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetCurrentThreadStackLimits")));
    ASSERT_NE(getLimits, nullptr);
    ULONG_PTR nLow = 0, nBase = 0;
    getLimits(&nLow, &nBase);
    const DWORD64 nOwnRsp = context.Rsp;

    struct Case
    {
        const char* name;
        DWORD64 nRsp;
        size_t nWords;
        // The words there stay as they are while the test runs.
        bool bSteady;
    };
    // The dump runs from Rsp up to the base, at most 400 words: base minus 24 gives 3, and Rsp
    // outside the committed stack gives none. The test's own calls keep rewriting the words at its
    // real Rsp, so only their count is checked.
    const Case cases[] = {
        {"where it was", nOwnRsp, std::min<size_t>(400, (nBase - nOwnRsp) / 8), false},
        {"three words below the top", nBase - 24, 3, true},
        {"at the top", nBase, 0, true},
        {"not on this stack", 0x10, 0, true},
        // The stack's reserved bottom, not yet committed: reading it would fault.
        {"below the committed stack", nLow + 64, 0, true},
        {"far beyond", ~0ull - 4, 0, true},
    };
    g_pfnCrashCallback = CountCrashCallback;
    for (const Case& c : cases)
    {
        context.Rsp = c.nRsp;
        g_nCrashCallbacks = 0;
        // A message limit must not cut the report short.
        g_MainLog.SetMaxLines(2);
        LogCapture log;
        // It returns 1 and calls the callback once even when no stack could be read.
        EXPECT_EQ(FormatExceptionInfo(&pointers), 1) << c.name;
        EXPECT_EQ(g_nCrashCallbacks, 1) << c.name;
        const std::vector<std::string> lines = log.Lines();
        ASSERT_GE(lines.size(), 4u) << c.name;
        EXPECT_EQ(lines[0], "Exception Address: <0x7ff612345678>") << c.name;
        EXPECT_EQ(lines[1], "Exception Code: c0000005") << c.name;
        const std::vector<std::string> words = StackWords(lines);
        EXPECT_EQ(words.size(), c.nWords) << c.name;
        for (size_t i = 0; c.bSteady && i < words.size(); ++i)
        {
            // Each expected word is read straight from memory at Rsp plus 8 per word.
            EXPECT_EQ(words[i], FormatString("0x%016llx", *reinterpret_cast<const unsigned long long*>(c.nRsp + 8 * i)))
                << c.name << " word " << i;
        }
        // Registers come from the captured context, except RSP, which shows the case's value.
        EXPECT_TRUE(log.Contains(FormatString("RIP: 0x%llx\tRSP: 0x%llx\n", context.Rip, c.nRsp))) << c.name;
        EXPECT_TRUE(log.Contains(FormatString("R12: 0x%llx\t", context.R12))) << c.name;
        EXPECT_TRUE(log.Contains(
            FormatString("SegCS: 0x%x\tSegDS: 0x%x\tFlags: 0x%lx\n", context.SegCs, context.SegDs, context.EFlags)))
            << c.name;
    }
    // Cleared so later tests do not call this file's counter.
    g_pfnCrashCallback = nullptr;
}
