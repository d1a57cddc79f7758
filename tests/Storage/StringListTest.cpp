/*
 * Tests StringList's playlist parsing and loading, its loading of a strings file through the main
 * storage, and its editing, joining and saving. A playlist entry is kept only when the file it
 * names exists, so the fixture lays out real files: two under a list folder and one in another
 * folder, named by its absolute path. The entries checked here come back as full paths, with the
 * list folder joined to each relative name.
 */
#include "Storage/DiskStorage.h"
#include "Storage/MainStorage.h"
#include "TestSupport/TempFolder.h"
#include "Platform/LogFile.h"
#include "Storage/StringList.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace
{
std::vector<std::string> Entries(const StringList& list)
{
    std::vector<std::string> entries;
    for (int i = 0; i < list.Count(); ++i)
        entries.push_back(list.GetString(i));
    return entries;
}

// A list folder holding two tracks, and a track elsewhere that is named by
// its absolute path.
class PlaylistFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Lists.Write("a.mp3", "a");
        m_Lists.MakeFolder("sub");
        m_Lists.Write("sub\\b.ogg", "b");
        m_Elsewhere.Write("c.wav", "c");
        // Ends in a backslash, so a relative entry appends straight onto it, as in the expected
        // paths below.
        m_strFolder = m_Lists.Path() + "\\";
        m_strAbsolute = m_Elsewhere.PathOf("c.wav");
    }

    CTempFolder m_Lists;
    CTempFolder m_Elsewhere;
    std::string m_strFolder;
    std::string m_strAbsolute;
};
}

TEST_F(PlaylistFiles, ParseKeepsExistingEntriesOnly)
{
    struct Case
    {
        const char* name;
        std::string folder;
        std::string text;
        std::vector<std::string> expected;
    };
    const std::string a = m_strFolder + "a.mp3";
    const std::string b = m_strFolder + "sub\\b.ogg";
    // Lines starting with # are skipped whatever follows; relative names join the folder and
    // absolute ones stand as written; with no folder, a.mp3 is not found and is dropped.
    const Case cases[] = {
        {"relative and absolute", m_strFolder, "a.mp3\n" + m_strAbsolute + "\nsub\\b.ogg\n", {a, m_strAbsolute, b}},
        {"comments", m_strFolder, "#EXTM3U\n#EXTINF:12,Title\n# a.mp3\n#a.mp3\na.mp3", {a}},
        {"runs of line ends", m_strFolder, "\n\n\na.mp3\n\n\nsub\\b.ogg\n\n", {a, b}},
        {"missing files dropped", m_strFolder, "gone.mp3\na.mp3\nsub\\gone.ogg", {a}},
        {"no folder: taken as written", "", m_strAbsolute + "\na.mp3", {m_strAbsolute}},
        {"duplicates stay", m_strFolder, "a.mp3\na.mp3", {a, a}},
        {"nothing usable", m_strFolder, "#only\ngone.mp3\n", {}},
    };
    for (const Case& c : cases)
    {
        StringList list;
        // The result is true when the list ends non-empty, as the next test shows with an entry
        // added beforehand.
        EXPECT_EQ(list.ParsePlaylist(c.folder, c.text), !c.expected.empty()) << c.name;
        EXPECT_EQ(Entries(list), c.expected) << c.name;
    }
}

TEST_F(PlaylistFiles, ParseCountsEntriesFromBefore)
{
    StringList list;
    list.Add("kept");
    // Nothing is added, yet the result is true because kept was already there.
    EXPECT_TRUE(list.ParsePlaylist(m_strFolder, "gone.mp3"));
    EXPECT_EQ(Entries(list), std::vector<std::string>{"kept"});
}

TEST_F(PlaylistFiles, LoadsListFile)
{
    struct Case
    {
        const char* name;
        std::string content;
        std::vector<std::string> expected;
    };
    const std::string a = m_strFolder + "a.mp3";
    const std::string b = m_strFolder + "sub\\b.ogg";
    // CR LF endings and a last line without an ending both work. A 2022-character line is still
    // read, but a 3000-character line ends the list there, so only what came before it is kept.
    const Case cases[] = {
        {"extended list, CR LF", "#EXTM3U\r\n#EXTINF:3,A\r\na.mp3\r\n" + m_strAbsolute + "\r\n", {a, m_strAbsolute}},
        {"last line without end", "a.mp3\nsub\\b.ogg", {a, b}},
        {"longest line is read", std::string(2022, '#') + "\na.mp3\n", {a}},
        {"too long a line ends the list", "a.mp3\n" + std::string(3000, 'x') + "\nsub\\b.ogg\n", {a}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases)
    {
        m_Lists.Write("list.m3u", c.content);
        StringList list;
        // Relative entries resolve against the list file's own folder.
        EXPECT_EQ(list.LoadPlaylist(m_strFolder + "list.m3u"), !c.expected.empty()) << c.name;
        EXPECT_EQ(Entries(list), c.expected) << c.name;
    }

    StringList list;
    EXPECT_FALSE(list.LoadPlaylist(m_strFolder + "missing.m3u"));
    EXPECT_EQ(list.Count(), 0);
}

TEST(StringList, LoadsStringsFileThroughStorage)
{
    struct Case
    {
        const char* content;
        std::vector<std::string> expected;
    };
    // CR and LF each end a line, so CR LF yields an empty string between them, and a final line
    // end yields a trailing empty string. Content that is not empty replaces what the list held.
    const Case cases[] = {
        {"a\r\nb", {"a", "", "b"}},
        {"x\ry\n", {"x", "y", ""}},
        {"one", {"one"}},
        {"\n", {"", ""}},
    };
    CTempFolder folder;
    Storage::CDiskStorage disk;
    disk.SetRoot(folder.Path());
    // The file is read through the main storage, so the folder is added to it and must be removed
    // before disk goes out of scope.
    GetMainStorage()->AddStorage(&disk, false);
    for (const Case& c : cases)
    {
        folder.Write("strings.txt", c.content);
        StringList list;
        list.Add("replaced");
        StringList::LoadStringsFile("strings.txt", list);
        EXPECT_EQ(Entries(list), c.expected) << c.content;
    }

    // An empty or missing file leaves the list as it was.
    folder.Write("empty.txt", "");
    for (const char* name : {"empty.txt", "missing.txt"})
    {
        StringList list;
        list.Add("kept");
        StringList::LoadStringsFile(name, list);
        EXPECT_EQ(Entries(list), std::vector<std::string>{"kept"}) << name;
        // Both cases log the same open failure, so an empty file counts as one that failed to
        // open.
        EXPECT_NE(g_MainLog.GetContents().find(std::string("Error: Failed to open strings file name \"") + name +
                                               "\".\n"),
                  std::string::npos);
    }
    GetMainStorage()->RemoveStorage(&disk);
}

TEST(StringList, EditsJoinsAndSaves)
{
    StringList list;
    for (const char* text : {"a", "b", "c"})
        list.Add(text);
    // Removing index 1 drops b; indexes 2 and -1 are then out of range and change nothing.
    list.RemoveAt(1);
    list.RemoveAt(2);
    list.RemoveAt(-1);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(list.GetString(2), "");
    EXPECT_EQ(list.GetString(-1), "");

    std::string joined = "before\n";
    // Appends each entry and a line end to the existing text; an empty list appends nothing.
    list.JoinLines(joined);
    EXPECT_EQ(joined, "before\na\nc\n");
    std::string none;
    StringList().JoinLines(none);
    EXPECT_EQ(none, "");

    CTempFolder folder;
    // Each entry is written followed by a line end.
    list.SaveToFile(folder.PathOf("saved.txt"));
    std::ifstream in(folder.PathOf("saved.txt"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "a\nc\n");
}
