/*
 * Tests the storage that chains several sources, using fake sources that answer from a fixed list
 * of names. Each fake puts its own label into the text of the files it opens, counts its Open
 * calls and keeps a set of its live files. Tests can therefore see which source answered, whether
 * later sources were asked, and that every file went back to its owner. The fixture appends two
 * fakes that both hold Sand.dds, with resources ahead of textures.
 */
#include "Storage/MetaStorage.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

using Storage::CMetaStorage;
using Storage::IStorage;
using Storage::IStorageFile;

namespace
{
// A source that knows a few names, says who it is through the files it
// opens, and keeps track of the files it has handed out.
class CFakeStorage : public IStorage
{
public:
    // Each file adds itself to its owner's set when built and removes itself when destroyed, so
    // OpenFiles counts files not yet deleted; only GetSize, GetData and Text carry content.
    class CFile : public IStorageFile
    {
    public:
        CFile(CFakeStorage& owner, std::string text) : m_Owner(owner), m_Text(std::move(text)) { m_Owner.m_Open.insert(this); }
        ~CFile() override { m_Owner.m_Open.erase(this); }
        uint32_t GetSize() override { return static_cast<uint32_t>(m_Text.size()); }
        bool Read(void*, uint32_t) override { return false; }
        uint32_t Tell() override { return 0; }
        void Seek(uint32_t) override {}
        const void* GetData(uint32_t) override { return m_Text.c_str(); }
        void ReleaseData() override {}
        const std::string& Text() const { return m_Text; }

    private:
        CFakeStorage& m_Owner;
        std::string m_Text;
    };

    CFakeStorage(std::string label, std::vector<std::string> names, int64_t time = 0)
        : m_Label(std::move(label)), m_Names(std::move(names)), m_Time(time)
    {
    }

    // Counts every call, found or not, and matches names exactly, case included.
    IStorageFile* Open(const std::string& name) override
    {
        ++m_Asked;
        for (const std::string& known : m_Names)
        {
            if (known == name)
                return new CFile(*this, m_Label + ":" + name);
        }
        return nullptr;
    }
    void Close(IStorageFile* file) override
    {
        // Flags a file this source did not hand out or has already deleted, then deletes it.
        EXPECT_EQ(m_Open.count(file), 1u) << m_Label << " closes a file it does not hold";
        delete file;
    }
    // Substring match, not a regular expression: .dds finds Sand.dds and Coral.dds.
    bool Find(const std::string& pattern, std::vector<std::string>& list) override
    {
        bool found = false;
        for (const std::string& name : m_Names)
        {
            if (name.find(pattern) != std::string::npos)
            {
                list.push_back(name);
                found = true;
            }
        }
        return found;
    }
    // The same time for every name, known or not.
    int64_t GetTime(const std::string&) override { return m_Time; }

    size_t OpenFiles() const { return m_Open.size(); }
    int Asked() const { return m_Asked; }

private:
    std::string m_Label;
    std::vector<std::string> m_Names;
    int64_t m_Time;
    std::set<IStorageFile*> m_Open;
    int m_Asked = 0;
};

std::string Origin(IStorageFile* file)
{
    // The cast holds because every file reaching here was opened by a CFakeStorage.
    return file ? static_cast<CFakeStorage::CFile*>(file)->Text() : "none";
}

class MetaStorageTest : public testing::Test
{
protected:
    MetaStorageTest()
    {
        m_Meta.AddStorage(&m_Resources, false);
        m_Meta.AddStorage(&m_Textures, false);
    }

    CFakeStorage m_Resources{"resources", {"Ocean.SSS", "Sand.dds"}, 0};
    CFakeStorage m_Textures{"textures", {"Sand.dds", "Coral.dds"}, 1500000000};
    // Declared after both fakes, so it is destroyed before its sources.
    CMetaStorage m_Meta;
};
}

TEST_F(MetaStorageTest, FirstSourceWithTheNameAnswers)
{
    CFakeStorage cache("cache", {"Sand.dds", "Tangents.bin"});
    m_Meta.AddStorage(&cache, true);
    struct Case
    {
        const char* name;
        const char* origin;
    };
    // The cache was added at the front, so it wins for Sand.dds; Missing.dds gives null, and Close
    // must accept that null.
    const Case cases[] = {
        {"Sand.dds", "cache:Sand.dds"},
        {"Ocean.SSS", "resources:Ocean.SSS"},
        {"Coral.dds", "textures:Coral.dds"},
        {"Tangents.bin", "cache:Tangents.bin"},
        {"Missing.dds", "none"},
    };
    for (const Case& c : cases)
    {
        IStorageFile* file = m_Meta.Open(c.name);
        EXPECT_EQ(Origin(file), c.origin) << c.name;
        m_Meta.Close(file);
    }
    EXPECT_EQ(cache.OpenFiles() + m_Resources.OpenFiles() + m_Textures.OpenFiles(), 0u);
}

TEST_F(MetaStorageTest, LaterSourcesAreNotAskedOnceOneAnswered)
{
    IStorageFile* file = m_Meta.Open("Ocean.SSS");
    // Ocean.SSS is in resources, which comes ahead of textures, so textures is never asked.
    EXPECT_EQ(m_Textures.Asked(), 0);
    m_Meta.Close(file);
}

TEST_F(MetaStorageTest, CloseGoesToTheOwnerOnceAndIgnoresTheRest)
{
    IStorageFile* sand = m_Meta.Open("Sand.dds");
    IStorageFile* coral = m_Meta.Open("Coral.dds");
    std::unique_ptr<IStorageFile> direct(m_Textures.Open("Coral.dds"));
    EXPECT_EQ(m_Textures.OpenFiles(), 2u);

    m_Meta.Close(coral);
    EXPECT_EQ(m_Textures.OpenFiles(), 1u) << "closed by its owner";
    // coral is already deleted, so a second Close must not reach textures, whose Close would flag
    // it; direct was never opened through m_Meta, so it is not forwarded, and unique_ptr deletes
    // it at the end.
    m_Meta.Close(coral);
    m_Meta.Close(nullptr);
    m_Meta.Close(direct.get());
    EXPECT_EQ(m_Textures.OpenFiles(), 1u) << "a file opened elsewhere stays open";
    EXPECT_EQ(m_Resources.OpenFiles(), 1u);
    m_Meta.Close(sand);
    EXPECT_EQ(m_Resources.OpenFiles(), 0u);
}

TEST_F(MetaStorageTest, FindAppendsEverySourceInOrder)
{
    std::vector<std::string> list = {"kept"};
    EXPECT_TRUE(m_Meta.Find(".dds", list));
    // Each source's matches are appended in source order and duplicates are kept, so Sand.dds
    // appears once per source.
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "Sand.dds", "Sand.dds", "Coral.dds"}));

    EXPECT_TRUE(m_Meta.Find("Coral", list)) << "true when any source found something";
    EXPECT_FALSE(m_Meta.Find("Kelp", list));
    // Coral added one name and the failed Kelp search added none.
    EXPECT_EQ(list.size(), 5u);
}

TEST_F(MetaStorageTest, GetTimeGivesTheFirstKnownTime)
{
    // resources comes first but reports 0, so the next source's nonzero time is the answer; a 0
    // counts as unknown.
    EXPECT_EQ(m_Meta.GetTime("Sand.dds"), 1500000000);
    CMetaStorage empty;
    EXPECT_EQ(empty.GetTime("Sand.dds"), 0);
    empty.AddStorage(&m_Resources, false);
    EXPECT_EQ(empty.GetTime("Sand.dds"), 0);
}

TEST_F(MetaStorageTest, RemoveStorageClosesItsFilesAndStopsAskingIt)
{
    IStorageFile* first = m_Meta.Open("Coral.dds");
    IStorageFile* second = m_Meta.Open("Coral.dds");
    IStorageFile* ocean = m_Meta.Open("Ocean.SSS");
    ASSERT_EQ(m_Textures.OpenFiles(), 2u);

    m_Meta.RemoveStorage(&m_Textures);
    // Removing textures deleted both of its files at once.
    EXPECT_EQ(m_Textures.OpenFiles(), 0u);
    EXPECT_EQ(m_Resources.OpenFiles(), 1u) << "other sources' files stay open";
    // Both files were already closed with their source, so these calls must be ignored.
    m_Meta.Close(first);
    m_Meta.Close(second);
    // resources lacks Coral.dds and textures is no longer asked.
    EXPECT_EQ(m_Meta.Open("Coral.dds"), nullptr);

    // Removing what is not there changes nothing.
    m_Meta.RemoveStorage(&m_Textures);
    IStorageFile* again = m_Meta.Open("Ocean.SSS");
    EXPECT_EQ(Origin(again), "resources:Ocean.SSS");
    m_Meta.Close(again);
    m_Meta.Close(ocean);
}
