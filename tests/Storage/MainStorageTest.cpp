#include "Storage/DiskStorage.h"
#include "Storage/MainStorage.h"

#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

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
