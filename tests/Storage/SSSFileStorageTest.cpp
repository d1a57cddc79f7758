/*
 * Tests the storage that loads an indexed scene file, which IndexedFile builds here byte by byte
 * and which is read through a disk storage over a temporary folder. Each entry opens under a key
 * made from its name, with a suffix for some type words, and behaves as a memory file over its
 * block. The fixture's Load expects success even for damaged bytes, and the damage cases then show
 * which entries survive. A loaded storage keeps its file open through the disk storage until it is
 * reloaded or destroyed.
 */
#include "Storage/DiskStorage.h"
#include "Storage/SSSFileStorage.h"

#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

using Storage::CDiskStorage;
using Storage::CSSSFileStorage;
using Storage::IStorageFile;

namespace
{
struct TEntry
{
    std::string name;
    std::string type;
    std::string data;
};

// Writes the low size bytes of value, least significant first: 0x0102 with size 2 gives 02 01.
void PutNumber(std::string& bytes, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>(value >> (8 * i));
}

// Writes a 2-byte length and then the bytes, so a text holds at most 65535 characters.
void PutText(std::string& bytes, const std::string& text)
{
    PutNumber(bytes, text.size(), 2);
    bytes += text;
}

// The index, then the blocks in entry order.
std::string IndexedFile(const std::vector<TEntry>& entries)
{
    // The layout is a 4-byte index size, then the index (a 2-byte count, then per entry its name,
    // its type and an 8-byte file offset), then one block per entry, made of a 4-byte length and
    // the data.
    size_t indexSize = 2;
    for (const TEntry& entry : entries)
        indexSize += 2 + entry.name.size() + 2 + entry.type.size() + 8;
    std::string index, blocks;
    PutNumber(index, entries.size(), 2);
    for (const TEntry& entry : entries)
    {
        PutText(index, entry.name);
        PutText(index, entry.type);
        // This is the offset of the entry's block from the start of the file. For {Sun, L, sun
        // light} alone, the index size is 2 + 2+3 + 2+1 + 8 = 18, so the block begins at 4 + 18 =
        // 22.
        PutNumber(index, 4 + indexSize + blocks.size(), 8);
        PutNumber(blocks, entry.data.size(), 4);
        blocks += entry.data;
    }
    std::string file;
    PutNumber(file, indexSize, 4);
    return file + index + blocks;
}

// Where entry i's offset lies in a file made by IndexedFile.
size_t OffsetField(const std::vector<TEntry>& entries, size_t i)
{
    // Skips the index size and the count, then each entry's two texts, adding the 8-byte offset
    // only for entries before i. For Sun, L as entry 0 this gives 6 + 2+3 + 2+1 = 14.
    size_t position = 4 + 2;
    for (size_t e = 0; e <= i; ++e)
        position += 2 + entries[e].name.size() + 2 + entries[e].type.size() + (e < i ? 8 : 0);
    return position;
}

// In the cases below, GO, C, L, M and Env give the +object, +camera, +light, +material and
// +environment suffixes, while Mesh and lower-case go leave the bare name.
const std::vector<TEntry> SCENE = {
    {"Velunar", "GO", "velunar object"},
    {"Main", "C", "main camera"},
    {"Sun", "L", "sun light"},
    {"Fill", "L", "fill light"},
    {"Skin", "M", "skin material"},
    {"World", "Env", "environment block"},
    {"Body", "Mesh", "mesh data"},
    {"Fin", "go", "type words are case-sensitive"},
    {"Empty", "GO", ""},
};

class SSSFileStorageTest : public testing::Test
{
protected:
    SSSFileStorageTest() { m_Disk.SetRoot(m_Folder.Path()); }

    // Writes the bytes as "Scene.sss" and loads them.
    CSSSFileStorage& Load(const std::string& bytes)
    {
        // The old storage holds Scene.sss open, so it is destroyed before the file is rewritten.
        m_pStorage.reset();
        m_Folder.Write("Scene.sss", bytes);
        m_pStorage = std::make_unique<CSSSFileStorage>();
        EXPECT_TRUE(m_pStorage->Load(&m_Disk, "Scene.sss"));
        return *m_pStorage;
    }

    // The entry's bytes, or "none" when it does not open.
    std::string OpenText(const std::string& key)
    {
        IStorageFile* file = m_pStorage->Open(key);
        if (!file)
            return "none";
        // An empty entry gives an empty string here, and a Read of 0 bytes must still succeed.
        std::string bytes(file->GetSize(), '\0');
        EXPECT_TRUE(file->Read(&bytes[0], file->GetSize()));
        m_pStorage->Close(file);
        return bytes;
    }

    CTempFolder m_Folder;
    CDiskStorage m_Disk;
    // Declared last, so it is destroyed while m_Disk, through which it closes its file, still
    // exists.
    std::unique_ptr<CSSSFileStorage> m_pStorage;
};
}

TEST_F(SSSFileStorageTest, EntriesOpenUnderTheirKeys)
{
    Load(IndexedFile(SCENE));
    struct Case
    {
        const char* key;
        const char* data;
    };
    const Case cases[] = {
        {"Velunar+object", "velunar object"},
        {"Main+camera", "main camera"},
        {"Sun+light", "sun light"},
        {"Skin+material", "skin material"},
        {"World+environment", "environment block"},
        {"Body", "mesh data"},
        {"Fin", "type words are case-sensitive"},
        {"Empty+object", ""},
        {"Main", "none"},
        {"Body+Mesh", "none"},
        {"velunar+object", "none"},
        {"Velunar+GO", "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpenText(c.key), c.data) << c.key;
}

TEST_F(SSSFileStorageTest, EntryIsAMemoryFile)
{
    Load(IndexedFile(SCENE));
    IStorageFile* file = m_pStorage->Open("Skin+material");
    ASSERT_NE(file, nullptr);
    file->Seek(5);
    const char* data = static_cast<const char*>(file->GetData(8));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, 8), "material");
    EXPECT_EQ(file->Tell(), 5u);
    // skin material is 13 bytes long: 5 + 8 = 13 reaches the end exactly, while 5 + 9 does not
    // fit.
    EXPECT_EQ(file->GetData(9), nullptr) << "past the entry's end";
    m_pStorage->Close(file);
}

TEST_F(SSSFileStorageTest, LaterEntryWithTheSameKeyWins)
{
    // Both L entries map to Sun+light and the later one wins; X gives no suffix, so that entry
    // opens as plain Sun.
    Load(IndexedFile({{"Sun", "L", "first"}, {"Sun", "L", "second"}, {"Sun", "X", "bare"}}));
    EXPECT_EQ(OpenText("Sun+light"), "second");
    EXPECT_EQ(OpenText("Sun"), "bare");
}

TEST_F(SSSFileStorageTest, FindListsKeysInByteOrder)
{
    Load(IndexedFile(SCENE));
    struct Case
    {
        const char* pattern;
        std::vector<std::string> keys;
    };
    // Find lists keys, not names, in byte order and matches them in any case. [A-Z][a-z]+ must
    // match a whole key, so only keys without a + appear. Find returns false when nothing matched
    // or the pattern is invalid.
    const Case cases[] = {
        {".*\\+light", {"Fill+light", "Sun+light"}},
        {".*\\+LIGHT", {"Fill+light", "Sun+light"}},
        {"[A-Z][a-z]+", {"Body", "Fin"}},
        {"light", {}},
        {"(", {}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> list = {"kept"};
        EXPECT_EQ(m_pStorage->Find(c.pattern, list), !c.keys.empty()) << c.pattern;
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.keys.begin(), c.keys.end());
        EXPECT_EQ(list, expected) << c.pattern;
    }
}

// The longest name the index holds, matched whole: a matcher that recursed
// per character would overflow the stack here.
TEST_F(SSSFileStorageTest, FindMatchesTheLongestNames)
{
    // The name is 65534 characters long; the Mesh type keeps it as the key, and byte order puts
    // Sun+light ahead of it.
    const std::string longName(65535 - 1, 'w');
    Load(IndexedFile({{longName, "Mesh", "long"}, {"Sun", "L", "sun light"}}));
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {".*", {"Sun+light", longName}},
        {"W+", {longName}},
        {"(w|x)*", {longName}},
        {".*\\.xml", {}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> list;
        EXPECT_EQ(m_pStorage->Find(c.first, list), !c.second.empty()) << c.first;
        // Compared whole: a failure would print the long name.
        EXPECT_TRUE(list == c.second) << c.first << ": " << list.size() << " names";
    }
}

TEST_F(SSSFileStorageTest, MissingFileLoadsNothing)
{
    CSSSFileStorage storage;
    EXPECT_FALSE(storage.Load(&m_Disk, "Absent.sss"));
    std::vector<std::string> list;
    EXPECT_FALSE(storage.Find(".*", list));
    EXPECT_EQ(storage.Open("Velunar+object"), nullptr);

    // An empty index still loads, but lists nothing.
    Load(IndexedFile({}));
    EXPECT_FALSE(m_pStorage->Find(".*", list));
}

TEST_F(SSSFileStorageTest, DamagedFileGivesWhatItHolds)
{
    const std::vector<TEntry> entries = {{"Sun", "L", "sun light"}, {"Main", "C", "main camera"}};
    const std::string whole = IndexedFile(entries);
    // This is just past entry 1's offset, at the end of the index, where Sun's block length lies.
    // Here the index is 35 bytes, so the position is 39, and the whole file is 67 bytes.
    const size_t blocksStart = OffsetField(entries, 1) + 8;

    struct Case
    {
        const char* what;
        std::string bytes;
        const char* sun;
        const char* main;
    };
    std::string offsetPastEnd = whole;
    // Overwrites entry 0's offset field: an entry pointing outside the file is dropped while the
    // other still opens.
    offsetPastEnd.replace(OffsetField(entries, 0), 8, std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8));
    std::string blockPastEnd = whole;
    // Overwrites Sun's block length.
    blockPastEnd.replace(blocksStart, 4, std::string("\xff\xff\xff\x7f", 4));
    std::string indexPastEnd = whole;
    // Overwrites the index size field.
    indexPastEnd.replace(0, 4, std::string("\xff\xff\x00\x00", 4));
    std::string moreEntriesThanIndex = whole;
    // Overwrites the 2-byte entry count.
    moreEntriesThanIndex.replace(4, 2, std::string("\x09\x00", 2));
    // Cutting 3 bytes leaves Main's 11-byte block short, 20 bytes end inside the 35-byte index,
    // and 3 bytes cannot hold the 4-byte index size.
    const Case cases[] = {
        {"an offset past the end", offsetPastEnd, "none", "main camera"},
        {"a block past the end", blockPastEnd, "none", "main camera"},
        {"a cut last block", whole.substr(0, whole.size() - 3), "sun light", "none"},
        {"an index past the end", indexPastEnd, "none", "none"},
        {"a count beyond the index", moreEntriesThanIndex, "sun light", "main camera"},
        {"a cut index", whole.substr(0, 20), "none", "none"},
        {"a short head", whole.substr(0, 3), "none", "none"},
    };
    for (const Case& c : cases)
    {
        Load(c.bytes);
        EXPECT_EQ(OpenText("Sun+light"), c.sun) << c.what;
        EXPECT_EQ(OpenText("Main+camera"), c.main) << c.what;
    }
}

TEST_F(SSSFileStorageTest, IndexedFileIsClosedThroughItsSource)
{
    const std::string path = m_Folder.PathOf("Scene.sss");
    Load(IndexedFile(SCENE));
    EXPECT_FALSE(DeleteFileA(path.c_str())) << "held open while loaded";

    // A second load gives up the first file.
    m_Folder.Write("Other.sss", IndexedFile({{"Kelp", "GO", "kelp"}}));
    // Reloading the same object drops the first file along with its entries.
    EXPECT_TRUE(m_pStorage->Load(&m_Disk, "Other.sss"));
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_EQ(OpenText("Velunar+object"), "none");
    EXPECT_EQ(OpenText("Kelp+object"), "kelp");

    m_pStorage.reset();
    EXPECT_TRUE(DeleteFileA(m_Folder.PathOf("Other.sss").c_str()));
}
