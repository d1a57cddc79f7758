/*
 * Tests the effect manager over an in-memory storage. They cover choosing effects by texture
 * condition and name pattern, material-set prefixes, logging of parse messages, the
 * compiled-effect cache and what empties it, and Lua meta effects that pull libraries from the
 * storage. They also cover reloading files whose disk time changed, and the observer list. The
 * fixture creates the manager only on the first call to Manager(), so each test fills m_Storage
 * before any lookup. The manager lists the storage once, so files added after the first lookup
 * stay invisible.
 */
#include "Effects/EffectManager.h"
#include "Effects/EffectUpdateObserver.h"
#include "Engine/Effect.h"
#include "Render/RenderDevice.h"
#include "TestSupport/LogCapture.h"
#include "MemoryStorage.h"

#include <gtest/gtest.h>

#include <sys/utime.h>

#include <cstdio>

namespace
{
std::string Header(const std::string& name, const std::vector<std::string>& textures)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Effect>\n  <Name>" + name + "</Name>\n";
    if (!textures.empty())
    {
        text += "  <Condition>";
        for (const std::string& texture : textures)
            text += "<Texture>" + texture + "</Texture>";
        text += "</Condition>\n";
    }
    return text + "  <Technique><Pass/></Technique>\n</Effect>\n";
}

class EffectManagerTest : public ::testing::Test
{
protected:
    // The manager is built lazily, so storage added before this first call is what it lists. Tests
    // can also reset m_pManager to check what destruction releases.
    EffectManager& Manager()
    {
        if (!m_pManager)
            m_pManager.reset(new EffectManager(&m_Storage));
        return *m_pManager;
    }
    // Collapses a lookup to the chosen file name, or "none" when FindEffect returns null, so table
    // cases compare plain strings.
    std::string Found(const std::vector<std::string>& maps, const char* pattern)
    {
        Effect* pEffect = Manager().FindEffect(maps, pattern);
        return pEffect ? pEffect->GetFileName() : "none";
    }

    MemoryStorage m_Storage;
    std::unique_ptr<EffectManager> m_pManager;
};
}

namespace
{
// Counts notifications and keeps the last effect. lock() gives null if no owner still holds the
// effect.
class CountingObserver : public EffectUpdateObserver
{
public:
    void OnEffectUpdated(std::weak_ptr<Effect> effect) override
    {
        ++m_Calls;
        m_LastEffect = effect.lock();
    }
    int m_Calls = 0;
    std::shared_ptr<Effect> m_LastEffect;
};
}

// These cases pin down the matching rules. The condition must equal the requested texture set, in
// any order: {"Bump","Diffuse"} picks Bump.XML, but {"Bump"} alone finds nothing. Textures compare
// case- and space-sensitively, so "diffuse" and "Light" miss. The pattern must match the whole
// name, so "Basic" misses. A .XML file is found while Readme.txt is not. Of the two {"Diffuse"}
// effects matching "Basic.*", Basic.xml is the one returned.
TEST_F(EffectManagerTest, ChoosesByExactConditionAndWholeNamePattern)
{
    m_Storage.Add("Basic.xml", Header("BasicDiffuse", {"Diffuse"}));
    m_Storage.Add("Bump.XML", Header("BasicDiffuseBumpOmni", {"Diffuse", "Bump"}));
    m_Storage.Add("Bare.xml", Header("BasicBare", {}));
    m_Storage.Add("Spaced.xml", Header("BasicLight", {" Light"}));
    m_Storage.Add("Second.xml", Header("BasicDiffuseToo", {"Diffuse"}));
    m_Storage.Add("Readme.txt", Header("BasicText", {"Text"}));
    struct Case
    {
        std::vector<std::string> maps;
        const char* pattern;
        const char* file;
    } cases[] = {
        {{"Diffuse"}, "Basic.*", "Basic.xml"},
        {{"Bump", "Diffuse"}, "Basic.*", "Bump.XML"},
        {{"Bump"}, "Basic.*", "none"},
        {{}, "Basic.*", "Bare.xml"},
        {{"Light"}, "Basic.*", "none"},
        {{" Light"}, "Basic.*", "Spaced.xml"},
        {{"Diffuse"}, "Basic", "none"},
        {{"Diffuse"}, "BasicDiffuseToo", "Second.xml"},
        {{"diffuse"}, "Basic.*", "none"},
        {{"Text"}, ".*", "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.file, Found(c.maps, c.pattern)) << c.pattern << " " << c.maps.size();
}

// The second lookup returns the same pointer, so an effect is loaded once and then reused.
// FindEffectByName compares literally: "Basic.*" finds nothing.
TEST_F(EffectManagerTest, HeadersAreListedOnceAndEffectsLoadedOnce)
{
    m_Storage.Add("Basic.xml", Header("BasicDiffuse", {"Diffuse"}));
    Effect* pFirst = Manager().FindEffect({"Diffuse"}, "Basic.*");
    ASSERT_NE(nullptr, pFirst);
    EXPECT_EQ("BasicDiffuse", pFirst->GetName());
    EXPECT_EQ(1, pFirst->GetTechniqueCount());
    // Added after the storage was already listed, so Late is never found. m_FindCalls staying at 1
    // shows the storage was searched only once.
    m_Storage.Add("Late.xml", Header("Late", {}));
    EXPECT_EQ(pFirst, Manager().FindEffect({"Diffuse"}, "Basic.*"));
    EXPECT_EQ(nullptr, Manager().FindEffect({}, "Late"));
    EXPECT_EQ(1, m_Storage.m_FindCalls);
    EXPECT_EQ(pFirst, Manager().FindEffectByName("BasicDiffuse"));
    EXPECT_EQ(nullptr, Manager().FindEffectByName("Basic.*"));
}

// With set name "Night", a lookup for "Basic.*" returns the effect named "Night.BasicDiffuse".
// Without a set name it returns the plain one.
TEST_F(EffectManagerTest, MaterialSetNameIsTriedFirst)
{
    m_Storage.Add("Day.xml", Header("BasicDiffuse", {"Diffuse"}));
    m_Storage.Add("Night.xml", Header("Night.BasicDiffuse", {"Diffuse"}));
    EXPECT_EQ("Day.xml", Found({"Diffuse"}, "Basic.*"));
    Manager().SetMaterialSetName("Night");
    EXPECT_EQ("Night.xml", Found({"Diffuse"}, "Basic.*"));
    EXPECT_EQ("Night.xml", Manager().FindEffectByName("BasicDiffuse")->GetFileName());
    LogCapture log;
    // A second SetMaterialSetName logs the warning checked below. The next lookup returns Day.xml
    // rather than Night.xml.
    Manager().SetMaterialSetName("Dawn");
    EXPECT_TRUE(log.Contains("EffectManager::SetMaterialSetName(): Material set name is already set. Loaded "
                             "materials won't be changed.\n"));
    EXPECT_EQ("Day.xml", Found({"Diffuse"}, "Basic.*"));
}

// The unknown render state "Nope" produces logged messages under the file name. The effect still
// loads with its technique.
TEST_F(EffectManagerTest, PlainDocumentMessagesAreLoggedAndTheEffectStaysSelectable)
{
    m_Storage.Add("Bad.xml", "<Effect><Name>Bad</Name><Technique><Pass>"
                             "<RenderState State=\"Nope\" Value=\"1\"/></Pass></Technique></Effect>");
    LogCapture log;
    Effect* pEffect = Manager().FindEffect({}, "Bad");
    ASSERT_NE(nullptr, pEffect);
    EXPECT_TRUE(log.Contains("Messages on load effect file Bad.xml:\n")) << log.Text();
    EXPECT_TRUE(log.Contains("Error: Find: Nope; expected: ")) << log.Text();
    EXPECT_EQ(1, pEffect->GetTechniqueCount());
    EXPECT_EQ(nullptr, Manager().FindEffect({}, "([")); // a bad pattern selects nothing
}

// The cache holds its own copy: renaming the source afterwards leaves "Compiled" in the cache. A
// lookup hits only on the same file name and the same variable map. A different value, an empty
// map or another file all return null. Storing again under the same key replaces the entry.
TEST_F(EffectManagerTest, CompiledEffectsAreCachedByTheirValues)
{
    Effect effect;
    effect.SetName("Compiled");
    Manager().StoreCompiledEffect("Meta.xml", {{"A", 1}}, effect);
    effect.SetName("Changed");
    Effect* pCached = Manager().FindCompiledEffect("Meta.xml", {{"A", 1}});
    ASSERT_NE(nullptr, pCached);
    EXPECT_EQ("Compiled", pCached->GetName());
    EXPECT_EQ(nullptr, Manager().FindCompiledEffect("Meta.xml", {{"A", 2}}));
    EXPECT_EQ(nullptr, Manager().FindCompiledEffect("Meta.xml", {}));
    EXPECT_EQ(nullptr, Manager().FindCompiledEffect("Other.xml", {{"A", 1}}));
    Manager().StoreCompiledEffect("Meta.xml", {{"A", 1}}, effect);
    EXPECT_EQ("Changed", Manager().FindCompiledEffect("Meta.xml", {{"A", 1}})->GetName());

    // Keys order by file name first, then by variables; a map that is a prefix of another sorts
    // before it. For example, ("a",{A:9}) sorts before ("b",{}).
    EXPECT_LT(MakeCompiledEffectKey("a", {{"A", 1}}), MakeCompiledEffectKey("a", {{"A", 1}, {"B", 0}}));
    EXPECT_LT(MakeCompiledEffectKey("a", {{"A", 9}}), MakeCompiledEffectKey("b", {}));
}

// Compiled effects hold shaders and declarations of the device they were
// compiled on: whatever loses the render device (a reset, another device, no
// device) empties the cache, so no later device is handed them.
TEST_F(EffectManagerTest, CompiledEffectsGoWhenTheDeviceIsLost)
{
    Effect effect;
    effect.SetName("Compiled");
    Manager().StoreCompiledEffect("Meta.xml", {{"A", 1}}, effect);
    Manager().StoreCompiledEffect("Other.xml", {}, effect);
    // Losing the process render device clears the entries for both files, not only one.
    GetRenderDevice()->NotifyDeviceLost();
    EXPECT_EQ(nullptr, Manager().FindCompiledEffect("Meta.xml", {{"A", 1}}));
    EXPECT_EQ(nullptr, Manager().FindCompiledEffect("Other.xml", {}));
}

// A file whose technique name holds a <lua> block loads as a meta effect with no techniques.
// Techniques appear only after Update expands the text and Parse reads the result.
TEST_F(EffectManagerTest, MetaEffectsExpandWithLibrariesFromTheStorage)
{
    m_Storage.Add("BumpVS.lua", "runs = (runs or 0) + 1\n"
                                "function Coordinates(n) return 'TexCoord' .. n end\n");
    m_Storage.Add("Broken.lua", "this is not lua");
    m_Storage.Add("Meta.xml", "<Effect>\n<Name>MetaBump</Name>\n<Condition><Texture>Bump</Texture></Condition>\n"
                              "<Technique><Name><lua>require('BumpVS', 'BumpVS', 'Absent') "
                              "print(Coordinates(Variable.Channel), '-', runs)</lua></Name><Pass/></Technique>\n"
                              "</Effect>\n");
    Effect* pEffect = Manager().FindEffect({"Bump"}, "MetaBump");
    ASSERT_NE(nullptr, pEffect);
    EXPECT_TRUE(pEffect->IsMeta());
    EXPECT_EQ(0, pEffect->GetTechniqueCount());

    // Variable.Channel is read through this pointer, giving "TexCoord2". runs stays 1 on both
    // passes, so naming BumpVS twice in one require runs the library once. 'Absent' breaks
    // nothing, and Update reports no missing variables.
    int32_t channel = 2;
    LuaVariableMap variables = {{"Channel", &channel}};
    for (int expansion = 0; expansion < 2; ++expansion)
    {
        EXPECT_TRUE(pEffect->GetMetaText().Update(variables).empty());
        pEffect->Parse();
        ASSERT_EQ(1, pEffect->GetTechniqueCount());
        EXPECT_EQ("TexCoord2-1", pEffect->GetTechnique(0).GetName()) << expansion;
    }

    LogCapture log;
    // Broken.lua fails to load and is logged with its file name. require(print) passes a
    // non-string and is logged as an incorrect argument.
    const std::string text = "<lua>require('Broken') require(print)</lua>";
    Effect other;
    // An effect made outside the manager gets require and the storage libraries only through the
    // manager's Lua state, which must be set before loading.
    other.GetMetaText().SetLuaState(&Manager().GetLuaState());
    ASSERT_TRUE(other.LoadMetaEffect(text.data(), text.size()));
    other.GetMetaText().Update(LuaVariableMap());
    EXPECT_TRUE(log.Contains("Error LoadLuaLibraries in file 'Broken.lua' = 1 \n")) << log.Text();
    EXPECT_TRUE(log.Contains("incorrect argument")) << log.Text();
}

// A script's library name is a name, never a pattern: pattern characters
// find nothing, and a deeply nested name cannot crash the expansion.
TEST_F(EffectManagerTest, RequireTakesLibraryNamesLiterally)
{
    m_Storage.Add("BumpVS.lua", "print('bump')");
    m_Storage.Add("Photo.lua", "print('photo')");
    Manager();
    // Library names match regardless of case, with or without ".lua". Regex characters match
    // nothing. The two deeply nested names must finish with no output instead of failing the
    // expansion.
    const std::pair<std::string, std::string> cases[] = {
        {"require('bumpvs')", "bump"},
        {"require('BUMPVS.LUA')", "bump"},
        {"require('Bump.S')", ""},
        {"require('.*')", ""},
        {"require('Photo|BumpVS')", ""},
        {"require('[PB].*')", ""},
        {"require(string.rep('(', 100000) .. 'x' .. string.rep(')', 100000))", ""},
        {"require(string.rep('(a*)*', 2000) .. 'b')", ""},
    };
    for (const auto& c : cases)
    {
        const std::string text = "<lua>" + c.first + " print('|')</lua>";
        Effect effect;
        effect.GetMetaText().SetLuaState(&Manager().GetLuaState());
        ASSERT_TRUE(effect.LoadMetaEffect(text.data(), text.size()));
        effect.GetMetaText().Update(LuaVariableMap());
        // The trailing '|' shows that a require which finds nothing does not stop the rest of the
        // block.
        EXPECT_EQ(c.second + "|", effect.GetMetaText().GetResult()) << c.first;
    }
}

// Loading a document that is not an effect returns null. A missing file still returns an effect
// with no techniques. In every case no storage file is left open.
TEST_F(EffectManagerTest, LoadEffectFileReadsOneFile)
{
    m_Storage.Add("Plain.xml", Header("Plain", {"Diffuse"}));
    m_Storage.Add("Broken.xml", "<NotAnEffect/>");
    std::shared_ptr<Effect> pPlain = Manager().LoadEffectFile("Plain.xml");
    ASSERT_TRUE(pPlain);
    EXPECT_EQ("Plain", pPlain->GetName());
    EXPECT_EQ("Plain.xml", pPlain->GetFileName());
    EXPECT_FALSE(Manager().LoadEffectFile("Broken.xml"));
    std::shared_ptr<Effect> pMissing = Manager().LoadEffectFile("Missing.xml");
    ASSERT_TRUE(pMissing);
    EXPECT_EQ(0, pMissing->GetTechniqueCount());
    EXPECT_EQ(0, m_Storage.m_OpenFiles);
}

TEST_F(EffectManagerTest, RecordsCloseTheirFilesWithTheManager)
{
    m_Storage.Add("A.xml", Header("A", {}));
    m_Storage.Add("B.xml", Header("B", {}));
    // Looking up only B still leaves two files open, one for each listed effect.
    Manager().FindEffect({}, "B");
    EXPECT_EQ(2, m_Storage.m_OpenFiles);
    Manager().UpdateChangedEffectFiles(); // no file on disk: nothing reloads
    EXPECT_EQ(2, m_Storage.m_OpenFiles);
    // Destroying the manager closes every file its records held.
    m_pManager.reset();
    EXPECT_EQ(0, m_Storage.m_OpenFiles);
}


TEST_F(EffectManagerTest, FilesOnDiskThatChangeAreReloaded)
{
    // The status is taken of the bare name in the current folder.
    const char* const name = "ReloadedEffect.xml";
    // Sets both access and modification time of the on-disk file, and reports whether _utime
    // succeeded.
    auto setTime = [name](time_t time) {
        struct _utimbuf times = {time, time};
        return _utime(name, &times) == 0;
    };
    // The disk file is empty and serves only for its timestamp; the effect text comes from
    // m_Storage.
    FILE* pFile = fopen(name, "w");
    ASSERT_NE(nullptr, pFile);
    fclose(pFile);
    ASSERT_TRUE(setTime(1000000));
    m_Storage.Add(name, Header("Reloaded", {}));
    m_Storage.Add("Resource.xml", Header("Resource", {}));
    Effect* pOld = Manager().FindEffect({}, "Reloaded");
    ASSERT_NE(nullptr, pOld);
    Manager().StoreCompiledEffect(name, {}, *pOld);

    CountingObserver observer;
    Manager().RegisterObserver(&observer);
    // With an unchanged timestamp nothing is reloaded: observers get no call and the compiled
    // entry survives.
    Manager().UpdateChangedEffectFiles();
    EXPECT_EQ(0, observer.m_Calls);
    EXPECT_NE(nullptr, Manager().FindCompiledEffect(name, {}));

    m_Storage.Replace(name, Header("Renamed", {"Diffuse"}));
    ASSERT_TRUE(setTime(2000000));
    LogCapture log;
    // After the newer timestamp the file is reloaded from storage. It is logged, observers get one
    // call with the new effect, and compiled entries for that file are dropped.
    Manager().UpdateChangedEffectFiles();
    EXPECT_TRUE(log.Contains("Update effect file: ReloadedEffect.xml\n")) << log.Text();
    EXPECT_EQ(1, observer.m_Calls);
    ASSERT_TRUE(observer.m_LastEffect);
    EXPECT_EQ("Renamed", observer.m_LastEffect->GetName());
    EXPECT_EQ(nullptr, Manager().FindCompiledEffect(name, {}));
    // The reloaded effect is selectable under its new name and condition.
    EXPECT_EQ(observer.m_LastEffect.get(), Manager().FindEffect({"Diffuse"}, "Renamed"));
    Manager().UnregisterObserver(&observer);
    remove(name);
}

TEST(EffectUpdateObservers, RegisterWithTheProcessWideManager)
{
    auto pEffect = std::make_shared<Effect>();
    {
        CountingObserver observer;
        EffectManager* pManager = GetEffectManager(nullptr);
        pManager->RegisterObserver(&observer);
        // One notification leaves the count at 2. After unregistering, a further notification
        // leaves it unchanged.
        pManager->NotifyObservers(pEffect);
        EXPECT_EQ(2, observer.m_Calls);
        EXPECT_EQ(pEffect, observer.m_LastEffect);
        pManager->UnregisterObserver(&observer);
        pManager->NotifyObservers(pEffect);
        EXPECT_EQ(2, observer.m_Calls);
        // Registered again just before the observer is destroyed at the end of this scope.
        pManager->RegisterObserver(&observer);
    }
    // The destroyed observer took itself off the list.
    GetEffectManager(nullptr)->NotifyObservers(pEffect);
    // Releases the process-wide manager that GetEffectManager handed out.
    DestroyEffectManager();
}
