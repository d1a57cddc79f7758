/*
 * Translates effect-file keywords, with case ignored, into Direct3D 9 state and declaration codes.
 * It also parses each state's value in the form that state takes: a keyword from a value table,
 * TRUE or FALSE, a decimal or hexadecimal integer, or a float passed as its bit pattern. Failure
 * is signalled by returning 0 with expected holding the accepted words, so callers must check
 * expected rather than the result, since 0 is also a valid code. Render states keep name, code and
 * value form in one table built on first use, while texture-stage and sampler values are chosen by
 * switching on the d3d9 constants.
 */
#include "StateTables.h"

#include <d3d9.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Says how a render state's value text is read; see ParseValue.
enum ValueForm
{
    FormKeyword,
    FormTruth,
    FormInteger,
    FormFloat
};

struct RenderStateRow
{
    ValueForm form;
    // Null for every form except FormKeyword.
    const KeywordTable* values;
};

// For ParseTextureStageValue to parse a value for one of these states, the state's code here must
// equal the D3DTSS_ constant its switch names.
const KeywordTable& TextureStageStates()
{
    static const KeywordTable table = {
        {"COLOROP", 1},        {"COLORARG1", 2},     {"COLORARG2", 3},     {"ALPHAOP", 4},
        {"ALPHAARG1", 5},      {"ALPHAARG2", 6},     {"BUMPENVMAT00", 7},  {"BUMPENVMAT01", 8},
        {"BUMPENVMAT10", 9},   {"BUMPENVMAT11", 10}, {"TEXCOORDINDEX", 11}, {"BUMPENVLSCALE", 22},
        {"BUMPENVLOFFSET", 23}, {"TEXTURETRANSFORMFLAGS", 24}, {"COLORARG0", 26}, {"ALPHAARG0", 27},
        {"RESULTARG", 28}};
    return table;
}

// The same rule holds here against the D3DSAMP_ constants in ParseSamplerValue.
const KeywordTable& SamplerStates()
{
    static const KeywordTable table = {{"ADDRESSU", 1},  {"ADDRESSV", 2},      {"ADDRESSW", 3},   {"BORDERCOLOR", 4},
                                       {"MAGFILTER", 5}, {"MINFILTER", 6},     {"MIPFILTER", 7},  {"MIPMAPLODBIAS", 8},
                                       {"MAXMIPLEVEL", 9}, {"MAXANISOTROPY", 10}};
    return table;
}

const KeywordTable& Transforms()
{
    static const KeywordTable table = {{"VIEW", 2},      {"PROJECTION", 3}, {"TEXTURE0", 16}, {"TEXTURE1", 17},
                                       {"TEXTURE2", 18}, {"TEXTURE3", 19},  {"TEXTURE4", 20}, {"TEXTURE5", 21},
                                       {"TEXTURE6", 22}, {"TEXTURE7", 23}};
    return table;
}

// GetDeclarationTypeSize gives 0 for any code here that does not equal one of its D3DDECLTYPE_
// cases.
const KeywordTable& DeclarationTypes()
{
    static const KeywordTable table = {{"FLOAT1", 0}, {"FLOAT2", 1}, {"FLOAT3", 2}, {"FLOAT4", 3},
                                       {"COLOR", 4},  {"UBYTE4", 5}, {"SHORT2", 6}, {"SHORT4", 7}};
    return table;
}

const KeywordTable& DeclarationUsages()
{
    static const KeywordTable table = {{"POSITION", 0}, {"BLENDWEIGHT", 1}, {"BLENDINDICES", 2}, {"NORMAL", 3},
                                       {"TEXCOORD", 5}, {"TANGENT", 6},     {"BINORMAL", 7},     {"COLOR", 10}};
    return table;
}

// Texture-stage value tables.
const KeywordTable kTextureOps = {
    {"DISABLE", 1},          {"SELECTARG1", 2},          {"SELECTARG2", 3},
    {"MODULATE", 4},         {"MODULATE2X", 5},          {"MODULATE4X", 6},
    {"ADD", 7},              {"ADDSIGNED", 8},           {"ADDSIGNED2X", 9},
    {"SUBTRACT", 10},        {"ADDSMOOTH", 11},          {"BLENDDIFFUSEALPHA", 12},
    {"BLENDTEXTUREALPHA", 13}, {"BLENDFACTORALPHA", 14}, {"BLENDTEXTUREALPHAPM", 15},
    {"BLENDCURRENTALPHA", 16}, {"PREMODULATE", 17},      {"MODULATEALPHAADDCOLOR", 18},
    {"MODULATECOLORADDALPHA", 19}, {"MODULATEINVALPHAADDCOLOR", 20}, {"MODULATEINVCOLORADDALPHA", 21},
    {"BUMPENVMAP", 22},      {"BUMPENVMAPLUMINANCE", 23}, {"DOTPRODUCT3", 24},
    {"MULTIPLYADD", 25},     {"LERP", 26}};
const KeywordTable kTextureArgs = {{"DIFFUSE", 0},  {"CURRENT", 1}, {"TEXTURE", 2},     {"TFACTOR", 3},
                                   {"SPECULAR", 4}, {"TEMP", 5},    {"SELECTMASK", 15}};
// Tried only after the text fails to parse as an integer; see the TEXCOORDINDEX case.
const KeywordTable kTexCoordFlags = {
    {"CAMERASPACENORMAL", 0x10000}, {"CAMERASPACEPOSITION", 0x20000}, {"CAMERASPACEREFLECTIONVECTOR", 0x30000}};
// Combined flags are whole keys: the text must read exactly "COUNT2|PROJECTED" after uppercasing,
// with no spaces, and other combinations are rejected.
const KeywordTable kTransformFlags = {{"DISABLE", 0},          {"COUNT1", 1},           {"COUNT2", 2},
                                      {"COUNT3", 3},           {"COUNT4", 4},           {"PROJECTED", 256},
                                      {"COUNT1|PROJECTED", 257}, {"COUNT2|PROJECTED", 258}, {"COUNT3|PROJECTED", 259},
                                      {"COUNT4|PROJECTED", 260}};

// Sampler value tables.
const KeywordTable kAddressModes = {{"WRAP", 1}, {"MIRROR", 2}, {"CLAMP", 3}, {"BORDER", 4}, {"MIRRORONCE", 5}};
const KeywordTable kFilters = {{"NONE", 0}, {"POINT", 1}, {"LINEAR", 2}, {"ANISOTROPIC", 3}};

// Render-state value tables.
const KeywordTable kZBuffer = {{"FALSE", 0}, {"TRUE", 1}, {"USEW", 2}};
const KeywordTable kFillModes = {{"POINT", 1}, {"WIREFRAME", 2}, {"SOLID", 3}};
const KeywordTable kShadeModes = {{"FLAT", 1}, {"GOURAUD", 2}, {"PHONG", 3}};
const KeywordTable kBlends = {{"ZERO", 1},         {"ONE", 2},          {"SRCCOLOR", 3},     {"INVSRCCOLOR", 4},
                              {"SRCALPHA", 5},     {"INVSRCALPHA", 6},  {"DESTALPHA", 7},    {"INVDESTALPHA", 8},
                              {"DESTCOLOR", 9},    {"INVDESTCOLOR", 10}, {"SRCALPHASAT", 11}, {"BOTHSRCALPHA", 12},
                              {"BOTHINVSRCALPHA", 13}};
const KeywordTable kCullModes = {{"NONE", 1}, {"CW", 2}, {"CCW", 3}};
const KeywordTable kCompareFuncs = {{"NEVER", 1},   {"LESS", 2},     {"EQUAL", 3},        {"LESSEQUAL", 4},
                                    {"GREATER", 5}, {"NOTEQUAL", 6}, {"GREATEREQUAL", 7}, {"ALWAYS", 8}};
const KeywordTable kFogModes = {{"NONE", 0}, {"EXP", 1}, {"EXP2", 2}, {"LINEAR", 3}};
const KeywordTable kStencilOps = {{"KEEP", 1},    {"ZERO", 2},   {"REPLACE", 3}, {"INCRSAT", 4},
                                  {"DECRSAT", 5}, {"INVERT", 6}, {"INCR", 7},    {"DECR", 8}};
const KeywordTable kMaterialSources = {{"MATERIAL", 0}, {"COLOR1", 1}, {"COLOR2", 2}};
const KeywordTable kVertexBlends = {{"DISABLE", 0},  {"1WEIGHTS", 1},   {"2WEIGHTS", 2},
                                    {"3WEIGHTS", 3}, {"TWEENING", 255}, {"0WEIGHTS", 256}};
const KeywordTable kPatchEdgeStyles = {{"DISCRETE", 0}, {"CONTINUOUS", 1}};
const KeywordTable kDebugMonitorTokens = {{"ENABLE", 0}, {"DISABLE", 1}};
const KeywordTable kBlendOps = {{"ADD", 1}, {"SUBTRACT", 2}, {"REVSUBTRACT", 3}, {"MIN", 4}, {"MAX", 5}};

// A single instance, built on the first call to RenderStates, indexes each render state both by
// name, for LookupRenderState, and by code, for ParseRenderStateValue.
struct RenderStateTables
{
    KeywordTable names;
    std::map<int32_t, RenderStateRow> rows;

    // A repeated name or code overwrites the earlier entry rather than adding a second one.
    void Add(const char* name, int32_t code, ValueForm form, const KeywordTable* values = nullptr)
    {
        names[name] = code;
        // The value tables are namespace-scope globals, so rows keep pointers to them for the life
        // of the program.
        rows[code] = RenderStateRow{form, values};
    }

    RenderStateTables()
    {
        Add("ZENABLE", 7, FormKeyword, &kZBuffer);
        Add("FILLMODE", 8, FormKeyword, &kFillModes);
        Add("SHADEMODE", 9, FormKeyword, &kShadeModes);
        Add("SRCBLEND", 19, FormKeyword, &kBlends);
        Add("DESTBLEND", 20, FormKeyword, &kBlends);
        Add("CULLMODE", 22, FormKeyword, &kCullModes);
        Add("ZFUNC", 23, FormKeyword, &kCompareFuncs);
        Add("ALPHAFUNC", 25, FormKeyword, &kCompareFuncs);
        Add("FOGTABLEMODE", 35, FormKeyword, &kFogModes);
        Add("STENCILFAIL", 53, FormKeyword, &kStencilOps);
        Add("STENCILZFAIL", 54, FormKeyword, &kStencilOps);
        Add("STENCILPASS", 55, FormKeyword, &kStencilOps);
        Add("STENCILFUNC", 56, FormKeyword, &kCompareFuncs);
        Add("FOGVERTEXMODE", 140, FormKeyword, &kFogModes);
        Add("DIFFUSEMATERIALSOURCE", 145, FormKeyword, &kMaterialSources);
        Add("SPECULARMATERIALSOURCE", 146, FormKeyword, &kMaterialSources);
        Add("AMBIENTMATERIALSOURCE", 147, FormKeyword, &kMaterialSources);
        Add("EMISSIVEMATERIALSOURCE", 148, FormKeyword, &kMaterialSources);
        Add("VERTEXBLEND", 151, FormKeyword, &kVertexBlends);
        Add("PATCHEDGESTYLE", 163, FormKeyword, &kPatchEdgeStyles);
        Add("DEBUGMONITORTOKEN", 165, FormKeyword, &kDebugMonitorTokens);
        Add("BLENDOP", 171, FormKeyword, &kBlendOps);

        // Truth-valued states accept only TRUE or FALSE, stored as 1 or 0.
        const std::pair<const char*, int32_t> truths[] = {
            {"ZWRITEENABLE", 14},   {"ALPHATESTENABLE", 15},   {"LASTPIXEL", 16},         {"DITHERENABLE", 26},
            {"ALPHABLENDENABLE", 27}, {"FOGENABLE", 28},       {"SPECULARENABLE", 29},    {"RANGEFOGENABLE", 48},
            {"STENCILENABLE", 52},  {"CLIPPING", 136},         {"LIGHTING", 137},         {"COLORVERTEX", 141},
            {"LOCALVIEWER", 142},   {"NORMALIZENORMALS", 143}, {"POINTSPRITEENABLE", 156}, {"POINTSCALEENABLE", 157},
            {"MULTISAMPLEANTIALIAS", 161}, {"INDEXEDVERTEXBLENDENABLE", 167}};
        for (const auto& row : truths)
            Add(row.first, row.second, FormTruth);

        // Integer-valued states accept anything ParseInteger reads, so colours and masks can be
        // written in hexadecimal.
        const std::pair<const char*, int32_t> integers[] = {
            {"ALPHAREF", 24},        {"FOGCOLOR", 34},   {"STENCILREF", 57},      {"STENCILMASK", 58},
            {"STENCILWRITEMASK", 59}, {"TEXTUREFACTOR", 60}, {"WRAP0", 128},     {"WRAP1", 129},
            {"WRAP2", 130},          {"WRAP3", 131},     {"WRAP4", 132},          {"WRAP5", 133},
            {"WRAP6", 134},          {"WRAP7", 135},     {"AMBIENT", 139},        {"CLIPPLANEENABLE", 152},
            {"MULTISAMPLEMASK", 162}, {"COLORWRITEENABLE", 168}};
        for (const auto& row : integers)
            Add(row.first, row.second, FormInteger);

        // Float-valued states are stored as the float's bit pattern, because SetRenderState takes
        // a DWORD.
        const std::pair<const char*, int32_t> floats[] = {
            {"FOGSTART", 36},     {"FOGEND", 37},       {"FOGDENSITY", 38},   {"POINTSIZE", 154},
            {"POINTSIZEMIN", 155}, {"POINTSCALEA", 158}, {"POINTSCALEB", 159}, {"POINTSCALEC", 160},
            {"POINTSIZEMAX", 166}, {"TWEENFACTOR", 170}, {"DEPTHBIAS", 195}};
        for (const auto& row : floats)
            Add(row.first, row.second, FormFloat);
    }
};

const RenderStateTables& RenderStates()
{
    static const RenderStateTables tables;
    return tables;
}

// Tables are keyed in upper case, so the text is uppercased before lookup and "cw" finds "CW".
int32_t LookupName(const KeywordTable& table, const std::string& text, std::string& expected)
{
    return LookupKeyword(table, ToUpperAscii(text), expected);
}

int32_t FloatBits(float value)
{
    int32_t bits;
    // memcpy copies the bits without converting, so 1.0f becomes 0x3F800000, not 1.
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The form comes from the render-state row or is fixed by the texture-stage and sampler parsers.
// FormKeyword needs a non-null table.
int32_t ParseValue(ValueForm form, const KeywordTable* values, const std::string& text, std::string& expected)
{
    switch (form)
    {
    case FormKeyword:
        return LookupName(*values, text, expected);
    case FormTruth:
        if (EqualsIgnoreCase(text, "FALSE"))
            return 0;
        if (EqualsIgnoreCase(text, "TRUE"))
            return 1;
        // Anything else, including "1" or "yes", fails with 0.
        expected = "TRUE or FALSE";
        return 0;
    case FormInteger:
    {
        int32_t value = 0;
        if (ParseInteger(text, value))
            return value;
        expected = "dec or hex number";
        return 0;
    }
    case FormFloat:
    {
        float value = 0.0f;
        if (ParseFloat(text, value))
            return FloatBits(value);
        expected = "float number";
        return 0;
    }
    }
    return 0;
}
}

std::string ToUpperAscii(const std::string& text)
{
    std::string upper(text);
    for (char& c : upper)
    {
        // Only ASCII letters change; all other bytes pass through unchanged.
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b)
{
    // Comparing sizes first skips both copies when the lengths differ.
    return a.size() == b.size() && ToUpperAscii(a) == ToUpperAscii(b);
}

bool ParseInteger(const std::string& text, int32_t& value)
{
    const char* start = text.c_str();
    char* end = nullptr;
    // Base 0 reads what "%i" reads: sign, 0x hexadecimal, leading-zero octal.
    long long number = strtoll(start, &end, 0);
    // Leading whitespace is skipped and trailing text is ignored, so "12px" reads as 12.
    if (end != start)
    {
        // Keeps the low 32 bits, so "0xFFFFFFFF" gives -1 and "4294967296" gives 0.
        value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(number)));
        return true;
    }
    // Reached only when strtoll reads nothing from the text.
    unsigned int hex = 0;
    if (sscanf(start, "0x%x", &hex) == 1)
    {
        value = static_cast<int32_t>(hex);
        return true;
    }
    return false;
}

bool ParseFloat(const std::string& text, float& value)
{
    const char* start = text.c_str();
    char* end = nullptr;
    // As with integers, trailing text is ignored, so "1.5f" reads as 1.5.
    float number = strtof(start, &end);
    if (end == start)
        return false;
    value = number;
    return true;
}

// Expects upper-case text. On a miss it returns 0 and appends every key, comma-separated in the
// table's iteration order, to expected without clearing it first.
int32_t LookupKeyword(const KeywordTable& table, const std::string& upperText, std::string& expected)
{
    auto found = table.find(upperText);
    if (found != table.end())
        return found->second;
    for (auto it = table.begin(); it != table.end(); ++it)
    {
        if (it != table.begin())
            expected += ", ";
        expected += it->first;
    }
    return 0;
}

int32_t LookupTextureStageState(const std::string& text, std::string& expected)
{
    return LookupName(TextureStageStates(), text, expected);
}

int32_t LookupSamplerState(const std::string& text, std::string& expected)
{
    return LookupName(SamplerStates(), text, expected);
}

// Only names added through RenderStateTables::Add are known.
int32_t LookupRenderState(const std::string& text, std::string& expected)
{
    return LookupName(RenderStates().names, text, expected);
}

int32_t LookupTransform(const std::string& text, std::string& expected)
{
    return LookupName(Transforms(), text, expected);
}

int32_t LookupDeclarationType(const std::string& text, std::string& expected)
{
    return LookupName(DeclarationTypes(), text, expected);
}

int32_t LookupDeclarationUsage(const std::string& text, std::string& expected)
{
    return LookupName(DeclarationUsages(), text, expected);
}

int32_t ParseTextureStageValue(int32_t state, const std::string& text, std::string& expected)
{
    switch (state)
    {
    case D3DTSS_COLOROP:
    case D3DTSS_ALPHAOP:
        return ParseValue(FormKeyword, &kTextureOps, text, expected);
    case D3DTSS_COLORARG0:
    case D3DTSS_COLORARG1:
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAARG0:
    case D3DTSS_ALPHAARG1:
    case D3DTSS_ALPHAARG2:
    case D3DTSS_RESULTARG:
        return ParseValue(FormKeyword, &kTextureArgs, text, expected);
    // These states take floats, returned as bit patterns through FloatBits.
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11:
    case D3DTSS_BUMPENVLSCALE:
    case D3DTSS_BUMPENVLOFFSET:
        return ParseValue(FormFloat, nullptr, text, expected);
    case D3DTSS_TEXCOORDINDEX:
    {
        // TEXCOORDINDEX tries a plain number first. Only when that fails is a keyword tried, and
        // its error text is prefixed so the message lists both forms.
        int32_t value = 0;
        if (ParseInteger(text, value))
            return value;
        std::string keys;
        value = LookupName(kTexCoordFlags, text, keys);
        if (!keys.empty())
            expected = "Dec or Hex number or " + keys;
        return value;
    }
    case D3DTSS_TEXTURETRANSFORMFLAGS:
        return ParseValue(FormKeyword, &kTransformFlags, text, expected);
    }
    // Any other state returns 0 without touching expected, so it is not reported as an error.
    return 0;
}

int32_t ParseSamplerValue(int32_t state, const std::string& text, std::string& expected)
{
    switch (state)
    {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV:
    case D3DSAMP_ADDRESSW:
        return ParseValue(FormKeyword, &kAddressModes, text, expected);
    case D3DSAMP_MAGFILTER:
    case D3DSAMP_MINFILTER:
    case D3DSAMP_MIPFILTER:
        return ParseValue(FormKeyword, &kFilters, text, expected);
    case D3DSAMP_MIPMAPLODBIAS:
        return ParseValue(FormFloat, nullptr, text, expected);
    // These states take integers, so a border colour can be written in hexadecimal.
    case D3DSAMP_BORDERCOLOR:
    case D3DSAMP_MAXMIPLEVEL:
    case D3DSAMP_MAXANISOTROPY:
        return ParseValue(FormInteger, nullptr, text, expected);
    }
    // Unlisted sampler states likewise return 0 with no error.
    return 0;
}

int32_t ParseRenderStateValue(const std::string& text, int32_t state, std::string& expected)
{
    const auto& rows = RenderStates().rows;
    auto row = rows.find(state);
    // An unknown code returns 0 without filling expected.
    if (row == rows.end())
        return 0;
    return ParseValue(row->second.form, row->second.values, text, expected);
}

// Returns the byte size of one element of the declaration type, from 4 to 16, or 0 for any type
// not listed.
uint32_t GetDeclarationTypeSize(int32_t type)
{
    switch (type)
    {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_SHORT2:
        return 4;
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_SHORT4:
        return 8;
    case D3DDECLTYPE_FLOAT3:
        return 12;
    case D3DDECLTYPE_FLOAT4:
        return 16;
    }
    return 0;
}
