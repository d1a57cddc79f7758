/*
 * Checks the storage that serves files from data carried inside the test program, whose expected
 * contents are OCEAN and PARTICLE. Files are held through FilePtr, whose deleter hands each file
 * back to the storage's Close, so the storage must outlive every FilePtr made from it. The tests
 * cover opening by whole name in any case, reading and seeking, GetData pointing into the data,
 * and Find's whole-name matching.
 */
#include "Storage/ResourceStorage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using Storage::CResourceStorage;
using Storage::IStorageFile;

namespace
{
// The contents of the files under data/ that the test program carries.
const std::string OCEAN = "ocean scene bytes 0123456789";
const std::string PARTICLE = "vs.1.1\ndcl_position v0\nmov oPos, v0\n";

std::string ReadAll(IStorageFile* file)
{
    std::string bytes(file->GetSize(), '\0');
    EXPECT_TRUE(file->Read(&bytes[0], file->GetSize()));
    return bytes;
}

struct FileCloser
{
    // Held by reference: each storage is declared before its FilePtr, so it is destroyed after it.
    CResourceStorage& storage;
    void operator()(IStorageFile* file) const { storage.Close(file); }
};
using FilePtr = std::unique_ptr<IStorageFile, FileCloser>;
}

TEST(ResourceStorage, OpensByWholeNameInAnyCase)
{
    struct Case
    {
        const char* name;
        const std::string* bytes;
    };
    const Case cases[] = {
        {"Ocean.SSS", &OCEAN}, {"ocean.sss", &OCEAN}, {"OCEAN.SSS", &OCEAN}, {"Particle.vsh", &PARTICLE}, {"PARTICLE.VSH", &PARTICLE},
    };
    CResourceStorage storage;
    for (const Case& c : cases)
    {
        FilePtr file(storage.Open(c.name), FileCloser{storage});
        ASSERT_NE(file, nullptr) << c.name;
        EXPECT_EQ(ReadAll(file.get()), *c.bytes) << c.name;
    }
}

TEST(ResourceStorage, OpensNothingButWholeStringNamesOfData)
{
    // Without extension, with extra characters, a whole-number id and its
    // "#" form, a resource of another type: none is a file of the program's
    // data.
    const char* names[] = {"Ocean", "Ocean.SSS2", "Ocean.SS", "7", "#7", "", "Missing.fx", "Values.txt"};
    // 7 and Values.txt are both listed by Find below, yet neither opens.
    CResourceStorage storage;
    for (const char* name : names)
        EXPECT_EQ(storage.Open(name), nullptr) << name;
}

TEST(ResourceStorage, FileReadsSeeksAndPointsIntoTheData)
{
    CResourceStorage storage;
    FilePtr file(storage.Open("Ocean.SSS"), FileCloser{storage});
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize(), OCEAN.size());

    // Zeroed and one longer than the read, so head ends as a terminated string.
    char head[5] = {};
    EXPECT_TRUE(file->Read(head, 4));
    EXPECT_EQ(std::string(head), "ocea");
    EXPECT_EQ(file->Tell(), 4u);

    // 18 is where 0123456789 starts in the 28-byte OCEAN.
    file->Seek(18);
    const char* data = static_cast<const char*>(file->GetData(10));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, 10), "0123456789");
    EXPECT_EQ(file->Tell(), 18u);
    EXPECT_EQ(file->GetData(10), data) << "nothing is copied";
    file->ReleaseData();
}

TEST(ResourceStorage, NeverReadsPastTheEnd)
{
    CResourceStorage storage;
    FilePtr file(storage.Open("Ocean.SSS"), FileCloser{storage});
    ASSERT_NE(file, nullptr);
    const uint32_t size = file->GetSize();

    // With size 28 the position is 25, so 4 bytes would end at 29, past the end, while 3 bytes end
    // exactly on it.
    file->Seek(size - 3);
    EXPECT_EQ(file->GetData(4), nullptr);
    EXPECT_NE(file->GetData(3), nullptr);

    char tail[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    // Only 3 bytes remain: they are copied, the rest of tail is untouched, Read reports failure
    // and the position moves to the end.
    EXPECT_FALSE(file->Read(tail, sizeof(tail)));
    EXPECT_EQ(std::string(tail, sizeof(tail)), "789xxxxx");
    EXPECT_EQ(file->Tell(), size);

    // A seek past the end is accepted; it is reading and GetData at that position that fail.
    file->Seek(size + 100);
    EXPECT_FALSE(file->Read(tail, 1));
    EXPECT_EQ(file->GetData(1), nullptr);
}

TEST(ResourceStorage, FindMatchesWholeNamesAsStored)
{
    struct Case
    {
        const char* pattern;
        std::vector<std::string> names;
        bool found;
    };
    // Patterns must match whole names, in any case, and names come back as stored, in upper case.
    // Unlike the disk storage, Find returns false when nothing matched, and [0-9]+ lists the
    // numeric ids.
    const Case cases[] = {
        {".*\\.xml", {"FLOOR.XML", "WATER.XML"}, true},
        {"water\\.XML", {"WATER.XML"}, true},
        {"xml", {}, false},
        {"OCEAN", {}, false},
        {"[0-9]+", {"108", "7"}, true},
        {"values\\.txt", {"VALUES.TXT"}, true},
        {"(", {}, false},
    };
    CResourceStorage storage;
    for (const Case& c : cases)
    {
        std::vector<std::string> list = {"kept"};
        EXPECT_EQ(storage.Find(c.pattern, list), c.found) << c.pattern;
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.front(), "kept");
        std::vector<std::string> found(list.begin() + 1, list.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.names) << c.pattern;
    }
}
