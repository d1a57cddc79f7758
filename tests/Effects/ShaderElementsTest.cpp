/*
 * Tests how EffectDocumentReader turns the shader elements of an effect document into pass
 * entries: vertex declarations, assembled or HLSL-compiled code, generated HLSL headers, Match
 * selectors, and Name and Link reuse. The fixture wraps the given children in an Effect, and
 * usually in a Technique and Pass, and reads them with a fresh reader each time. It then applies
 * pass 0 on the test device and reads back what was bound. Reader messages are checked alongside,
 * and FormatShaderErrors is tested on its own.
 */
#include "DeviceFixture.h"
#include "EffectDocumentReader.h"
#include "Engine/Effect.h"

#include <algorithm>

namespace
{
// The smallest declaration, used by the shaders that need one: one Float3 position in stream 0.
const char* const kPositionDeclaration =
    "<Declaration><Stream><Register Number=\"0\" Type=\"Float3\" Semantics=\"Position\"/></Stream></Declaration>";

// Source goes in CDATA so shader text is not read as markup; attributes must start with a space,
// as they follow "<Code" directly.
std::string Code(const char* text, const char* attributes = "")
{
    return std::string("<Code") + attributes + "><![CDATA[" + text + "]]></Code>";
}

class ShaderElements : public DeviceFixture
{
protected:
    // A fresh effect and reader are made on each call, so messages and named shaders from an
    // earlier read do not carry over.
    bool Read(const std::string& effectChildren)
    {
        m_Effect = Effect();
        m_pReader.reset(new EffectDocumentReader);
        std::string text = "<Effect><Name>Shaders</Name>" + effectChildren + "</Effect>";
        return m_pReader->Read(text.data(), text.size(), &m_Effect);
    }
    bool ReadPass(const std::string& passChildren)
    {
        return Read("<Technique><Pass>" + passChildren + "</Pass></Technique>");
    }
    std::string AllMessages() const
    {
        std::string all;
        for (const std::string& message : m_pReader->GetMessages())
            all += "[" + message + "]";
        return all;
    }
    const std::vector<std::string>& Messages() const { return m_pReader->GetMessages(); }

    std::vector<D3DVERTEXELEMENT9> BoundElements()
    {
        // Room for the most elements a declaration can hold plus its end marker; the count
        // returned includes that marker, as the expected lists below show.
        std::vector<D3DVERTEXELEMENT9> elements(MAXD3DDECLLENGTH + 1);
        UINT count = 0;
        IDirect3DVertexDeclaration9* pDeclaration = BoundDeclaration();
        // An empty result means no declaration is bound or it could not be read.
        if (pDeclaration && SUCCEEDED(pDeclaration->GetDeclaration(elements.data(), &count)))
            elements.resize(count);
        else
            elements.clear();
        return elements;
    }

    Effect m_Effect;
    std::unique_ptr<EffectDocumentReader> m_pReader;
};

bool SameElement(const D3DVERTEXELEMENT9& a, const D3DVERTEXELEMENT9& b)
{
    return a.Stream == b.Stream && a.Offset == b.Offset && a.Type == b.Type && a.Method == b.Method &&
           a.Usage == b.Usage && a.UsageIndex == b.UsageIndex;
}
}

TEST_F(ShaderElements, AssembledVertexShaderWithItsDeclaration)
{
    ASSERT_TRUE(ReadPass(std::string(R"~(<VertexShader>
          <Declaration>
            <Stream>
              <Register Number="0" Type="Float3" Semantics="Position"/>
              <Register Number="1" Type="Float3" Semantics="Normal"/>
              <Register Number="2" Type="Float2" Semantics="TexCoord"/>
              <Register Number="3" Type="Float2" Semantics="TexCoord"/>
              <Register Number="4" Type="Color" Semantics="Color"/>
            </Stream>
            <Stream/>
            <Stream>
              <Register Number="5" Type="Float4" Semantics="Tangent"/>
              <Register Number="6" Type="Float4" Semantics="Binormal"/>
            </Stream>
          </Declaration>)~") +
                         Code(kVertexShader) + "</VertexShader>"));
    EXPECT_TRUE(Messages().empty()) << AllMessages();
    Technique& technique = m_Effect.GetTechnique(0);
    // A Tangent register makes the technique need tangents.
    EXPECT_TRUE(technique.NeedsTangents());
    const Pass& pass = technique.GetPass(0);
    for (int input = InputPosition; input < VertexInputCount; ++input)
        EXPECT_TRUE(pass.HasVertexInput(static_cast<VertexInput>(input))) << input;

    technique.ApplyPass(0);
    EXPECT_NE(nullptr, BoundVertexShader());
    // Offsets add up the sizes of earlier elements in the same stream: 12 + 12 = 24, + 8 = 32, + 8
    // = 40. The second TexCoord gets usage index 1. The empty middle stream still takes number 1,
    // so the tangents land in stream 2.
    const D3DVERTEXELEMENT9 expected[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 32, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        {0, 40, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {2, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
        {2, 16, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0},
        D3DDECL_END()};
    std::vector<D3DVERTEXELEMENT9> bound = BoundElements();
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), bound.size());
    for (size_t i = 0; i < bound.size(); ++i)
        EXPECT_TRUE(SameElement(expected[i], bound[i])) << "element " << i;
}

TEST_F(ShaderElements, HlslVertexShaderGetsTheGeneratedHeader)
{
    ASSERT_TRUE(ReadPass(std::string(R"~(<VertexShaderConstant Type="Matrix" Value="Variable:WorldViewProjection"/>
        <VertexShaderConstant Type="Float4" Value="Variable:Tint"/>
        <VertexShader>)~") + kPositionDeclaration +
                         Code("struct Out { float4 p : POSITION; float4 c : COLOR0; };\n"
                              "Out main(float4 p : POSITION)\n"
                              "{\n"
                              "    Out o;\n"
                              "    o.p = mul(p, WorldViewProjection);\n"
                              "    o.c = Tint;\n"
                              "    return o;\n"
                              "}\n",
                              " Type=\"HLSL\"") +
                         "</VertexShader>"));
    EXPECT_TRUE(Messages().empty()) << AllMessages();
    Technique& technique = m_Effect.GetTechnique(0);
    D3DXMATRIX matrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    technique.SetVariableMatrix("WorldViewProjection", matrix);
    technique.SetVariableVector("Tint", D3DXVECTOR4(0.5f, 0.25f, 1, 1));
    technique.ApplyPass(0);
    EXPECT_NE(nullptr, BoundVertexShader());
    // The matrix takes c0 to c3, so c1 holds its second row, 5 to 8, and Tint takes the next
    // register, c4.
    EXPECT_EQ(D3DXVECTOR4(5, 6, 7, 8), VertexConstant(1));
    EXPECT_EQ(D3DXVECTOR4(0.5f, 0.25f, 1, 1), VertexConstant(4));
}

TEST_F(ShaderElements, CodeThatDoesNotBuildAddsNoChoice)
{
    ASSERT_TRUE(ReadPass(std::string("<VertexShader>") + kPositionDeclaration +
                         Code("float4 main(float4 p : POSITION) : POSITION\n{\n    return undefinedThing;\n}\n",
                              " Type=\"hlsl\"") +
                         "</VertexShader><PixelShader>" + Code("ps_2_0\nnot_an_instruction r0\n") +
                         "</PixelShader>"));
    ASSERT_EQ(2u, Messages().size()) << AllMessages();
    // Each shader that fails to build leaves one message and no entry, so nothing is bound.
    // Lower-case hlsl is compiled too, and the pixel message here is only the prefix and a line
    // end.
    EXPECT_EQ(0u, Messages()[0].find("Error in vertex shader: ")) << Messages()[0];
    EXPECT_EQ(0u, Messages()[1].find("Error in pixel shader: \n")) << Messages()[1];
    m_Effect.GetTechnique(0).ApplyPass(0);
    EXPECT_EQ(nullptr, BoundVertexShader());
    EXPECT_EQ(nullptr, BoundPixelShader());
}

TEST_F(ShaderElements, SelectorsChooseAmongPixelShaders)
{
    std::string shaders;
    const char* const codes[] = {kPixelShaderA, kPixelShaderB, kPixelShaderC, kPixelShaderA, kPixelShaderB};
    for (int pow = 3; pow <= 7; ++pow)
    {
        // Each shader matches one SpecularPow value from 3 to 7. Only the first carries
        // Default="3", which becomes the variable's starting value.
        shaders += "<PixelShader><Match Value=\"Variable:SpecularPow\" Equal=\"" + std::to_string(pow) + "\"" +
                   (pow == 3 ? " Default=\"3\"" : "") + "/>" + Code(codes[pow - 3]) + "</PixelShader>";
    }
    ASSERT_TRUE(ReadPass(shaders));
    EXPECT_TRUE(Messages().empty()) << AllMessages();
    Technique& technique = m_Effect.GetTechnique(0);
    EXPECT_EQ(3u, *technique.GetVariable("SpecularPow")->GetDWORD());
    technique.ApplyPass(0);
    IDirect3DPixelShader9* pForThree = BoundPixelShader();
    ASSERT_NE(nullptr, pForThree);
    technique.SetVariableDWORD("SpecularPow", 4);
    technique.ApplyPass(0);
    // The value 4 binds B, a different shader from the one for 3.
    EXPECT_NE(pForThree, BoundPixelShader());
    technique.SetVariableDWORD("SpecularPow", 9);
    technique.ApplyPass(0);
    // The value 9 matches no entry, so no pixel shader is bound.
    EXPECT_EQ(nullptr, BoundPixelShader());
}

TEST_F(ShaderElements, MatchAppliesToLaterCodeAndToLinks)
{
    ASSERT_TRUE(Read(std::string("<Technique><Pass>") + "<PixelShader Name=\"Plain\">" + Code(kPixelShaderA) +
                     "<Match Value=\"Variable:Select\" Equal=\"1\" Default=\"0\"/></PixelShader>" +
                     "</Pass></Technique>" + "<Technique><Pass>" +
                     "<PixelShader Link=\"Plain\"><Match Value=\"Variable:Select\" Equal=\"2\"/></PixelShader>" +
                     "</Pass></Technique>"));
    EXPECT_TRUE(Messages().empty()) << AllMessages();
    ASSERT_EQ(2, m_Effect.GetTechniqueCount());
    // The first technique's shader was read before its Match: no selector.
    Technique& first = m_Effect.GetTechnique(0);
    EXPECT_FALSE(first.IsVariableUsed("Select"));
    first.ApplyPass(0);
    IDirect3DPixelShader9* pPlain = BoundPixelShader();
    ASSERT_NE(nullptr, pPlain);

    Technique& linked = m_Effect.GetTechnique(1);
    // The linked copy takes the Match written inside the Link element, so it binds only when
    // Select is 2, and then it binds the same shader object.
    EXPECT_TRUE(linked.IsVariableUsed("Select"));
    linked.ApplyPass(0);
    EXPECT_EQ(nullptr, BoundPixelShader());
    linked.SetVariableDWORD("Select", 2);
    linked.ApplyPass(0);
    EXPECT_EQ(pPlain, BoundPixelShader());
}

TEST_F(ShaderElements, LinksFindTheLatestShaderOfTheDocument)
{
    ASSERT_TRUE(Read(std::string("<Technique><Pass><PixelShader Name=\"BumpPS\">") + Code(kPixelShaderA) +
                     "</PixelShader></Pass></Technique>" + "<Technique><Pass><PixelShader Name=\"BumpPS\">" +
                     Code(kPixelShaderB) + "</PixelShader><VertexShader Name=\"VS\">" + kPositionDeclaration +
                     Code(kVertexShader) + "</VertexShader></Pass></Technique>" +
                     "<Technique><Pass><PixelShader Link=\"BumpPS\"/><VertexShader Link=\"VS\"/>"
                     "<PixelShader Link=\"Missing\"/><VertexShader Link=\"Nowhere\"/></Pass></Technique>"));
    // Each missing link leaves one message, and the third technique still loads.
    EXPECT_EQ((std::vector<std::string>{"Can't find link to pixel shader Missing\n",
                                        "Can't find link to vertex shader Nowhere\n"}),
              Messages());
    ASSERT_EQ(3, m_Effect.GetTechniqueCount());
    // Technique 1's shaders are recorded, then unbound, so technique 2 must bind them itself.
    m_Effect.GetTechnique(1).ApplyPass(0);
    IDirect3DPixelShader9* pSecond = BoundPixelShader();
    IDirect3DVertexShader9* pVertex = BoundVertexShader();
    m_Device->SetPixelShader(nullptr);
    m_Device->SetVertexShader(nullptr);
    m_Effect.GetTechnique(2).ApplyPass(0);
    // BumpPS resolves to the later definition, in technique 1, not the first.
    EXPECT_EQ(pSecond, BoundPixelShader());
    EXPECT_EQ(pVertex, BoundVertexShader());
    // The linked vertex shader brings its declaration's inputs with it.
    EXPECT_TRUE(m_Effect.GetTechnique(2).GetPass(0).HasVertexInput(InputPosition));

    // Named shaders do not outlive their document.
    ASSERT_TRUE(ReadPass("<PixelShader Link=\"BumpPS\"/>"));
    EXPECT_EQ((std::vector<std::string>{"Can't find link to pixel shader BumpPS\n"}), Messages());
}

TEST_F(ShaderElements, CodeTypeChoosesCompilerOrAssembler)
{
    // Type is compared without regard to case, and a Profile and Entry naming the function shade
    // also compile. Any other Type, or none, assembles, so HLSL text without a Type fails to
    // assemble and is reported. An empty Code reports nothing and binds nothing.
    struct Case
    {
        const char* label;
        std::string element;
        bool compiled;
        bool reported;
    } cases[] = {
        {"hlsl in capitals",
         "<PixelShader>" + Code("float4 main() : COLOR { return float4(1, 0, 0, 1); }", " Type=\"HLSL\"") +
             "</PixelShader>",
         true, false},
        {"profile and entry",
         "<PixelShader>" +
             Code("float4 shade() : COLOR { return float4(0, 1, 0, 1); }",
                  " Type=\"hlsl\" Profile=\"ps_3_0\" Entry=\"shade\"") +
             "</PixelShader>",
         true, false},
        {"other type assembles", "<PixelShader>" + Code(kPixelShaderA, " Type=\"asm\"") + "</PixelShader>", true,
         false},
        {"hlsl text assembled", "<PixelShader>" + Code("float4 main() : COLOR { return 1; }") + "</PixelShader>",
         false, true},
        {"no code", std::string("<PixelShader><Code/></PixelShader>"), false, false},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(ReadPass(c.element)) << c.label;
        EXPECT_EQ(c.reported, !Messages().empty()) << c.label << AllMessages();
        // Unbinding first makes each case show only its own shader.
        m_Device->SetPixelShader(nullptr);
        m_Effect.GetTechnique(0).ApplyPass(0);
        EXPECT_EQ(c.compiled, BoundPixelShader() != nullptr) << c.label;
    }
}

TEST_F(ShaderElements, ShadersTheDeviceRefusesDropTheirTechnique)
{
    struct Case
    {
        std::string shader;
        const char* message;
    } cases[] = {
        {std::string("<VertexShader>") + kPositionDeclaration + Code(kPixelShaderA) + "</VertexShader>",
         "Effect Shaders: Failed to create vertex shader: D3DERR_INVALIDCALL\n"},
        {"<PixelShader>" + Code(kVertexShader) + "</PixelShader>",
         "Effect Shaders: Failed to create pixel shader: D3DERR_INVALIDCALL\n"},
    };
    for (const Case& c : cases)
    {
        // The device refuses code of the other shader kind. That technique is dropped with a
        // message naming the effect, and the next technique still loads.
        ASSERT_TRUE(Read("<Technique><Name>Broken</Name><Pass>" + c.shader +
                         "</Pass></Technique><Technique><Name>Fine</Name><Pass/></Technique>"));
        ASSERT_EQ(1, m_Effect.GetTechniqueCount()) << c.message;
        EXPECT_EQ("Fine", m_Effect.GetTechnique(0).GetName());
        EXPECT_EQ(std::vector<std::string>{c.message}, Messages());
    }
}

TEST_F(ShaderElements, DeclarationAndMatchRefusals)
{
    // Type and semantic names are accepted in any case against the upper-case lists in the
    // messages, and Number must be a non-negative integer.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {R"~(<Register Number="0" Type="Float5" Semantics="Position"/>)~",
         {"Error in Declaration->Stream->Register->Type: Find Float5; Expected one of: COLOR, FLOAT1, FLOAT2, FLOAT3, "
          "FLOAT4, SHORT2, SHORT4, UBYTE4\n"}},
        {R"~(<Register Number="0" Type="Float1" Semantics="PSize"/>)~",
         {"Error in Declaration->Stream->Register->Semantic: Find PSize; Expected one of: BINORMAL, BLENDINDICES, "
          "BLENDWEIGHT, COLOR, NORMAL, POSITION, TANGENT, TEXCOORD\n"}},
        {R"~(<Register Number="0" Type="Float1"/>)~", {"Error in Declaration->Stream->Register->Semantics: empty value\n"}},
        {R"~(<Register Number="-1" Type="Float1" Semantics="Normal"/>)~",
         {"Error in Declaration->Stream->Register->Number: Find -1; Expected Integer\n"}},
        {R"~(<Register Number="v0" Type="Float1" Semantics="Normal"/>)~",
         {"Error in Declaration->Stream->Register->Number: Find v0; Expected Integer\n"}},
    };
    for (const auto& c : cases)
    {
        // The valid second register keeps each case's message list down to the one refusal being
        // tested.
        ASSERT_TRUE(ReadPass(std::string("<VertexShader><Declaration><Stream>") + c.first +
                             "<Register Number=\"1\" Type=\"Float3\" Semantics=\"Position\"/>"
                             "</Stream></Declaration>" +
                             Code(kVertexShader) + "</VertexShader>"));
        EXPECT_EQ(c.second, Messages()) << c.first;
    }

    // A refused register adds no element and moves no offset, but its semantics count.
    ASSERT_TRUE(ReadPass(std::string("<VertexShader><Declaration><Stream>") +
                         R"~(<Register Number="0" Type="Float5" Semantics="Tangent"/>
                            <Register Number="1" Type="Float2" Semantics="TexCoord"/>
                            <Register Number="2" Type="Color" Semantics="Color"/>
                            <Register Number="3" Type="Float3" Semantics="Position"/>)~" +
                         "</Stream></Declaration>" + Code(kVertexShader) + "</VertexShader>"));
    Technique& technique = m_Effect.GetTechnique(0);
    EXPECT_TRUE(technique.NeedsTangents());
    technique.ApplyPass(0);
    std::vector<D3DVERTEXELEMENT9> bound = BoundElements();
    // Four elements: the three accepted registers and the end marker, with TexCoord at 0 (8
    // bytes), Color at 8 (4 bytes) and Position at 12.
    ASSERT_EQ(4u, bound.size());
    EXPECT_EQ(0, bound[0].Offset);
    EXPECT_EQ(8, bound[1].Offset);
    EXPECT_EQ(12, bound[2].Offset);

    // Value needs the Variable: prefix, and Equal must be present and an integer.
    const std::pair<const char*, const char*> matches[] = {
        {R"~(<Match Value="Select" Equal="1"/>)~", "Expected variable in 'Value' attribute\n"},
        {R"~(<Match Equal="1"/>)~", "Expected variable in 'Value' attribute\n"},
        {R"~(<Match Value="Variable:Select" Equal="one"/>)~", "Expected integer in 'Equal' attribute\n"},
        {R"~(<Match Value="Variable:Select"/>)~", "Expected integer in 'Equal' attribute\n"},
    };
    for (const auto& c : matches)
    {
        ASSERT_TRUE(ReadPass(std::string("<PixelShader>") + c.first + Code(kPixelShaderA) + "</PixelShader>"));
        EXPECT_EQ(std::vector<std::string>{c.second}, Messages()) << c.first;
    }

    ASSERT_TRUE(ReadPass(std::string("<VertexShader>") + Code(kVertexShader) + "</VertexShader>"));
    // A vertex shader needs a Declaration; without one, this is the only message.
    EXPECT_EQ(std::vector<std::string>{"Effect Shaders: vertex shader without a Declaration\n"}, Messages());
}

TEST_F(ShaderElements, HeadersDeclareSamplersAndConstants)
{
    ASSERT_TRUE(ReadPass(R"~(<Stage><Texture Value="Variable:Diffuse"/></Stage>
        <Stage><Disabled/></Stage>
        <Stage><Texture Value="Variable:Caustics"/></Stage>
        <VertexShaderConstant Type="Matrix" Value="Variable:ViewProjectionMatrix"/>
        <VertexShaderConstant Register="20" Type="MatrixArray4x3" ArraySize="8" Value="Variable:Bones"/>
        <PixelShaderConstant Type="Float4" Value="Variable:EyePosition"/>
        <PixelShaderConstant Type="Float4" Value="(0, 0, 0, 1)"/>
        <PixelShaderConstant Register="20" Type="MatrixArray4x3" ArraySize="8" Value="Variable:Bones"/>)~"));
    // The vertex header declares each constant named by a variable at its register, c0 for the
    // first and the given 20 for Bones, then appends the code directly.
    EXPECT_EQ("float4x4 ViewProjectionMatrix : register(c0);\n"
              "float4x3 Bones[8] : register(c20);\n"
              "void main() {}",
              m_pReader->BuildVertexShaderHeader("void main() {}"));
    // The pixel header has one sampler per textured stage at that stage's number, so the disabled
    // stage 1 makes Caustics s2. A blank line follows, then the named constants, another blank
    // line and the code; the literal constant gets no line.
    EXPECT_EQ("sampler Diffuse : register(s0);\n"
              "sampler Caustics : register(s2);\n"
              "\n"
              "float4 EyePosition : register(c0);\n"
              "float4x3 Bones[8] : register(c20);\n"
              "\n",
              m_pReader->BuildPixelShaderHeader(""));
}

TEST(ShaderErrorReport, PositionsPointIntoTheSource)
{
    const std::string source = "line one\nline two\r\nline three\n";
    // Each error line with a "(line,column):" position is copied, followed by that source line
    // without its carriage return and a caret after as many spaces as the column. Error lines end
    // at \n, \r\n or \r. A position past the source's end keeps the error line alone. Lines
    // without a position, with a non-numeric part, or without the colon are dropped.
    struct Case
    {
        const char* errors;
        const char* report;
    } cases[] = {
        {"shader(2,5): error X3004: undeclared identifier\n",
         "shader(2,5): error X3004: undeclared identifier\nline two\n     ^\n"},
        {"no position here\r\n\nmemory(1,1): warning\r(3,0): error", "memory(1,1): warning\nline one\n ^\n"
                                                                   "(3,0): error\nline three\n^\n"},
        {"(9,2): past the end", "(9,2): past the end\n"},
        {"(2,x): not a position", ""},
        {"text (1,2) without colon", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.report, EffectDocumentReader::FormatShaderErrors(source, c.errors)) << c.errors;
}
