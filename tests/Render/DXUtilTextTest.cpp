#include "Render/DXUtilText.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
// The ANSI bytes of the first characters of a text, as the system converts them.
std::string Ansi(const std::wstring& text)
{
    std::string bytes(text.size() * 4 + 1, '\0');
    bytes.resize(WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0],
                                     static_cast<int>(bytes.size()), nullptr, nullptr));
    return bytes;
}

// Cases that need an ANSI code page with two-byte characters. A run with
// VELUNARS_CODE_PAGE set is started in that code page (LC_ALL under Wine)
// and must have it; other runs have a single-byte page and skip them.
class DXUtilTextMultiByte : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* pszWanted = std::getenv("VELUNARS_CODE_PAGE"))
            ASSERT_EQ(GetACP(), static_cast<UINT>(std::atoi(pszWanted)));
        CPINFO info = {};
        if (!GetCPInfo(CP_ACP, &info) || info.MaxCharSize < 2)
            GTEST_SKIP() << "code page " << GetACP() << " has one byte a character";
    }
};
}

TEST_F(DXUtilTextMultiByte, EveryWriteStaysInsideTheCallersCount)
{
    // Characters of the Japanese and Chinese code pages (two bytes each in
    // both) between single-byte ones.
    const std::wstring text = L"a\u6D77\u5E95b\u9B5A";
    ASSERT_EQ(Ansi(text).size(), 8u) << "two bytes for each of the three";
    struct Case
    {
        int nDestChars;
        size_t nWhole; // characters of the text written
        size_t nBytes; // the buffer the count stands for
    };
    const Case cases[] = {
        // -1: the source's length + 1 bytes, fewer than the text needs.
        {-1, 3, 6},
        {9, 5, 9},
        {20, 5, 20},
        {8, 4, 8},
        // A character that does not fit whole is left out, not cut.
        {3, 1, 3},
        {2, 1, 2},
        {1, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nDestChars);
        char buffer[24];
        memset(buffer, 'x', sizeof(buffer));
        DXUtil::WideToAnsi(buffer, text.c_str(), c.nDestChars);
        const std::string expected = Ansi(text.substr(0, c.nWhole));
        EXPECT_EQ(std::string(buffer), expected);
        for (size_t i = c.nBytes; i < sizeof(buffer); ++i)
            ASSERT_EQ(buffer[i], 'x') << "written at " << i;
    }

    // The other way, -1 counts the source's bytes, as many as the text
    // has characters or more.
    const std::string ansi = Ansi(text);
    wchar_t wide[12];
    wmemset(wide, L'x', 12);
    DXUtil::AnsiToWide(wide, ansi.c_str(), -1);
    EXPECT_EQ(std::wstring(wide), text);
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
