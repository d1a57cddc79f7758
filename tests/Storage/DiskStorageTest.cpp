/*
 * Checks the folder-backed storage against a temporary folder that the fixture fills before it
 * points the storage's root at it. Names are opened relative to that root, and the files are read,
 * sought and mapped through GetData. Find and GetTime are checked against the entries on disk.
 * Each file the fixture opens is owned by m_Files and deleted when the fixture ends, and member
 * order makes that happen before the storage and the folder go.
 */
#include "Storage/DiskStorage.h"

#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using Storage::CDiskStorage;
using Storage::IStorageFile;

namespace
{
// 256 bytes: byte i holds i.
std::string Counting()
{
    // Byte i holds i, so after Seek(100) the next byte read is 100.
    std::string bytes(256, '\0');
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<char>(i);
    return bytes;
}

class DiskStorageTest : public testing::Test
{
protected:
    DiskStorageTest()
    {
        m_Folder.Write("Counting.bin", Counting());
        m_Folder.Write("Sand.dds", "sand");
        m_Folder.Write("Rock.DDS", "rock");
        m_Folder.MakeFolder("Sub");
        m_Folder.Write("Sub\\Deep.txt", "deep");
        m_Storage.SetRoot(m_Folder.Path());
    }

    // Every result is kept in m_Files, null ones too, so tests never close or delete a file
    // themselves.
    IStorageFile* Open(const char* name)
    {
        m_Files.emplace_back(m_Storage.Open(name));
        return m_Files.back().get();
    }

    CTempFolder m_Folder;
    CDiskStorage m_Storage;
    // Declared last, so destroyed first: the files are deleted while the storage and the folder
    // still exist.
    std::vector<std::unique_ptr<IStorageFile>> m_Files;
};
}

TEST(DiskStorageRoot, EndsWithOneBackslash)
{
    struct Case
    {
        const char* path;
        const char* root;
    };
    // An empty path gets no backslash, so an empty root stays empty.
    const Case cases[] = {
        {"Tangents", "Tangents\\"},
        {"Tangents\\", "Tangents\\"},
        {"C:\\Scenes\\Ocean.textures", "C:\\Scenes\\Ocean.textures\\"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        CDiskStorage storage;
        storage.SetRoot(c.path);
        EXPECT_EQ(storage.GetRoot(), c.root) << c.path;
    }
}

TEST_F(DiskStorageTest, OpensFilesBelowTheRootOnly)
{
    struct Case
    {
        const char* name;
        const char* bytes;  // null: not found
    };
    // sand.DDS opens Sand.dds, so lookup ignores case; Deep.txt lies only in Sub, so a bare name
    // is not searched for below the root.
    const Case cases[] = {
        {"Sand.dds", "sand"}, {"sand.DDS", "sand"}, {"Sub\\Deep.txt", "deep"}, {"Deep.txt", nullptr}, {"Missing.dds", nullptr},
    };
    for (const Case& c : cases)
    {
        IStorageFile* file = Open(c.name);
        if (!c.bytes)
        {
            EXPECT_EQ(file, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(file, nullptr) << c.name;
        std::string bytes(file->GetSize(), '\0');
        EXPECT_TRUE(file->Read(&bytes[0], file->GetSize()));
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
}

TEST_F(DiskStorageTest, FileKeepsItsPositionThroughSizeAndData)
{
    IStorageFile* file = Open("Counting.bin");
    ASSERT_NE(file, nullptr);
    file->Seek(100);
    EXPECT_EQ(file->GetSize(), 256u);
    EXPECT_EQ(file->Tell(), 100u);

    const unsigned char* data = static_cast<const unsigned char*>(file->GetData(20));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 100);
    EXPECT_EQ(data[19], 119);
    EXPECT_EQ(file->Tell(), 100u);

    // A second block replaces the first; its bytes are the same.
    const unsigned char* again = static_cast<const unsigned char*>(file->GetData(156));
    ASSERT_NE(again, nullptr);
    // 100 + 156 = 256, so this block ends on the file's last byte, which is 255.
    EXPECT_EQ(again[155], 255);
    file->ReleaseData();

    unsigned char next = 0;
    EXPECT_TRUE(file->Read(&next, 1));
    EXPECT_EQ(next, 100);
    EXPECT_EQ(file->Tell(), 101u);
}

TEST_F(DiskStorageTest, ShortReadsAreReported)
{
    IStorageFile* file = Open("Counting.bin");
    ASSERT_NE(file, nullptr);
    file->Seek(250);
    // From 250, 7 bytes would reach offset 257 in a 256-byte file, so no block is given and the
    // position stays.
    EXPECT_EQ(file->GetData(7), nullptr);
    EXPECT_EQ(file->Tell(), 250u);
    unsigned char tail[10] = {};
    // Only 6 bytes remain, so Read fails, yet those 6 are still copied: tail[5] is the last byte,
    // 255.
    EXPECT_FALSE(file->Read(tail, sizeof(tail)));
    EXPECT_EQ(tail[5], 255);
}

TEST_F(DiskStorageTest, FindListsWholeMatchingEntries)
{
    struct Case
    {
        const char* pattern;
        std::vector<std::string> names;
    };
    // Patterns must match whole names, in any case; dds matches no whole name, yet Find still
    // returns true, and \\.+ shows that the . and .. entries are listed too.
    const Case cases[] = {
        {".*\\.dds", {"Rock.DDS", "Sand.dds"}},
        {"SUB", {"Sub"}},
        {"\\.+", {".", ".."}},
        {"dds", {}},
    };
    for (const Case& c : cases)
    {
        // Seeded to show that Find appends rather than clears; the rest is sorted so the
        // comparison does not depend on listing order.
        std::vector<std::string> list = {"kept"};
        EXPECT_TRUE(m_Storage.Find(c.pattern, list)) << c.pattern;
        std::vector<std::string> found(list.begin() + 1, list.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(list.front(), "kept");
        EXPECT_EQ(found, c.names) << c.pattern;
    }
}

TEST_F(DiskStorageTest, FindFailsWithoutAFolderOrAPattern)
{
    CDiskStorage missing;
    missing.SetRoot(m_Folder.PathOf("Absent"));
    std::vector<std::string> list;
    EXPECT_FALSE(missing.Find(".*", list));
    // [ is not a valid regular expression; neither failed call adds to the list.
    EXPECT_FALSE(m_Storage.Find("[", list));
    EXPECT_TRUE(list.empty());
}

TEST_F(DiskStorageTest, GetTimeGivesTheModificationTime)
{
    // 2017-07-14 02:40:00 UTC in seconds since 1970.
    const int64_t seconds = 1500000000;
    // Moves the seconds onto the FILETIME epoch, scales them to 100-nanosecond ticks, then splits
    // the count into its low and high words.
    const ULONGLONG ticks = (seconds + 11644473600LL) * 10000000ULL;
    FILETIME time = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    HANDLE hFile = CreateFileA(m_Folder.PathOf("Sand.dds").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
    // Only the last-write time is set.
    EXPECT_TRUE(SetFileTime(hFile, nullptr, nullptr, &time));
    CloseHandle(hFile);

    EXPECT_EQ(m_Storage.GetTime("Sand.dds"), seconds);
    EXPECT_EQ(m_Storage.GetTime("Missing.dds"), 0);
}
