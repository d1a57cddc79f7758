#include "Storage/DiskStorage.h"
#include "Storage/MainStorage.h"

#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

using Storage::CDiskStorage;
using Storage::IStorageFile;

namespace
{
std::string ReadAll(IStorageFile* file)
{
    std::string bytes(file->GetSize(), '\0');
    file->Read(&bytes[0], file->GetSize());
    return bytes;
}

// What the main storage gives for a name: the bytes, or "none".
std::string OpenThroughMain(const char* name)
{
    IStorageFile* file = GetMainStorage()->Open(name);
    if (!file)
        return "none";
    const std::string bytes = ReadAll(file);
    GetMainStorage()->Close(file);
    return bytes;
}

std::vector<std::string> SortedRange(const std::vector<std::string>& list, size_t first, size_t last)
{
    std::vector<std::string> range(list.begin() + first, list.begin() + last);
    std::sort(range.begin(), range.end());
    return range;
}

// A folder on disk added to the main storage for one test, as a scene's
// texture folder is while the scene loads.
class MainStorageTest : public testing::Test
{
protected:
    MainStorageTest()
    {
        m_Folder.Write("Shared.dds", "from the folder");
        m_Folder.Write("Kelp.dds", "kelp");
        m_Folder.Write("Reef.xml", "<effect/>");
        m_Disk.SetRoot(m_Folder.Path());
    }
    ~MainStorageTest() override { GetMainStorage()->RemoveStorage(&m_Disk); }

    CTempFolder m_Folder;
    CDiskStorage m_Disk;
};
}

TEST(MainStorage, IsOneObjectOverTheProgramsResources)
{
    ASSERT_NE(GetMainStorage(), nullptr);
    EXPECT_EQ(GetMainStorage(), GetMainStorage());
    EXPECT_EQ(OpenThroughMain("particle.VSH"), "vs.1.1\ndcl_position v0\nmov oPos, v0\n");
    EXPECT_EQ(OpenThroughMain("Kelp.dds"), "none");
}

TEST_F(MainStorageTest, AppendedFolderSuppliesOnlyWhatTheResourcesLack)
{
    GetMainStorage()->AddStorage(&m_Disk, false);
    EXPECT_EQ(OpenThroughMain("Shared.dds"), "from the resources");
    EXPECT_EQ(OpenThroughMain("Kelp.dds"), "kelp");

    std::vector<std::string> list;
    EXPECT_TRUE(GetMainStorage()->Find(".*\\.xml", list));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.back(), "Reef.xml") << "the resources' names come first";
}

TEST_F(MainStorageTest, FolderAddedAtTheFrontComesFirst)
{
    GetMainStorage()->AddStorage(&m_Disk, true);
    EXPECT_EQ(OpenThroughMain("Shared.dds"), "from the folder");
    EXPECT_EQ(OpenThroughMain("Ocean.SSS"), "ocean scene bytes 0123456789");
}

TEST_F(MainStorageTest, RemovingTheFolderClosesItsFiles)
{
    GetMainStorage()->AddStorage(&m_Disk, false);
    IStorageFile* kelp = GetMainStorage()->Open("Kelp.dds");
    ASSERT_NE(kelp, nullptr);
    GetMainStorage()->RemoveStorage(&m_Disk);
    // The file was closed with its source: the folder can go.
    EXPECT_TRUE(DeleteFileA(m_Folder.PathOf("Kelp.dds").c_str()));
    GetMainStorage()->Close(kelp);
    EXPECT_EQ(OpenThroughMain("Kelp.dds"), "none");
}

TEST_F(MainStorageTest, OpensAndListsAcrossEverySourceInOrder)
{
    // Three sources: a folder in front, the resources in the middle, a folder
    // appended last.
    CTempFolder frontFolder;
    frontFolder.Write("Front.xml", "front only");
    frontFolder.Write("Water.xml", "front water");
    CDiskStorage front;
    front.SetRoot(frontFolder.Path());
    GetMainStorage()->AddStorage(&front, true);
    GetMainStorage()->AddStorage(&m_Disk, false);

    struct Case
    {
        const char* name;
        const char* bytes;
    };
    const Case cases[] = {
        {"Front.xml", "front only"},             // only in the first source
        {"Ocean.SSS", "ocean scene bytes 0123456789"}, // only in the middle one
        {"Reef.xml", "<effect/>"},               // only in the last one
        {"Water.xml", "front water"},            // in the first and the middle: the first wins
        {"Shared.dds", "from the resources"},    // in the middle and the last: the middle wins
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpenThroughMain(c.name), c.bytes) << c.name;

    // Each source lists in its own order; the sources follow one another.
    std::vector<std::string> list;
    EXPECT_TRUE(GetMainStorage()->Find(".*\\.xml", list));
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(SortedRange(list, 0, 2), (std::vector<std::string>{"Front.xml", "Water.xml"})) << "the first source";
    EXPECT_EQ(SortedRange(list, 2, 4), (std::vector<std::string>{"FLOOR.XML", "WATER.XML"})) << "then the resources";
    EXPECT_EQ(list.back(), "Reef.xml") << "the appended folder last";

    GetMainStorage()->RemoveStorage(&front);
}
