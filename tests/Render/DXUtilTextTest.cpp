#include "Render/DXUtilText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(DXUtilText, CopiesAreCutToTheBufferAndTerminated)
{
    struct Case
    {
        const char* source;
        int nDestChars;
        const char* expected; // null: nothing written
    };
    const Case cases[] = {
        {"shallow", 16, "shallow"},
        {"shallow", 5, "shal"},
        {"shallow", 1, ""},
        {"shallow", -1, "shallow"},
        {"", 4, ""},
        {"shallow", 0, nullptr},
        {"shallow", -2, nullptr},
    };
    for (const Case& c : cases)
    {
        char ansi[20];
        wchar_t wide[20];
        char narrowed[20];
        memset(ansi, 'x', sizeof(ansi));
        wmemset(wide, L'x', 20);
        memset(narrowed, 'x', sizeof(narrowed));
        const std::wstring wideSource(c.source, c.source + strlen(c.source));

        DXUtil::CopyAnsi(ansi, c.source, c.nDestChars);
        DXUtil::AnsiToWide(wide, c.source, c.nDestChars);
        DXUtil::WideToAnsi(narrowed, wideSource.c_str(), c.nDestChars);
        if (!c.expected)
        {
            EXPECT_EQ(ansi[0], 'x') << c.nDestChars;
            EXPECT_EQ(wide[0], L'x') << c.nDestChars;
            EXPECT_EQ(narrowed[0], 'x') << c.nDestChars;
            continue;
        }
        const size_t nLength = strlen(c.expected);
        EXPECT_STREQ(ansi, c.expected) << c.source << " " << c.nDestChars;
        EXPECT_EQ(std::wstring(wide), std::wstring(c.expected, c.expected + nLength)) << c.nDestChars;
        EXPECT_STREQ(narrowed, c.expected) << c.nDestChars;
        // Nothing beyond the terminator is touched.
        EXPECT_EQ(ansi[nLength + 1], 'x');
        EXPECT_EQ(wide[nLength + 1], L'x');
        EXPECT_EQ(narrowed[nLength + 1], 'x');
    }
}

TEST(DXUtilText, NullPointersWriteNothing)
{
    char ansi[4] = "abc";
    wchar_t wide[4] = L"abc";
    DXUtil::CopyAnsi(ansi, nullptr, 4);
    DXUtil::AnsiToWide(wide, nullptr, 4);
    DXUtil::WideToAnsi(ansi, nullptr, 4);
    DXUtil::CopyAnsi(nullptr, "x", 4);
    DXUtil::AnsiToWide(nullptr, "x", 4);
    DXUtil::WideToAnsi(nullptr, L"x", 4);
    EXPECT_STREQ(ansi, "abc");
    EXPECT_EQ(std::wstring(wide), L"abc");
}

namespace
{
// What reaches the debugger: OutputDebugString raises DBG_PRINTEXCEPTION_C
// with the text, which a vectored handler sees first.
std::string g_DebugText;

LONG CALLBACK CatchDebugText(EXCEPTION_POINTERS* pInfo)
{
    const EXCEPTION_RECORD& record = *pInfo->ExceptionRecord;
    if (record.ExceptionCode != DBG_PRINTEXCEPTION_C || record.NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    g_DebugText += reinterpret_cast<const char*>(record.ExceptionInformation[1]);
    return EXCEPTION_CONTINUE_EXECUTION;
}
}

TEST(DXUtilText, DebugOutNamesThePlaceAndAFailure)
{
    PVOID hHandler = AddVectoredExceptionHandler(1, CatchDebugText);
    ASSERT_NE(hHandler, nullptr);
    struct Case
    {
        HRESULT hr;
        const char* expected;
    };
    const Case cases[] = {
        {S_OK, "Ocean.cpp(42): spectrum ready\n"},
        {S_FALSE, "Ocean.cpp(42): spectrum ready\n"},
        {E_OUTOFMEMORY, "Ocean.cpp(42): spectrum ready(hr=8007000e)\n\n"},
    };
    for (const Case& c : cases)
    {
        g_DebugText.clear();
        EXPECT_EQ(DXUtil::DebugOut("Ocean.cpp", 42, c.hr, "spectrum ready"), c.hr);
        EXPECT_EQ(g_DebugText, c.expected);
    }
    RemoveVectoredExceptionHandler(hHandler);
}

TEST(DXUtilText, TimeStampCounts)
{
    const uint64_t nFirst = DXUtil::ReadTimeStamp();
    Sleep(2);
    EXPECT_GT(DXUtil::ReadTimeStamp(), nFirst);
}
