/*
 * Checks the state-name and state-value tables. Text goes through the lookup and parse functions,
 * and each test compares both the returned code and the message string that the function fills.
 * That out-parameter is how acceptance is reported: it stays empty on success and otherwise holds
 * what was expected, either a sorted upper-case keyword list or a phrase such as "float number".
 * Values are read in the form their state selects, so each state is paired with literals of its
 * own form and of another form. Float states return the raw bit pattern of the float, which is why
 * their expected values go through Bits.
 */
#include "StateTables.h"

#include <d3d9.h>
#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Copies the float's bytes into an integer so a float state's expected value can be written as the
// bit pattern the parser returns; memcpy avoids reading the float through an integer pointer.
int32_t Bits(float value)
{
    int32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Shared shape for the three value parsers, so one case table can mix texture stage, sampler and
// render states.
typedef int32_t (*ValueParser)(int32_t state, const std::string& text, std::string& expected);

// ParseRenderStateValue takes the text before the state, unlike the other two parsers, so this
// adapter swaps the arguments to fit ValueParser.
int32_t RenderValue(int32_t state, const std::string& text, std::string& expected)
{
    return ParseRenderStateValue(text, state, expected);
}

// One parse case; every refused case expects a value of 0. A null expected does not pin down the
// message and only requires that some message was written, which means the text was refused.
struct ValueCase
{
    const char* label;
    ValueParser parse;
    int32_t state;
    const char* text;
    int32_t value;
    const char* expected; // empty when accepted
};
}

TEST(StateTables, ValuesAreReadByTheFormOfTheirState)
{
    // Worked examples: "Count3|Projected" gives 3 | 256 = 259, so flags are combined from keywords
    // with OR. "010" gives 8 and " 12abc" gives 12, so integers take a base prefix, skip leading
    // blanks and ignore trailing text. "Texture|Complement" is refused because argument states
    // accept only the listed keywords. Keywords match regardless of case, but blanks inside are
    // kept, so "Modulate 2x" fails.
    const ValueCase cases[] = {
        {"op lower case", ParseTextureStageValue, D3DTSS_COLOROP, "Modulate2x", 5, ""},
        {"op upper case", ParseTextureStageValue, D3DTSS_ALPHAOP, "MODULATE2X", 5, ""},
        {"op with blank", ParseTextureStageValue, D3DTSS_COLOROP, "Modulate 2x", 0, nullptr},
        {"argument", ParseTextureStageValue, D3DTSS_COLORARG1, "Texture", 2, ""},
        {"argument with modifier", ParseTextureStageValue, D3DTSS_COLORARG1, "Texture|Complement", 0,
         "CURRENT, DIFFUSE, SELECTMASK, SPECULAR, TEMP, TEXTURE, TFACTOR"},
        {"bump matrix float", ParseTextureStageValue, D3DTSS_BUMPENVMAT00, "0.5", Bits(0.5f), ""},
        {"texcoord keyword", ParseTextureStageValue, D3DTSS_TEXCOORDINDEX, "CameraSpaceReflectionVector", 0x30000, ""},
        {"texcoord number", ParseTextureStageValue, D3DTSS_TEXCOORDINDEX, "2", 2, ""},
        {"texcoord flag with index", ParseTextureStageValue, D3DTSS_TEXCOORDINDEX, "0x20001", 0x20001, ""},
        {"texcoord refused", ParseTextureStageValue, D3DTSS_TEXCOORDINDEX, "Sphere", 0,
         "Dec or Hex number or CAMERASPACENORMAL, CAMERASPACEPOSITION, CAMERASPACEREFLECTIONVECTOR"},
        {"transform flags combined", ParseTextureStageValue, D3DTSS_TEXTURETRANSFORMFLAGS, "Count3|Projected", 259, ""},
        {"address mirror", ParseSamplerValue, D3DSAMP_ADDRESSU, "Mirror", 2, ""},
        {"address refused", ParseSamplerValue, D3DSAMP_ADDRESSU, "Linear", 0, "BORDER, CLAMP, MIRROR, MIRRORONCE, WRAP"},
        {"filter", ParseSamplerValue, D3DSAMP_MINFILTER, "anisotropic", 3, ""},
        {"lod bias float", ParseSamplerValue, D3DSAMP_MIPMAPLODBIAS, "-1.5", Bits(-1.5f), ""},
        {"max anisotropy integer", ParseSamplerValue, D3DSAMP_MAXANISOTROPY, "8", 8, ""},
        {"border color refused", ParseSamplerValue, D3DSAMP_BORDERCOLOR, "white", 0, "dec or hex number"},
        {"truth value", RenderValue, D3DRS_ALPHABLENDENABLE, "True", 1, ""},
        {"truth value lower", RenderValue, D3DRS_ZWRITEENABLE, "false", 0, ""},
        {"digit is no truth value", RenderValue, D3DRS_ALPHABLENDENABLE, "1", 0, "TRUE or FALSE"},
        {"wrap integer", RenderValue, D3DRS_WRAP3, "1", 1, ""},
        {"depth bias", RenderValue, D3DRS_DEPTHBIAS, "-0.0001", static_cast<int32_t>(0xB8D1B717), ""},
        {"float with suffix", RenderValue, D3DRS_DEPTHBIAS, "-0.00001f", Bits(-0.00001f), ""},
        {"float refused", RenderValue, D3DRS_FOGSTART, "far", 0, "float number"},
        {"hex factor", RenderValue, D3DRS_TEXTUREFACTOR, "0x80808080", static_cast<int32_t>(0x80808080), ""},
        {"hex factor high bit", RenderValue, D3DRS_TEXTUREFACTOR, "0xFF808080", static_cast<int32_t>(0xFF808080), ""},
        {"decimal", RenderValue, D3DRS_ALPHAREF, "100", 100, ""},
        {"octal", RenderValue, D3DRS_ALPHAREF, "010", 8, ""},
        {"trailing text ignored", RenderValue, D3DRS_ALPHAREF, " 12abc", 12, ""},
        {"blend keyword", RenderValue, D3DRS_SRCBLEND, "InvSrcAlpha", 6, ""},
        {"blend factor absent", RenderValue, D3DRS_DESTBLEND, "BlendFactor", 0, nullptr},
        {"z buffer keyword", RenderValue, D3DRS_ZENABLE, "UseW", 2, ""},
        {"vertex blend", RenderValue, D3DRS_VERTEXBLEND, "0Weights", 256, ""},
        {"cull", RenderValue, D3DRS_CULLMODE, "none", 1, ""},
    };
    // Each case starts with a fresh message string, so text left by an earlier case cannot make an
    // accepted case look refused.
    for (const ValueCase& c : cases)
    {
        std::string expected;
        int32_t value = c.parse(c.state, c.text, expected);
        EXPECT_EQ(c.value, value) << c.label;
        if (c.expected)
            EXPECT_EQ(c.expected, expected) << c.label;
        else
            EXPECT_FALSE(expected.empty()) << c.label;
    }
}

// A refused name fills the message with every key of its table, upper case, sorted and joined by
// ", ". The cases " ZEnable" and "PointSize_Min" show that neither blanks nor underscores are
// skipped when matching.
TEST(StateTables, NamesAreFoundIgnoringCaseAndRefusedWithTheSortedKeys)
{
    typedef int32_t (*NameLookup)(const std::string&, std::string&);
    struct Case
    {
        NameLookup lookup;
        const char* text;
        int32_t code;
        const char* expected;
    } cases[] = {
        {LookupTextureStageState, "colorop", D3DTSS_COLOROP, ""},
        {LookupTextureStageState, "ColourOp", 0,
         "ALPHAARG0, ALPHAARG1, ALPHAARG2, ALPHAOP, BUMPENVLOFFSET, BUMPENVLSCALE, BUMPENVMAT00, BUMPENVMAT01, "
         "BUMPENVMAT10, BUMPENVMAT11, COLORARG0, COLORARG1, COLORARG2, COLOROP, RESULTARG, TEXCOORDINDEX, "
         "TEXTURETRANSFORMFLAGS"},
        {LookupTextureStageState, "Constant", 0, nullptr},
        {LookupSamplerState, "MaxAnisotropy", D3DSAMP_MAXANISOTROPY, ""},
        {LookupSamplerState, "SRGBTexture", 0,
         "ADDRESSU, ADDRESSV, ADDRESSW, BORDERCOLOR, MAGFILTER, MAXANISOTROPY, MAXMIPLEVEL, MINFILTER, MIPFILTER, "
         "MIPMAPLODBIAS"},
        {LookupRenderState, "PointSizeMin", D3DRS_POINTSIZE_MIN, ""},
        {LookupRenderState, "PointSize_Min", 0, nullptr},
        {LookupRenderState, "DepthBias", D3DRS_DEPTHBIAS, ""},
        {LookupRenderState, "SeparateAlphaBlendEnable", 0, nullptr},
        {LookupRenderState, " ZEnable", 0, nullptr},
        {LookupTransform, "Texture7", D3DTS_TEXTURE7, ""},
        {LookupTransform, "World", 0,
         "PROJECTION, TEXTURE0, TEXTURE1, TEXTURE2, TEXTURE3, TEXTURE4, TEXTURE5, TEXTURE6, TEXTURE7, VIEW"},
        {LookupDeclarationType, "Color", D3DDECLTYPE_D3DCOLOR, ""},
        {LookupDeclarationType, "Float5", 0, "COLOR, FLOAT1, FLOAT2, FLOAT3, FLOAT4, SHORT2, SHORT4, UBYTE4"},
        {LookupDeclarationUsage, "TexCoord", D3DDECLUSAGE_TEXCOORD, ""},
        {LookupDeclarationUsage, "PSize", 0, nullptr},
    };
    for (const Case& c : cases)
    {
        std::string expected;
        EXPECT_EQ(c.code, c.lookup(c.text, expected)) << c.text;
        if (c.expected)
            EXPECT_EQ(c.expected, expected) << c.text;
        else
            EXPECT_FALSE(expected.empty()) << c.text;
    }
}

TEST(StateTables, EveryRenderStateNameHasItsValueForm)
{
    // One representative literal per value form; every listed name must accept it.
    const char* keywordStates[] = {"ZEnable", "FillMode", "ShadeMode", "SrcBlend", "DestBlend", "CullMode", "ZFunc",
                                   "AlphaFunc", "FogTableMode", "StencilFail", "StencilZFail", "StencilPass",
                                   "StencilFunc", "FogVertexMode", "DiffuseMaterialSource", "SpecularMaterialSource",
                                   "AmbientMaterialSource", "EmissiveMaterialSource", "VertexBlend", "PatchEdgeStyle",
                                   "DebugMonitorToken", "BlendOp"};
    const char* truthStates[] = {"ZWriteEnable", "AlphaTestEnable", "LastPixel", "DitherEnable", "AlphaBlendEnable",
                                 "FogEnable", "SpecularEnable", "RangeFogEnable", "StencilEnable", "Clipping",
                                 "Lighting", "ColorVertex", "LocalViewer", "NormalizeNormals", "PointSpriteEnable",
                                 "PointScaleEnable", "MultisampleAntialias", "IndexedVertexBlendEnable"};
    const char* integerStates[] = {"AlphaRef", "FogColor", "StencilRef", "StencilMask", "StencilWriteMask",
                                   "TextureFactor", "Wrap0", "Wrap1", "Wrap2", "Wrap3", "Wrap4", "Wrap5", "Wrap6",
                                   "Wrap7", "Ambient", "ClipPlaneEnable", "MultisampleMask", "ColorWriteEnable"};
    const char* floatStates[] = {"FogStart", "FogEnd", "FogDensity", "PointSize", "PointSizeMin", "PointScaleA",
                                 "PointScaleB", "PointScaleC", "PointSizeMax", "TweenFactor", "DepthBias"};
    // Asserts first that the name is known. ASSERT_TRUE inside the lambda leaves only the lambda,
    // so a failed lookup skips that one check and the loops go on.
    auto check = [](const char* name, const char* literal, bool accepted) {
        std::string expected;
        int32_t state = LookupRenderState(name, expected);
        ASSERT_TRUE(expected.empty()) << name;
        ParseRenderStateValue(literal, state, expected);
        EXPECT_EQ(accepted, expected.empty()) << name << " = " << literal;
    };
    for (const char* name : keywordStates)
        check(name, "NoSuchWord", false);
    // TRUE/FALSE states refuse the digit 1, while integer and float states refuse TRUE, so each
    // group checks one literal of its own form and one of another.
    for (const char* name : truthStates)
    {
        check(name, "TRUE", true);
        check(name, "1", false);
    }
    for (const char* name : integerStates)
    {
        check(name, "0x10", true);
        check(name, "TRUE", false);
    }
    for (const char* name : floatStates)
    {
        check(name, "2.5", true);
        check(name, "TRUE", false);
    }
}

TEST(StateTables, DeclarationTypeSizes)
{
    // Sizes are bytes per element: FloatN takes 4·N, COLOR and UBYTE4 take four bytes, and SHORTn
    // takes 2 bytes per component.
    const std::pair<const char*, uint32_t> cases[] = {{"Float1", 4},  {"Float2", 8},  {"Float3", 12}, {"Float4", 16},
                                                      {"Color", 4},   {"UByte4", 4},  {"Short2", 4},  {"Short4", 8}};
    for (const auto& c : cases)
    {
        std::string expected;
        EXPECT_EQ(c.second, GetDeclarationTypeSize(LookupDeclarationType(c.first, expected))) << c.first;
    }
}
