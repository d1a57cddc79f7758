/*
 * Tests EffectDocumentReader, which turns an Effect XML document into an Effect made of techniques
 * and passes. The DocumentReader fixture wraps text fragments into whole documents, reads them
 * with a fresh reader and Effect each time, and exposes the reader's messages. Most tests then
 * apply a pass and use DeviceFixture's queries to check what reached the device, or compare the
 * exact text of each message. Refused elements leave a message but still let Read return true;
 * only a document with no Effect element, or text that is not XML, makes Read return false.
 */
#include "DeviceFixture.h"
#include "EffectDocumentReader.h"
#include "Engine/Effect.h"

#include <algorithm>

namespace
{
class DocumentReader : public DeviceFixture
{
protected:
    // Reads a document made of the given Effect children.
    bool ReadEffect(const std::string& children)
    {
        return Read("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Effect>" + children + "</Effect>");
    }
    bool Read(const std::string& text)
    {
        // A new Effect and reader for every read keep content and messages from an earlier case in
        // a loop from leaking into the next.
        m_Effect = Effect();
        m_pReader.reset(new EffectDocumentReader);
        return m_pReader->Read(text.data(), text.size(), &m_Effect);
    }
    // One technique holding one pass with the given children.
    bool ReadPass(const std::string& passChildren)
    {
        // Wraps the fragment as the only pass of technique "T" in an effect named "Test".
        return ReadEffect("<Name>Test</Name><Technique><Name>T</Name><Pass>" + passChildren + "</Pass></Technique>");
    }
    const std::vector<std::string>& Messages() const { return m_pReader->GetMessages(); }
    bool HasMessage(const std::string& message) const
    {
        // Matches whole messages only, including any trailing newline.
        return std::find(Messages().begin(), Messages().end(), message) != Messages().end();
    }
    std::string AllMessages() const
    {
        // Brackets mark where each message starts and ends, which makes trailing newlines visible
        // in failure output.
        std::string all;
        for (const std::string& message : Messages())
            all += "[" + message + "]";
        return all;
    }

    Effect m_Effect;
    std::unique_ptr<EffectDocumentReader> m_pReader;
};
}

TEST_F(DocumentReader, ReadsNameConditionTechniquesAndPasses)
{
    // Description and a pass's Name are skipped without a message. Of the three condition
    // textures, the empty one is dropped and the untyped one gets an empty type, leaving 2
    // entries. The Disabled technique is dropped, leaving 1.
    ASSERT_TRUE(ReadEffect(R"~(
        <Name>BasicDiffuse</Name>
        <Description>ignored</Description>
        <Condition><Texture Type="2D">Diffuse</Texture><Texture></Texture><Texture>Bump</Texture></Condition>
        <Technique>
          <Name>Simple</Name>
          <Pass>
            <Stage>
              <TextureStageState State="ColorArg1" Value="Texture"/>
              <TextureStageState State="ColorOp" Value="Modulate"/>
              <Texture Value="Variable:Diffuse"/>
              <SamplerState State="AddressU" Value="Variable:DiffuseAddressU"/>
            </Stage>
            <Transform State="Texture0" Value="Variable:DiffuseTransformMatrix"/>
            <RenderState State="TextureFactor" Value="Variable:TextureFactor"/>
            <Name>passes have no name</Name>
          </Pass>
          <Pass><RenderState State="AlphaBlendEnable" Value="True"/></Pass>
        </Technique>
        <Technique><Name>Off</Name><Disabled/><Pass/></Technique>)~"));
    EXPECT_TRUE(Messages().empty()) << AllMessages();
    EXPECT_EQ("BasicDiffuse", m_Effect.GetName());
    ASSERT_EQ(2u, m_Effect.GetCondition().size());
    EXPECT_EQ(std::make_pair(std::string("Diffuse"), std::string("2D")), m_Effect.GetCondition()[0]);
    EXPECT_EQ(std::make_pair(std::string("Bump"), std::string()), m_Effect.GetCondition()[1]);
    ASSERT_EQ(1, m_Effect.GetTechniqueCount());

    Technique& technique = m_Effect.GetTechnique(0);
    EXPECT_EQ("Simple", technique.GetName());
    EXPECT_EQ(2, technique.GetPassCount());
    for (const char* name : {"Diffuse", "DiffuseAddressU", "DiffuseTransformMatrix", "TextureFactor"})
    {
        EXPECT_TRUE(technique.IsVariableUsedInPass(0, name)) << name;
        // Each variable records the name of the effect it was read from.
        EXPECT_EQ("BasicDiffuse", technique.GetVariable(name)->GetEffectName()) << name;
    }

    IDirect3DTexture9* pTexture = nullptr;
    ASSERT_EQ(D3D_OK, m_Device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture, nullptr));
    D3DXMATRIX scale;
    D3DXMatrixScaling(&scale, 2, 2, 1);
    technique.SetVariableTexture("Diffuse", pTexture);
    technique.SetVariableDWORD("DiffuseAddressU", D3DTADDRESS_CLAMP);
    technique.SetVariableMatrix("DiffuseTransformMatrix", scale);
    technique.SetVariableDWORD("TextureFactor", 0x80808080);
    // Besides the stage it names, applying pass 0 leaves stage 1's ColorOp at Disable, and the
    // matrix variable reaches the Texture0 transform unchanged.
    technique.ApplyPass(0);
    EXPECT_EQ(static_cast<DWORD>(D3DTA_TEXTURE), StageState(0, D3DTSS_COLORARG1));
    EXPECT_EQ(static_cast<DWORD>(D3DTOP_MODULATE), StageState(0, D3DTSS_COLOROP));
    EXPECT_EQ(static_cast<DWORD>(D3DTOP_DISABLE), StageState(1, D3DTSS_COLOROP));
    EXPECT_EQ(pTexture, BoundTexture(0));
    EXPECT_EQ(static_cast<DWORD>(D3DTADDRESS_CLAMP), SamplerState(0, D3DSAMP_ADDRESSU));
    EXPECT_EQ(0x80808080u, RenderState(D3DRS_TEXTUREFACTOR));
    D3DXMATRIX onDevice;
    m_Device->GetTransform(D3DTS_TEXTURE0, &onDevice);
    EXPECT_EQ(scale, onDevice);
    technique.ApplyPass(1);
    EXPECT_EQ(static_cast<DWORD>(TRUE), RenderState(D3DRS_ALPHABLENDENABLE));
    pTexture->Release();
}

TEST_F(DocumentReader, NamesAndWordsIgnoreCaseButAttributesDoNot)
{
    // ZWriteEnable starts TRUE, so reading FALSE proves the lowercase element was applied. The
    // second element uses a lowercase "state" attribute, which is refused with a message, so its
    // TRUE never lands. "Variable:" with nothing after it registers a variable named "", while
    // "Variable" without a colon is read as a number and refused.
    GetRenderDevice()->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    ASSERT_TRUE(ReadPass(R"~(<renderstate State="zwriteenable" Value="false"/>
                            <RenderState state="ZWriteEnable" Value="TRUE"/>
                            <RENDERSTATE State="TextureFactor" Value="variable:TextureFactor"/>
                            <RenderState State="Ambient" Value="Variable:"/>
                            <RenderState State="AlphaRef" Value="Variable"/>)~"));
    Technique& technique = m_Effect.GetTechnique(0);
    technique.ApplyPass(0);
    EXPECT_EQ(static_cast<DWORD>(FALSE), RenderState(D3DRS_ZWRITEENABLE));
    EXPECT_TRUE(technique.IsVariableUsed("TextureFactor"));
    EXPECT_TRUE(technique.IsVariableUsed(""));
    EXPECT_FALSE(technique.IsVariableUsed("Variable"));
    EXPECT_TRUE(HasMessage("Error: attribute State missing in RenderState\n")) << AllMessages();
    EXPECT_TRUE(HasMessage("Error: Find: Variable; expected: dec or hex number.")) << AllMessages();
}

TEST_F(DocumentReader, EachRefusalLeavesItsMessage)
{
    // Each fragment must leave exactly one message. For ColourFactor only the opening of the
    // message is compared, because it goes on to list every render state name. The texts differ in
    // wording and in trailing newlines, and each is expected exactly as written.
    const std::pair<const char*, const char*> cases[] = {
        {R"~(<RenderState State="ColourFactor" Value="1"/>)~", nullptr},
        {R"~(<Stage><TextureStageState State="ColorOp" Value="Modulate 2x"/></Stage>)~",
         "Error: Find: Modulate 2x; expected: ADD, ADDSIGNED, ADDSIGNED2X, ADDSMOOTH, BLENDCURRENTALPHA, "
         "BLENDDIFFUSEALPHA, BLENDFACTORALPHA, BLENDTEXTUREALPHA, BLENDTEXTUREALPHAPM, BUMPENVMAP, "
         "BUMPENVMAPLUMINANCE, DISABLE, DOTPRODUCT3, LERP, MODULATE, MODULATE2X, MODULATE4X, "
         "MODULATEALPHAADDCOLOR, MODULATECOLORADDALPHA, MODULATEINVALPHAADDCOLOR, MODULATEINVCOLORADDALPHA, "
         "MULTIPLYADD, PREMODULATE, SELECTARG1, SELECTARG2, SUBTRACT."},
        {R"~(<Stage><SamplerState State="AddressU" Value="Linear"/></Stage>)~",
         "Error: Find: Linear; expected: BORDER, CLAMP, MIRROR, MIRRORONCE, WRAP."},
        {R"~(<RenderState State="AlphaBlendEnable" Value="1"/>)~", "Error: Find: 1; expected: TRUE or FALSE."},
        {R"~(<Transform State="World" Value="Variable:World"/>)~",
         "Error: Find World; Expected: PROJECTION, TEXTURE0, TEXTURE1, TEXTURE2, TEXTURE3, TEXTURE4, TEXTURE5, "
         "TEXTURE6, TEXTURE7, VIEW\n"},
        {R"~(<Transform State="View" Value="Identity"/>)~", "Transformation value must be variable\n"},
        {R"~(<Stage><Texture Value="0"/></Stage>)~", "Warning: Texture value is not a variable(\"0\")."},
        {R"~(<VertexShaderConstant Type="Float3" Value="Variable:X"/>)~",
         "Error in VertexShaderConstant->Type: Find Float3; Expected \"Matrix\", \"Float4\", \"MatrixArray\", "
         "\"MatrixArray4x3\" or \"Float4Array\"\n"},
        {R"~(<PixelShaderConstant Type="Float3" Value="Variable:X"/>)~",
         "Error in PixelShaderConstant->Type: Find Float3; Expected \"Matrix\", \"Float4\", \"MatrixArray\", "
         "\"MatrixArray4x3\" or \"Float4Array\"\n"},
        {R"~(<VertexShaderConstant Register="c4" Type="Float4" Value="Variable:X"/>)~",
         "Error in VertexShaderConstant->Register: Find c4; Expected Integer\n"},
        {R"~(<PixelShaderConstant Register="-1" Type="Float4" Value="Variable:X"/>)~",
         "Error in PixelShaderConstant->Register: Find -1; Expected Integer\n"},
        {R"~(<VertexShaderConstant Type="Float4" Value="(1, 2, 3)"/>)~",
         "Error in VertexShaderConstant->Value: Find (1, 2, 3); Expected variable or vector\n"},
        {R"~(<PixelShaderConstant Type="Float4" Value="red"/>)~",
         "Error in PixelShaderConstant->Value: Find red; Expected variable or vector\n"},
        {R"~(<VertexShaderConstant Type="Float4"/>)~", "Error: attribute Value missing in VertexShaderConstant\n"},
        {R"~(<Stage><TextureStageState Value="Modulate"/></Stage>)~",
         "Error: attribute State missing in TextureStageState\n"},
    };
    for (const auto& c : cases)
    {
        // A refused element does not make the read fail.
        ASSERT_TRUE(ReadPass(c.first)) << c.first;
        ASSERT_EQ(1u, Messages().size()) << c.first << AllMessages();
        if (c.second)
            EXPECT_EQ(c.second, Messages()[0]) << c.first;
        else
            EXPECT_EQ(0u, Messages()[0].find("Error: Find: ColourFactor; expected: ALPHABLENDENABLE, ALPHAFUNC"))
                << Messages()[0];
    }
}

TEST_F(DocumentReader, DisabledStagesKeepTheirNumberAndDisabledPassesVanish)
{
    // Reading stops at Disabled: Late is never registered, and stage 0's AlphaOp stays at
    // SelectArg1. The disabled stage still counts, so the next stage is stage 1. The first pass is
    // dropped, the second becomes pass 0, and Early, read before the Disabled, stays recorded
    // under pass index 0.
    ASSERT_TRUE(ReadEffect(R"~(<Technique>
          <Pass>
            <RenderState State="TextureFactor" Value="Variable:Early"/>
            <Disabled/>
            <RenderState State="Ambient" Value="Variable:Late"/>
          </Pass>
          <Pass>
            <Stage>
              <TextureStageState State="ColorOp" Value="Add"/>
              <Disabled/>
              <TextureStageState State="AlphaOp" Value="Add"/>
            </Stage>
            <Stage><TextureStageState State="ColorOp" Value="Subtract"/></Stage>
          </Pass></Technique>)~"));
    Technique& technique = m_Effect.GetTechnique(0);
    ASSERT_EQ(1, technique.GetPassCount());
    EXPECT_TRUE(technique.IsVariableUsedInPass(0, "Early"));
    EXPECT_FALSE(technique.IsVariableUsed("Late"));

    technique.ApplyPass(0);
    EXPECT_EQ(static_cast<DWORD>(D3DTOP_ADD), StageState(0, D3DTSS_COLOROP));
    EXPECT_EQ(static_cast<DWORD>(D3DTOP_SELECTARG1), StageState(0, D3DTSS_ALPHAOP));
    EXPECT_EQ(static_cast<DWORD>(D3DTOP_SUBTRACT), StageState(1, D3DTSS_COLOROP));
    EXPECT_EQ(static_cast<DWORD>(D3DTOP_DISABLE), StageState(2, D3DTSS_COLOROP));
}

TEST_F(DocumentReader, ConstantsArePackedFromRegisterZero)
{
    // Registers are handed out in order. The two matrices take c0-c3 and c4-c7 and A takes c8. The
    // literal vector takes c9 but is not declared, so B lands at c10. Register 0x14 restarts the
    // count at c20, where 10 4x3 matrices take 3 registers each (c20-c49). Rows then takes c50-c52
    // and Skin takes 2 x 4 (c53-c60). Pixel constants count separately from c0, and Register="5"
    // places DepthFactor at c5.
    ASSERT_TRUE(ReadPass(R"~(
        <VertexShaderConstant Type="Matrix" Value="Variable:ViewProjectionMatrix"/>
        <VertexShaderConstant Type="matrix" Value="Variable:WorldMatrix"/>
        <VertexShaderConstant Type="Float4" Value="Variable:A" Params="Tint" ParamW="Alpha"/>
        <VertexShaderConstant Type="Float4" Value="(1, 2, 3, 4)"/>
        <VertexShaderConstant Type="Float4" Value="Variable:B"/>
        <VertexShaderConstant Register="0x14" Type="MatrixArray4x3" ArraySize="10" Value="Variable:Bones"/>
        <VertexShaderConstant Type="Float4Array" ArraySize="3" Value="Variable:Rows"/>
        <VertexShaderConstant Type="MatrixArray" ArraySize="2" Value="Variable:Skin"/>
        <PixelShaderConstant Type="Float4" Value="Variable:EyePosition"/>
        <PixelShaderConstant Register="5" Type="Float4" Value="Variable:DepthFactor"/>)~"));
    EXPECT_TRUE(Messages().empty()) << AllMessages();
    // The vertex header has no leading or trailing blank line, while the pixel header is wrapped
    // in newlines.
    EXPECT_EQ("float4x4 ViewProjectionMatrix : register(c0);\n"
              "float4x4 WorldMatrix : register(c4);\n"
              "float4 A : register(c8);\n"
              "float4 B : register(c10);\n"
              "float4x3 Bones[10] : register(c20);\n"
              "float4 Rows[3] : register(c50);\n"
              "float4x4 Skin[2] : register(c53);\n"
              "code",
              m_pReader->BuildVertexShaderHeader("code"));
    EXPECT_EQ("\nfloat4 EyePosition : register(c0);\nfloat4 DepthFactor : register(c5);\n\ncode",
              m_pReader->BuildPixelShaderHeader("code"));

    Technique& technique = m_Effect.GetTechnique(0);
    EffectVariablePtr bones = technique.GetVariable("Bones");
    // Bones is stored as 30 vector rows, 10 matrices x 3 registers. A, read with Params, keeps an
    // undefined type; Params names components 0 to 2 (checked at 0 and 2) and ParamW names the
    // fourth.
    EXPECT_EQ(30u, bones->GetArraySize());
    EXPECT_EQ(TVVectorArray, bones->GetType());
    EXPECT_EQ(TVMatrixArray, technique.GetVariable("Skin")->GetType());
    EXPECT_EQ(TVUndefined, technique.GetVariable("A")->GetType());
    const EffectVariableRecord& record = technique.GetVariables().at("A");
    EXPECT_EQ("Tint", record.tuningNames[0]);
    EXPECT_EQ("Tint", record.tuningNames[2]);
    EXPECT_EQ("Alpha", record.tuningNames[3]);
}

// Each limit takes what fits exactly: constants ending on the last register
// of the file, and a pass of eight stages.
TEST_F(DocumentReader, LimitsAcceptWhatFitsExactly)
{
    // The vertex file has registers c0-c255 and the pixel file c0-c223. For example, 252 + 4 = 256
    // and 192 + 16 x 4 = 256 both end on c255, and 220 + 4 ends on c223.
    const char* const cases[] = {
        R"~(<VertexShaderConstant Register="252" Type="Matrix" Value="Variable:Last"/>)~",
        R"~(<VertexShaderConstant Register="255" Type="Float4" Value="Variable:Last"/>)~",
        R"~(<VertexShaderConstant Register="192" Type="MatrixArray" ArraySize="16" Value="Variable:Last"/>)~",
        R"~(<VertexShaderConstant Type="Float4Array" ArraySize="256" Value="Variable:Last"/>)~",
        R"~(<PixelShaderConstant Register="220" Type="Matrix" Value="Variable:Last"/>)~",
        R"~(<PixelShaderConstant Register="223" Type="Float4" Value="Variable:Last"/>)~",
        R"~(<PixelShaderConstant Type="Float4Array" ArraySize="224" Value="Variable:Last"/>)~",
    };
    for (const char* c : cases)
    {
        ASSERT_TRUE(ReadPass(c)) << c;
        EXPECT_TRUE(Messages().empty()) << c << AllMessages();
        EXPECT_TRUE(m_Effect.GetTechnique(0).IsVariableUsed("Last")) << c;
    }

    std::string eightStages;
    for (int i = 0; i < 8; ++i)
        eightStages += "<Stage><TextureStageState State=\"ColorOp\" Value=\"Add\"/></Stage>";
    ASSERT_TRUE(ReadPass(eightStages));
    EXPECT_TRUE(Messages().empty()) << AllMessages();
    m_Effect.GetTechnique(0).ApplyPass(0);
    // Stage 7 is the eighth and last stage allowed.
    EXPECT_EQ(static_cast<DWORD>(D3DTOP_ADD), StageState(7, D3DTSS_COLOROP));
}

TEST_F(DocumentReader, UnsafeDocumentsAreRefusedWithAMessage)
{
    std::string nineStages;
    for (int i = 0; i < 9; ++i)
        nineStages += "<Stage><TextureStageState State=\"ColorOp\" Value=\"Add\"/></Stage>";
    // Nine stages are refused at zero-based stage 8. 250 + 2 x 4 = 258 runs past c255, and 221 + 4
    // runs past c223 even for a literal value. Negative sizes and registers fail the same range
    // check.
    const std::pair<std::string, const char*> cases[] = {
        {nineStages, "Error: Find Stage 8; Expected at most 8 stages in a pass\n"},
        {R"~(<VertexShaderConstant Register="250" Type="MatrixArray" ArraySize="2" Value="Variable:Skin"/>)~",
         "Error in VertexShaderConstant->ArraySize: Find c250 with 2 elements; Expected registers below c256\n"},
        {R"~(<PixelShaderConstant Type="Float4Array" ArraySize="-3" Value="Variable:Rows"/>)~",
         "Error in PixelShaderConstant->ArraySize: Find c0 with -3 elements; Expected registers below c224\n"},
        {R"~(<VertexShaderConstant Register="-8" Type="Float4" Value="Variable:X"/>)~",
         "Error in VertexShaderConstant->ArraySize: Find c-8 with 1 elements; Expected registers below c256\n"},
        {R"~(<PixelShaderConstant Register="221" Type="Matrix" Value="(1, 2, 3, 4)"/>)~",
         "Error in PixelShaderConstant->ArraySize: Find c221 with 1 elements; Expected registers below c224\n"},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(ReadPass(c.first)) << c.first;
        ASSERT_EQ(1u, Messages().size()) << c.first << AllMessages();
        EXPECT_EQ(c.second, Messages()[0]);
        // A refused constant registers no variable.
        EXPECT_FALSE(m_Effect.GetTechnique(0).IsVariableUsed("Skin"));
        EXPECT_FALSE(m_Effect.GetTechnique(0).IsVariableUsed("Rows"));
    }
    m_Effect.GetTechnique(0).ApplyPass(0); // eight stages, nothing written past them

    // A technique without passes, or whose only pass is disabled, is dropped with a message, yet
    // Read still returns true with no techniques left.
    ASSERT_TRUE(ReadEffect("<Technique><Name>Empty</Name></Technique>"
                           "<Technique><Name>AllOff</Name><Pass><Disabled/></Pass></Technique>"));
    EXPECT_EQ(0, m_Effect.GetTechniqueCount());
    EXPECT_EQ((std::vector<std::string>{"Error: technique 'Empty' has no pass\n",
                                        "Error: technique 'AllOff' has no pass\n"}),
              Messages());
}

TEST_F(DocumentReader, EffectElementsAccumulateIntoOneEffect)
{
    // Comments and non-Effect elements are skipped, and the lowercase effect element is read too.
    // A later Name replaces the earlier one, techniques accumulate and keep the name of their own
    // element, and only the second element's condition is present.
    ASSERT_TRUE(Read("<!-- comment --><Effect><Name>First</Name><Technique><Pass/></Technique></Effect>"
                     "<Other><Name>Ignored</Name></Other>"
                     "<effect><Name>Second</Name><Condition><Texture>Light</Texture></Condition>"
                     "<Technique><Pass/></Technique></effect>"));
    EXPECT_EQ("Second", m_Effect.GetName());
    ASSERT_EQ(2, m_Effect.GetTechniqueCount());
    EXPECT_EQ("First", m_Effect.GetTechnique(0).GetEffectName());
    EXPECT_EQ("Second", m_Effect.GetTechnique(1).GetEffectName());
    EXPECT_EQ(1u, m_Effect.GetCondition().size());

    // With no Effect element, Read returns false and the Effect stays as freshly reset.
    EXPECT_FALSE(Read("<Material><Name>Nope</Name></Material>"));
    EXPECT_EQ("", m_Effect.GetName());
    EXPECT_EQ(0, m_Effect.GetTechniqueCount());
    EXPECT_FALSE(Read("not xml at all"));
}
