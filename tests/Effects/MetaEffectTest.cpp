/*
 * Tests Effect's meta-effect path and its plain technique records. LoadMetaEffect reads the Name
 * and Condition blocks from raw text without building techniques. GetMetaText().Update then runs
 * the lua block with the bound variables and returns the names it still lacked. Parse builds
 * techniques from what the script printed. The fixture gives the Lua state its table name and
 * print function before handing it to the effect's meta text.
 */
#include "DeviceFixture.h"
#include "Effects/LuaState.h"
#include "Engine/Effect.h"
#include "TestSupport/LogCapture.h"

namespace
{
class MetaEffect : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_LuaState.SetTableName("Variable");
        m_LuaState.RegisterFunction(LuaMetaTextPrint, "print");
        m_Effect.GetMetaText().SetLuaState(&m_LuaState);
    }
    bool Load(const std::string& text) { return m_Effect.LoadMetaEffect(text.data(), text.size()); }

    // Declared before m_Effect, so it is destroyed after the effect that holds its pointer.
    CLuaState m_LuaState;
    Effect m_Effect;
};

// With StageCount 2 the loop runs for i = 0 and 1, reading TexCoord0 and TexCoord1 and printing
// one Stage for each.
const char* const kMetaDocument = R"~(<Effect>
<Name>BasicDiffuseBumpOmni</Name>
<Condition><Texture>Diffuse</Texture><Texture>Bump</Texture></Condition>
<Technique><Name>OmniPass</Name>
<Pass>
<lua>
for i = 0, Variable.StageCount - 1 do
  print('<Stage><TextureStageState State="TexCoordIndex" Value="', Variable["TexCoord" .. i], '"/></Stage>\n')
end
</lua>
</Pass>
</Technique>
</Effect>)~";
}

TEST_F(MetaEffect, NameAndConditionComeFromTheRawText)
{
    // The raw Name block overwrites this name even though nothing is parsed yet.
    m_Effect.SetName("before");
    ASSERT_TRUE(Load(kMetaDocument));
    EXPECT_TRUE(m_Effect.IsMeta());
    EXPECT_FALSE(m_Effect.IsParsed());
    EXPECT_EQ("BasicDiffuseBumpOmni", m_Effect.GetName());
    EXPECT_TRUE(m_Effect.MatchesCondition({"Bump", "Diffuse"}));
    EXPECT_EQ(0, m_Effect.GetTechniqueCount());

    Effect plain;
    plain.SetName("kept");
    const std::string text = "<Effect><Name>Plain</Name></Effect>";
    // This document has no lua block and is refused, so the earlier name stays in place.
    EXPECT_FALSE(plain.LoadMetaEffect(text.data(), text.size()));
    EXPECT_FALSE(plain.IsMeta());
    EXPECT_EQ("kept", plain.GetName());
    EXPECT_FALSE(plain.LoadMetaEffect(nullptr, 0));
}

TEST_F(MetaEffect, BlocksOfTheRawTextAreReadOncePerName)
{
    // Each case shows how a repeated or line-spanning block is read. The first Name wins silently.
    // A second Condition is logged and ignored, so one texture remains. A Name whose text crosses
    // a line end is not read, and the next Name block, if any, supplies the name.
    struct Case
    {
        const char* text;
        const char* name;
        size_t conditions;
        const char* logged; // nullptr: nothing logged
    } cases[] = {
        {"<Name>First</Name><Name>Second</Name><lua></lua>", "First", 0, nullptr},
        {"<Condition><Texture>Light</Texture></Condition>\n<Condition><Texture>Bump</Texture><Texture>X</Texture>"
         "</Condition><lua></lua>",
         "", 1, "Error: second Condition block in meta effect \n"},
        {"<Name>\nOnTwoLines</Name><lua></lua>", "", 0, nullptr},
        {"<Name>Spread\n</Name> <Name>OneLine</Name><lua></lua>", "OneLine", 0, nullptr},
    };
    for (const Case& c : cases)
    {
        Effect effect;
        LogCapture log;
        ASSERT_TRUE(effect.LoadMetaEffect(c.text, strlen(c.text))) << c.text;
        EXPECT_EQ(c.name, effect.GetName()) << c.text;
        EXPECT_EQ(c.conditions, effect.GetCondition().size()) << c.text;
        if (c.logged)
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        else
            EXPECT_EQ("", log.Text()) << c.text;
    }

    Effect effect;
    const std::string text = "<Extra>x</Extra><lua></lua>";
    effect.LoadMetaEffect(text.data(), text.size());
    LogCapture log;
    // A block name absent from the text logs nothing, while a present block the effect has no use
    // for is reported.
    effect.ExtractMetaEffectBlock("Missing");
    EXPECT_EQ("", log.Text());
    effect.ExtractMetaEffectBlock("Extra");
    EXPECT_TRUE(log.Contains("Error: unknown block name 'Extra' in meta effect \n"));
}

TEST_F(MetaEffect, ExpansionWithTheValuesThenParse)
{
    ASSERT_TRUE(Load(kMetaDocument));
    int32_t count = 2;
    int32_t first = 1;
    // The map holds pointers, so these ints must live as long as Update may read them.
    LuaVariableMap variables = {{"StageCount", &count}, {"TexCoord0", &first}};
    // Update returns the variables the script read but the map lacked: here TexCoord1, since only
    // StageCount and TexCoord0 are bound.
    std::set<std::string> missing = m_Effect.GetMetaText().Update(variables);
    EXPECT_EQ(std::set<std::string>{"TexCoord1"}, missing);

    // The caller binds what was missing and expands again.
    int32_t second = 0x20001;
    variables["TexCoord1"] = &second;
    EXPECT_TRUE(m_Effect.GetMetaText().Update(variables).empty());
    m_Effect.Parse();
    EXPECT_TRUE(m_Effect.IsParsed());
    ASSERT_EQ(1, m_Effect.GetTechniqueCount());
    EXPECT_EQ("OmniPass", m_Effect.GetTechnique(0).GetName());
    EXPECT_EQ("BasicDiffuseBumpOmni", m_Effect.GetTechnique(0).GetEffectName());
    EXPECT_EQ(2u, m_Effect.GetCondition().size());

    D3DTestDevice device;
    ASSERT_TRUE(device);
    GetRenderDevice()->SetDevice(device.Get());
    m_Effect.GetTechnique(0).ApplyPass(0);
    DWORD value = 0;
    device->GetTextureStageState(0, D3DTSS_TEXCOORDINDEX, &value);
    EXPECT_EQ(1u, value);
    device->GetTextureStageState(1, D3DTSS_TEXCOORDINDEX, &value);
    // The whole value, high bits included, reaches the device unchanged.
    EXPECT_EQ(0x20001u, value);
    // Unbinding keeps this device from leaking into later tests.
    GetRenderDevice()->SetDevice(nullptr);
}

TEST_F(MetaEffect, ParseOfARejectedTextStillCountsAsParsed)
{
    ASSERT_TRUE(Load("<Name>Broken</Name><lua>print('<Effect><Technique><Pass><RenderState State=\"Bogus\" "
                     "Value=\"1\"/></Pass></Technique></Effect>')</lua>"));
    m_Effect.GetMetaText().Update(LuaVariableMap());
    LogCapture log;
    m_Effect.Parse();
    // The rejected render state is logged under the effect's name, yet the effect still counts as
    // parsed.
    EXPECT_TRUE(m_Effect.IsParsed());
    EXPECT_TRUE(log.Contains("Messages on load meta effect Broken:\n")) << log.Text();
    EXPECT_TRUE(log.Contains("Error: Find: Bogus; expected: ")) << log.Text();

    ASSERT_TRUE(Load("<lua>print('not a document')</lua>"));
    m_Effect.GetMetaText().Update(LuaVariableMap());
    m_Effect.Parse();
    EXPECT_TRUE(m_Effect.IsParsed());
    // Output that is not a document parses to zero techniques, also without failing.
    EXPECT_EQ(0, m_Effect.GetTechniqueCount());
}

TEST_F(MetaEffect, MakeWithoutStaticVariables)
{
    ASSERT_TRUE(Load(kMetaDocument));
    LogCapture log;
    // With a null list the call logs this error but still expands and parses the text.
    m_Effect.MakeMetaEffectWithoutStaticVariables(nullptr);
    EXPECT_TRUE(log.Contains("Error in MakeMetaEffectWithoutStaticVariables - pNewAccessedVariables exist \n"));
    EXPECT_TRUE(m_Effect.IsParsed());
    EXPECT_TRUE(m_Effect.GetMetaText().IsUpdated());

    // Already expanded and parsed: nothing runs again.
    LogCapture quiet;
    m_Effect.MakeMetaEffectWithoutStaticVariables(nullptr);
    EXPECT_EQ("", quiet.Text());
}

TEST(EffectRecord, TechniquesAreCopiedWithTheEffectName)
{
    Effect effect;
    const std::string kNoTuning[4];
    Technique technique;
    technique.AddVariable("Color", 0, kNoTuning);
    technique.AddPass(Pass());
    // AddTechnique stores a copy stamped with the current effect name, and the stamp reaches the
    // technique's variables too. The first copy was added before SetName, so it keeps an empty
    // name. Renaming the source afterward changes neither copy.
    effect.AddTechnique(technique);
    effect.SetName("Sand");
    effect.AddTechnique(technique);
    technique.SetName("changed later");

    EXPECT_EQ("", effect.GetTechnique(0).GetEffectName());
    EXPECT_EQ("Sand", effect.GetTechnique(1).GetEffectName());
    EXPECT_EQ("Sand", effect.GetTechnique(1).GetVariable("Color")->GetEffectName());
    EXPECT_EQ("", effect.GetTechnique(1).GetName());

    // Copying the effect copies its techniques' variables, so setting one in the copy leaves the
    // original undefined.
    Effect copy(effect);
    copy.GetTechnique(1).SetVariableDWORD("Color", 5);
    EXPECT_EQ(TVUndefined, effect.GetTechnique(1).GetVariable("Color")->GetType());
}

TEST(EffectRecord, ConditionIsASetOfMapNames)
{
    Effect effect;
    effect.AddConditionTexture("Bump");
    effect.AddConditionTexture("Diffuse", "2D");
    std::vector<std::string> textures = {"Existing"};
    // GetConditionTextures appends after what the vector already holds.
    effect.GetConditionTextures(textures);
    EXPECT_EQ((std::vector<std::string>{"Existing", "Bump", "Diffuse"}), textures);
    EXPECT_EQ("2D", effect.GetCondition()[1].second);

    // MatchesCondition needs exactly the condition's names in any order. A missing, extra or
    // differently cased name fails, and an empty condition matches an empty list.
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"Diffuse", "Bump"}, true}, {{"Diffuse"}, false}, {{"Diffuse", "Light"}, false},
        {{"Diffuse", "Bump", "Light"}, false}, {{"diffuse", "bump"}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.second, effect.MatchesCondition(c.first)) << c.first.size();
    EXPECT_TRUE(Effect().MatchesCondition({}));
}

TEST(EffectRecord, FindValidTechniqueTakesTheFirstTheDeviceAccepts)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    GetRenderDevice()->SetDevice(device.Get());
    Effect effect;
    ASSERT_TRUE(effect.LoadFromText("<Effect><Name>Valid</Name>"
                                    "<Technique><Name>A</Name><Pass><RenderState State=\"CullMode\" "
                                    "Value=\"None\"/></Pass></Technique>"
                                    "<Technique><Name>B</Name><Pass/></Technique></Effect>"));
    // The first technique the device accepts is returned, so A is chosen over B.
    EXPECT_EQ("A", effect.FindValidTechnique().GetName());
    // Each trial pass is undone.
    DWORD cull = 0;
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    // Trying A's pass set CullMode None, yet the device is back at counter-clockwise culling
    // afterward.
    EXPECT_EQ(static_cast<DWORD>(D3DCULL_CCW), cull);

    Effect empty;
    empty.SetName("Nothing");
    LogCapture log;
    // With no technique at all, a technique with no passes comes back and the effect's name is
    // logged.
    EXPECT_EQ(0, empty.FindValidTechnique().GetPassCount());
    EXPECT_TRUE(log.Contains("Error: Can't find valid technique in effect Nothing\n"));
    // The unclosed Pass makes the text fail to load.
    EXPECT_FALSE(empty.LoadFromText("<Effect><Technique><Pass></Technique></Effect>"));
    GetRenderDevice()->SetDevice(nullptr);
}
