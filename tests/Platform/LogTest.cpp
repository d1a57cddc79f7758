/*
 * Exercises the logging path in which LogPrintf formats a message, stamps every line start with
 * the time of day through AddTimePrefix and hands the text to a CLogFile, which keeps it in
 * memory, may mirror it to a file and applies line and size limits. CLogQuota limits what passes
 * during its scopes and periods, and CExternLog feeds outside text into the same log. Stamps are
 * recognised by their shape, not their time, so most checks count stamps or search for " - message
 * N" text. File tests write into the temp folder and remove their file at the end.
 */
#include "Platform/ExternLog.h"
#include "Platform/LogFile.h"
#include "Platform/LogQuota.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
// Only the time of day is set; the date fields stay zero, since the stamps show hours down to
// milliseconds only.
SYSTEMTIME At(WORD h, WORD m, WORD s, WORD ms)
{
    SYSTEMTIME t = {};
    t.wHour = h;
    t.wMinute = m;
    t.wSecond = s;
    t.wMilliseconds = ms;
    return t;
}

// Count of "hh:mm:ss:mmmm - " prefixes in a text.
size_t CountPrefixes(const std::string& text)
{
    size_t count = 0;
    // A stamp is 16 characters, as in "10:02:03:0045 - ": colons at offsets 2, 5 and 8 and " - "
    // at 13; the loop runs while 16 characters remain, so a stamp at the very end still counts.
    for (size_t i = 0; i + 16 <= text.size(); ++i)
    {
        if (text[i + 2] == ':' && text[i + 5] == ':' && text[i + 8] == ':' && text.compare(i + 13, 3, " - ") == 0)
            ++count;
    }
    return count;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The exact line the size limit writes once after the kept start of the log; the file tests use it
// to find where that start ends.
const char* const kSizeReached = "WARNING! Maximum log size was reached. Only the last messages are kept.\n";

std::string TempPath(const char* name)
{
    char folder[MAX_PATH];
    // GetTempPathA returns the folder with a trailing backslash, so the name is appended directly.
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + name;
}
}

TEST(TimePrefix, MarksEveryLine)
{
    struct Case
    {
        const char* text;
        bool lineStart;
        const char* expected;
        bool endsLine;
    };
    // lineStart says whether the text before ended its line, and the return value says whether
    // this text ends on a newline, ready to be passed as the next lineStart. For example "a\n\nb"
    // after an open line: "a" gets no stamp, the empty line and "b" get one each, and the result
    // leaves its line open. Empty text at a line start still gets a stamp.
    const Case cases[] = {
        {"A\nB\n", true, "10:02:03:0045 - A\n10:02:03:0045 - B\n", true},
        {"A\nB\n", false, "A\n10:02:03:0045 - B\n", true},
        {"open", true, "10:02:03:0045 - open", false},
        {"", true, "10:02:03:0045 - ", false},
        {"\n", true, "10:02:03:0045 - \n", true},
        {"", false, "", false},
        {"a\n\nb", false, "a\n10:02:03:0045 - \n10:02:03:0045 - b", false},
    };
    for (const Case& c : cases)
    {
        std::string result;
        bool endsLine = AddTimePrefix(c.text, c.lineStart, At(10, 2, 3, 45), result);
        EXPECT_EQ(result, c.expected) << "text: " << c.text;
        EXPECT_EQ(endsLine, c.endsLine) << "text: " << c.text;
    }
}

TEST(LogPrintf, OpenLineContinuesWithoutPrefix)
{
    CLogFile log;
    // The first message leaves its line open, so the second continues it without a stamp; three
    // messages give only two stamps.
    LogPrintf(&log, "Loading %s... ", "scene");
    LogPrintf(&log, "done (%d objects)\n", 12);
    LogPrintf(&log, "next\n");
    std::string text = log.GetContents();
    EXPECT_EQ(CountPrefixes(text), 2u);
    EXPECT_NE(text.find("Loading scene... done (12 objects)\n"), std::string::npos);
}

TEST(LogPrintf, DirectWriteKeepsLineStateOfLastMessage)
{
    CLogFile log;
    LogPrintf(&log, "first\n");
    // Write adds no stamp and does not change the open-line state: "first\n" ended its line, so
    // "second" still gets a stamp and the count stays at two.
    log.Write("raw text\n");
    LogPrintf(&log, "second\n");
    std::string text = log.GetContents();
    EXPECT_NE(text.find("first\nraw text\n"), std::string::npos);
    EXPECT_EQ(CountPrefixes(text), 2u);
}

TEST(LogPrintf, LongMessageIsCutNotOverflowed)
{
    CLogFile log;
    std::string big(40000, 'x');
    // Each argument is 40000 characters, so the message is cut to LOG_MAX_MESSAGE characters
    // before the first newline is reached, and the log holds one 16-character stamp plus that text
    // with no newline at all.
    LogPrintf(&log, "%s\n%s", big.c_str(), big.c_str());
    std::string text = log.GetContents();
    EXPECT_EQ(text.size(), 16 + LOG_MAX_MESSAGE);
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(LogFile, LimitSuspendsAndReplaysLastTen)
{
    CLogFile log;
    // With three lines allowed, messages 1 to 3 are written, then the suspension warning, and
    // message 4 onwards is held back.
    log.SetMaxLines(3);
    for (int i = 1; i <= 20; ++i)
        LogPrintf(&log, "message %d\n", i);
    std::string text = log.GetContents();
    EXPECT_NE(text.find("message 3\nWARNING! Maximum lines count was reached. Logging was suspended.\n"),
              std::string::npos);
    EXPECT_EQ(text.find("message 4\n"), std::string::npos);

    // Another limit keeps the ring; only lifting the limit replays it.
    log.SetMaxLines(5);
    log.SetMaxLines(0);
    EXPECT_EQ(log.GetContents(), text);
    log.SetMaxLines(-1);
    text = log.GetContents();
    EXPECT_EQ(text.find("message 10\n"), std::string::npos);
    for (int i = 11; i <= 20; ++i)
        EXPECT_NE(text.find(" - message " + std::to_string(i) + "\n"), std::string::npos) << i;
}

TEST(LogFile, WritesAndFlushesUntilClosed)
{
    std::string path = TempPath("velunars-log-test.log");
    CLogFile log;
    ASSERT_TRUE(log.Open(path.c_str()));
    EXPECT_EQ(log.GetFileName(), path);
    LogPrintf(&log, "to file\n");
    // The message is in the file while it is still open, so each message reaches the file before
    // Close; after Close messages still go to memory but no longer to the file.
    EXPECT_NE(ReadFile(path).find(" - to file\n"), std::string::npos);

    log.Close();
    LogPrintf(&log, "memory only\n");
    EXPECT_EQ(ReadFile(path).find("memory only"), std::string::npos);
    EXPECT_NE(log.GetContents().find("memory only"), std::string::npos);
    remove(path.c_str());
}

TEST(LogFile, OpenFailureKeepsMemoryLog)
{
    CLogFile log;
    // A path in a folder that does not exist fails to open; the file name stays empty and logging
    // goes on in memory alone.
    EXPECT_FALSE(log.Open("Z:\\no\\such\\folder\\x.log"));
    EXPECT_EQ(log.GetFileName(), "");
    LogPrintf(&log, "still here\n");
    EXPECT_NE(log.GetContents().find("still here"), std::string::npos);
}

// A log that is written without end (a script failing every frame for
// hours) keeps the start of the run and its last messages, in the file and
// in memory alike: here the first 4 KB and then the last 1 KB.
TEST(LogFile, KeepsTheStartAndTheLastMessagesOfALogWrittenWithoutEnd)
{
    const std::string path = TempPath("velunars-log-size-test.log");
    CLogFile log(4096, 1024);
    ASSERT_TRUE(log.Open(path.c_str()));
    for (int i = 1; i <= 100000; ++i)
        LogPrintf(&log, "message %d\n", i);
    // Read while open, as after a kill: the start, and the latest messages
    // up to the last one.
    const std::string running = ReadFile(path);
    // The bound allows the 4096-byte start, the warning line and up to two 1024-byte tails, so the
    // file tail may grow to twice the kept tail before it is cut back.
    EXPECT_LE(running.size(), 4096u + strlen(kSizeReached) + 2 * 1024u);
    EXPECT_NE(running.find(" - message 1\n"), std::string::npos);
    EXPECT_NE(running.find(kSizeReached), std::string::npos);
    EXPECT_NE(running.find(" messages were left out of the log.\n"), std::string::npos);
    const std::string last = " - message 100000\n";
    // rfind landing at size minus its length means the latest message is the file's final text,
    // with nothing after it.
    EXPECT_EQ(running.rfind(last), running.size() - last.size());
    // Memory keeps at most the start and one tail, with 200 bytes of slack for the notice lines.
    EXPECT_LE(log.GetContents().size(), 4096u + 1024u + 200u);

    // Lifting the limit (the crash handler, the clean-up) and closing write
    // out what was kept last, after a count of what was left out.
    log.SetMaxLines(-1);
    const std::string lifted = ReadFile(path);
    EXPECT_NE(lifted.find(" - message 100000\n"), std::string::npos);
    EXPECT_NE(lifted.find(" messages were left out of the log.\n"), std::string::npos);
    LogPrintf(&log, "closing\n");
    log.Close();
    const std::string text = ReadFile(path);
    EXPECT_LE(text.size(), 4096u + 2 * 1024u + 300u);
    // After closing, the last two messages stand in order before the closing line, while message
    // 50000 from the middle of the run was dropped.
    EXPECT_LT(text.find(" - message 99999\n"), text.find(" - message 100000\n"));
    EXPECT_LT(text.find(" - message 100000\n"), text.find(" - closing\n"));
    EXPECT_EQ(text.find(" - message 50000\n"), std::string::npos);
    // Once closed, the file and the memory copy hold the same text.
    EXPECT_EQ(log.GetContents(), text);
    remove(path.c_str());
}

// Past the first part, the file read at any moment (a killed or hung
// program) holds its first part whole, then the messages that memory keeps
// and maybe a few before them, in order up to the last one, after a count
// of exactly those left out: through many times that its tail is cut back.
TEST(LogFile, FileHoldsTheLatestMessagesInOrderAtEveryMoment)
{
    const std::string path = TempPath("velunars-log-tail-test.log");
    CLogFile log(4096, 1024);
    ASSERT_TRUE(log.Open(path.c_str()));
    std::string head;
    int nHeadLast = 0;
    int nCuts = 0;
    int nFirstBefore = 0;
    for (int i = 1; i <= 3000; ++i)
    {
        LogPrintf(&log, "message %d\n", i);
        const std::string file = ReadFile(path);
        // head stays empty until the size warning first shows up in the file; from then on it is
        // the kept start plus the warning, and nHeadLast is taken as i - 1, the message before the
        // one that brought the warning.
        if (head.empty())
        {
            const size_t end = file.find(kSizeReached);
            if (end == std::string::npos)
                continue;
            head = file.substr(0, end + strlen(kSizeReached));
            nHeadLast = i - 1;
        }
        SCOPED_TRACE("after message " + std::to_string(i));
        // The start must stay byte for byte the same at every later moment.
        ASSERT_EQ(file.compare(0, head.size(), head), 0);
        std::istringstream tail(file.substr(head.size()));
        std::string line;
        unsigned long long nLeftOut = 0;
        std::vector<int> numbers;
        while (std::getline(tail, line))
        {
            // Only a line before any message can be the left-out count, and sscanf reads its
            // number.
            if (numbers.empty() && sscanf(line.c_str(), "WARNING! %llu messages were left out", &nLeftOut) == 1)
                continue;
            const size_t at = line.find(" - message ");
            ASSERT_NE(at, std::string::npos) << line;
            numbers.push_back(atoi(line.c_str() + at + 11));
        }
        ASSERT_FALSE(numbers.empty());
        // The tail's first message follows directly after what the start and the count cover: a
        // start ending at message 300 with 50 left out means the tail begins at 351.
        ASSERT_EQ(static_cast<unsigned long long>(numbers.front()), nHeadLast + 1 + nLeftOut);
        for (size_t n = 1; n < numbers.size(); ++n)
            ASSERT_EQ(numbers[n], numbers[n - 1] + 1);
        ASSERT_EQ(numbers.back(), i);
        // Past the start, the file never holds more than two 1024-byte tails.
        ASSERT_LE(file.size() - head.size(), 2 * 1024u);

        const std::string kept = log.GetContents().substr(head.size());
        const size_t first = kept.find(" - message ");
        ASSERT_NE(first, std::string::npos);
        // The file may hold messages older than those memory keeps, but never starts later than
        // memory does.
        ASSERT_LE(numbers.front(), atoi(kept.c_str() + first + 11)) << "all that memory keeps";
        // Each change of the tail's first number is one cut back of the file tail; ten or more are
        // required by the end.
        nCuts += numbers.front() != nFirstBefore;
        nFirstBefore = numbers.front();
    }
    EXPECT_GT(nHeadLast, 0);
    EXPECT_GE(nCuts, 10) << "the tail was cut back many times";
    log.Close();
    EXPECT_EQ(ReadFile(path), log.GetContents());
    remove(path.c_str());
}

TEST(LogFile, ConcurrentWritersKeepMessagesWhole)
{
    CLogFile log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // The four threads share the log with no lock of their own, so each of the 800 lines
        // carrying exactly one stamp and one whole message shows that messages from different
        // threads never mix inside a line.
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i)
                LogPrintf(&log, "thread %d message %d\n", t, i);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::istringstream lines(log.GetContents());
    std::string line;
    int count = 0;
    while (std::getline(lines, line))
    {
        ++count;
        ASSERT_EQ(CountPrefixes(line), 1u) << line;
        ASSERT_NE(line.find(" - thread "), std::string::npos) << line;
    }
    EXPECT_EQ(count, 800);
}

// Inside its scope, on the thread that entered it, a quota keeps the first
// messages cut to its length, then one notice; the next outermost scope
// counts anew, and nothing outside the scope or on other threads is touched.
TEST(LogQuota, KeepsTheFirstMessagesOfAScopeCutAndOneNotice)
{
    CLogFile log;
    const std::string name(2000, 'x');
    {
        // Three messages are kept per count, then the notice once; each kept message comes out as
        // 40 characters, for example the 21-character opening and 18 of the x's followed by the
        // newline.
        CLogQuota quota(&log, 3, 40, "more left out\n");
        for (int scope = 0; scope < 2; ++scope)
        {
            // Only the outer scope starts a new count and the nested inner scopes share it, so its
            // 2000 messages give three kept lines and one notice.
            const CLogQuota::CScope outer(quota);
            for (int i = 0; i < 2; ++i)
            {
                const CLogQuota::CScope inner(quota);
                for (int n = 0; n < 1000; ++n)
                    LogPrintf(&log, "no object with name \"%s\" (%d)\n", name.c_str(), n);
            }
            // A message from another thread passes whole even while this thread's scope is open.
            std::thread([&log, &name] { LogPrintf(&log, "sound %s\n", name.c_str()); }).join();
        }
        LogPrintf(&log, "after %s\n", name.c_str());
    }
    // Both "after" outside any scope and "detached" after the quota is gone come out whole.
    LogPrintf(&log, "detached %s\n", name.c_str());

    std::istringstream text(log.GetContents());
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line.substr(16));
    const std::string kept = "no object with name \"" + std::string(18, 'x');
    const std::vector<std::string> expected = {kept,
                                               kept,
                                               kept,
                                               "more left out",
                                               "sound " + name,
                                               kept,
                                               kept,
                                               kept,
                                               "more left out",
                                               "sound " + name,
                                               "after " + name,
                                               "detached " + name};
    EXPECT_EQ(lines, expected);
}

// A period holds one count for every scope inside it; what is logged
// between its scopes is free, and the next period counts anew.
TEST(LogQuota, APeriodHoldsOneCountForItsScopes)
{
    CLogFile log;
    CLogQuota quota(&log, 3, 40, "more left out\n");
    for (int period = 0; period < 2; ++period)
    {
        // Between BeginPeriod and EndPeriod all scopes draw on one count of three: the first scope
        // keeps both fish lines, the second keeps one and then the notice, and the third keeps
        // nothing and prints no second notice, while runner lines outside the scopes always pass.
        quota.BeginPeriod();
        for (int scope = 0; scope < 3; ++scope)
        {
            {
                const CLogQuota::CScope counted(quota);
                for (int n = 0; n < 2; ++n)
                    LogPrintf(&log, "fish %d\n", n);
            }
            LogPrintf(&log, "runner %d\n", scope);
        }
        quota.EndPeriod();
    }

    std::istringstream text(log.GetContents());
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line.substr(16));
    const std::vector<std::string> period = {"fish 0",        "fish 1",   "runner 0", "fish 0",
                                             "more left out", "runner 1", "runner 2"};
    std::vector<std::string> expected = period;
    expected.insert(expected.end(), period.begin(), period.end());
    EXPECT_EQ(lines, expected);
}

TEST(ExternLog, OutsideTextIsNotAFormat)
{
    CLogFile target;
    CExternLog extern_(&target);
    // The text is taken as it stands, so "%", "%s" and "%n" appear literally in the stamped line
    // instead of being read as a format.
    extern_.Print(1, 2, 3, "100% done %s %n\n");
    EXPECT_NE(target.GetContents().find(" - 100% done %s %n\n"), std::string::npos);
}

TEST(FormatToRotatingBuffer, TenBuffersInTurn)
{
    // The first call's pointer keeps its text through the next nine calls, and the eleventh call
    // reuses that buffer, so it then reads "eleven".
    const char* first = FormatToRotatingBuffer("%d", 1);
    for (int i = 2; i <= 10; ++i)
        FormatToRotatingBuffer("%d", i);
    EXPECT_STREQ(first, "1");
    FormatToRotatingBuffer("%s", "eleven");
    EXPECT_STREQ(first, "eleven");
}
