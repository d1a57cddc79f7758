/*
 * Writes a snapshot of the current Direct3D 9 device state into a folder: text files for render
 * states, texture-stage states, transform matrices, the material and the bound shaders, plus one
 * BMP per texture surface. DumpDeviceState is the entry point. It creates the folder and calls
 * each dump in turn. Each dump opens its own file and returns quietly if it cannot. The name
 * tables turn numeric state and value codes into readable text. RenderStateValueText and
 * TextureStageStateValueText choose, for each state, whether its value is shown as a boolean, a
 * table name, hex or a float.
 */
#include "Effects/DeviceStateDump.h"

#include "Platform/FormatString.h"
#include "Render/RenderDevice.h"

#include <d3dx9.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace
{
// Ordered by key, so iterating a table visits its codes in ascending order. Every dump that walks
// a table relies on that order.
typedef std::map<DWORD, const char*> NameList;

// Empty for a value missing from its list.
std::string NameOf(const NameList& names, DWORD value)
{
    auto found = names.find(value);
    return found != names.end() ? found->second : "";
}

// Shows the raw code for anything no table names, for example "Undefined: 42".
std::string Undefined(DWORD value)
{
    return FormatString("Undefined: %u", static_cast<unsigned>(value));
}

// Reads the DWORD's bits as an IEEE float instead of converting its integer value, since the
// device stores float states bit for bit. For example, 0x3F800000 gives "1.000000".
std::string FloatText(DWORD bits)
{
    float value;
    // memcpy copies the bits without breaking strict aliasing, which a pointer cast would do.
    memcpy(&value, &bits, sizeof(value));
    return FormatString("%f", value);
}

// Each render state the dump reads, keyed by its numeric code. Only codes listed here are written
// to RenderStates.txt.
const NameList kRenderStateNames = {
    {7, "ZEnable"}, {8, "FillMode"}, {9, "ShadeMode"}, {14, "ZWriteEnable"}, {15, "AlphaTestEnable"},
    {16, "LastPixel"}, {19, "SrcBlend"}, {20, "DestBlend"}, {22, "CullMode"}, {23, "ZFunc"}, {24, "AlphaRef"},
    {25, "AlphaFunc"}, {26, "DitherEnable"}, {27, "AlphaBlendEnable"}, {28, "FogEnable"}, {29, "SpecularEnable"},
    {34, "FogColor"}, {35, "FogTableMode"}, {36, "FogStart"}, {37, "FogEnd"}, {38, "FogDensity"},
    {48, "RangeFogEnable"}, {52, "StencilEnable"}, {53, "StencilFail"}, {54, "StencilZFail"}, {55, "StencilPass"},
    {56, "StencilFunc"}, {57, "StencilRef"}, {58, "StencilMask"}, {59, "StencilWriteMask"}, {60, "TextureFactor"},
    {128, "Wrap0"}, {129, "Wrap1"}, {130, "Wrap2"}, {131, "Wrap3"}, {132, "Wrap4"}, {133, "Wrap5"}, {134, "Wrap6"},
    {135, "Wrap7"}, {136, "Clipping"}, {137, "Lighting"}, {139, "Ambient"}, {140, "FogVertexMode"},
    {141, "ColorVertex"}, {142, "LocalViewer"}, {143, "NormalizeNormals"}, {145, "DiffuseMaterialSource"},
    {146, "SpecularMaterialSource"}, {147, "AmbientMaterialSource"}, {148, "EmissiveMaterialSource"},
    {151, "VertexBlend"}, {152, "ClipPlaneEnable"}, {154, "PointSize"}, {155, "PointSizeMin"},
    {156, "PointSpriteEnable"}, {157, "PointScaleEnable"}, {158, "PointScaleA"}, {159, "PointScaleB"},
    {160, "PointScaleC"}, {161, "MultisampleAntialias"}, {162, "MustisampleMask"}, {163, "PatchEdgeStyle"},
    {165, "DebugMonitorToken"}, {166, "PointSizeMax"}, {167, "IndexedVertexBlendEnable"}, {168, "ColorWriteEnable"},
    {170, "TweenFactor"}, {171, "BlendOp"}, {195, "DepthBias"}};

const NameList kBlends = {{1, "Zero"},         {2, "One"},          {3, "SrcColor"},     {4, "InvSrcColor"},
                          {5, "SrcAlpha"},     {6, "InvSrcAlpha"},  {7, "DestAlpha"},    {8, "InvDestAlpha"},
                          {9, "DestColor"},    {10, "InvDestColor"}, {11, "SrcAlphaSat"}, {12, "BothSrcAlpha"},
                          {13, "BothInvSrcAlpha"}};
const NameList kFillModes = {{1, "Point"}, {2, "WireFrame"}, {3, "Solid"}};
const NameList kShadeModes = {{1, "Flat"}, {2, "Gouraud"}, {3, "Phong"}};
const NameList kCullModes = {{1, "None"}, {2, "Front"}, {3, "Back"}};
const NameList kComparisons = {{1, "Never"},   {2, "Less"},     {3, "Equal"},        {4, "LessEqual"},
                               {5, "Greater"}, {6, "NotEqual"}, {7, "GreaterEqual"}, {8, "Always"}};
// Starts at 0, unlike most value tables, so a zero fog mode prints as "None" rather than as empty
// text.
const NameList kFogModes = {{0, "None"}, {1, "Exp"}, {2, "Exp2"}, {3, "Linear"}};
const NameList kStencilOps = {{1, "Keep"},    {2, "Zero"},   {3, "Replace"}, {4, "IncrSat"},
                              {5, "DecrSat"}, {6, "Invert"}, {7, "Incr"},    {8, "Decr"}};
const NameList kMaterialSources = {{0, "Material"}, {1, "Diffuse"}, {2, "Specular"}};
// The keys are not contiguous: 255 and 256 are separate codes, so a lookup only matches these
// exact values.
const NameList kVertexBlends = {{0, "Disable"},  {1, "1Weights"},   {2, "2Weights"},
                                {3, "3Weights"}, {255, "Tweening"}, {256, "0Weights"}};
const NameList kPatchEdges = {{0, "Discrete"}, {1, "Continuous"}};
const NameList kBlendOps = {{1, "Add"}, {2, "Subtract"}, {3, "RevSubtract"}, {4, "Min"}, {5, "Max"}};

// Stage states read for each of the eight stages. Only these codes appear in
// TextureStageStates.txt.
const NameList kStageStateNames = {
    {1, "ColorOp"},       {2, "ColorArg1"},      {3, "ColorArg2"},     {4, "AlphaOp"},
    {5, "AlphaArg1"},     {6, "AlphaArg2"},      {7, "BumpenvMat00"},  {8, "BumpenvMat01"},
    {9, "BumpenvMat10"},  {10, "BumpenvMat11"},  {11, "TexcoordIndex"}, {22, "BumpenvScale"},
    {23, "BumpenvLoffSet"}, {24, "TextureTransformFlags"}, {26, "ColorArg0"}, {27, "AlphaArg0"},
    {28, "ResultArg"}};
const NameList kTextureOps = {
    {1, "Disable"},           {2, "SelectArg1"},         {3, "SelectArg2"},
    {4, "Modulate"},          {5, "Modulate2x"},         {6, "Modulate4x"},
    {7, "Add"},               {8, "AddSigned"},          {9, "AddSigned2x"},
    {10, "Subtract"},         {11, "AddSmooth"},         {12, "BlendDiffuseAlpha"},
    {13, "BlendTextureAlpha"}, {14, "BlendFactorAlpha"}, {15, "BlendTextureAlphaPM"},
    {16, "BlendCurrentAlpha"}, {17, "Premodulate"},      {18, "ModulateAlpha_AddColor"},
    {19, "ModulateAlpha_AddAlpha"}, {20, "ModulateInvAlpha_AddColor"}, {21, "ModulateInvColor_AddAlpha"},
    {22, "BumpenvMap"},       {23, "BumpenvMapLuminance"}, {24, "DotProduct3"},
    {25, "MultiplyAdd"},      {26, "Lerp"}};
// NameOf matches exact values only. An argument combined with one of the flag entries, such as 2 +
// 16 = 18, has no entry and prints as empty text.
const NameList kTextureArgs = {{0, "Diffuse"}, {1, "Current"},     {2, "Texture"},      {3, "TFactor"},
                               {4, "Specular"}, {5, "Temp"},       {15, "SelectMask"},  {16, "Complement"},
                               {32, "AlphaReplicate"}};
const NameList kTransformFlags = {{0, "Disable"}, {1, "Count1"}, {2, "Count2"},
                                  {3, "Count3"},  {4, "Count4"}, {256, "Projected"}};

// Lets unique_ptr close the file when a dump returns early or finishes. unique_ptr never calls it
// for a null pointer, so a failed fopen is never passed to fclose.
struct FileCloser
{
    void operator()(FILE* pFile) const { fclose(pFile); }
};
typedef std::unique_ptr<FILE, FileCloser> FilePtr;

FilePtr OpenText(const std::string& path)
{
    // Text mode "wt" truncates any earlier dump at the same path. The result is null when the file
    // cannot be created.
    return FilePtr(fopen(path.c_str(), "wt"));
}

// Fetched on every call rather than cached, so each dump sees whatever device the render device
// holds at that moment.
IDirect3DDevice9* Device()
{
    return GetRenderDevice()->GetDevice();
}

// One matrix row per line, four values each, in m[row][column] order.
void WriteMatrix(FILE* pFile, const D3DMATRIX& m)
{
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
            fprintf(pFile, "%f ", m.m[row][column]);
        fprintf(pFile, "\n");
    }
}

// Takes ownership of the surface reference handed over by GetSurfaceLevel or GetCubeMapSurface and
// releases it after saving. A null surface, left by a failed lookup, is skipped.
void SaveSurface(IDirect3DSurface9* pSurface, const std::string& path)
{
    if (!pSurface)
        return;
    D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, pSurface, nullptr, nullptr);
    pSurface->Release();
}
}

// Unknown codes come back as "Undefined: <code>" rather than empty text, so every line in the file
// has a name.
std::string RenderStateName(DWORD state)
{
    auto found = kRenderStateNames.find(state);
    return found != kRenderStateNames.end() ? found->second : Undefined(state);
}

// Picks the value format from the state code. For example, state 22 with value 3 goes through
// kCullModes and gives "Back". A known state with a value missing from its table gives empty text.
std::string RenderStateValueText(DWORD state, DWORD value)
{
    switch (state)
    {
    // States whose values are shown as booleans: any nonzero value is "True".
    case 7: case 14: case 15: case 16: case 26: case 27: case 28: case 29: case 48: case 52: case 136: case 137:
    case 141: case 142: case 143: case 152: case 156: case 157: case 161: case 165: case 167: case 168:
        return value ? "True" : "False";
    case 8:
        return NameOf(kFillModes, value);
    case 9:
        return NameOf(kShadeModes, value);
    case 19: case 20:
        return NameOf(kBlends, value);
    case 22:
        return NameOf(kCullModes, value);
    case 23: case 25: case 56:
        return NameOf(kComparisons, value);
    case 35: case 140:
        return NameOf(kFogModes, value);
    case 53: case 54: case 55:
        return NameOf(kStencilOps, value);
    case 145: case 146: case 147: case 148:
        return NameOf(kMaterialSources, value);
    case 151:
        return NameOf(kVertexBlends, value);
    case 163:
        return NameOf(kPatchEdges, value);
    case 171:
        return NameOf(kBlendOps, value);
    // Colours, masks, reference values and bit fields, shown as eight hex digits, for example
    // 0x00ff00ff.
    case 24: case 34: case 57: case 58: case 59: case 60: case 128: case 129: case 130: case 131: case 132:
    case 133: case 134: case 135: case 139: case 162: case 195:
        return FormatString("0x%08x", static_cast<unsigned>(value));
    // States that store a float in the DWORD, decoded through FloatText.
    case 36: case 37: case 38: case 154: case 155: case 158: case 159: case 160: case 166: case 170:
        return FloatText(value);
    }
    // A state no case handles prints its own code here, not its value.
    return Undefined(state);
}

std::string TextureStageStateName(DWORD type)
{
    auto found = kStageStateNames.find(type);
    return found != kStageStateNames.end() ? found->second : Undefined(type);
}

// Chooses the format by stage-state code, as RenderStateValueText does for render states. A known
// type with an unknown value yields empty text.
std::string TextureStageStateValueText(DWORD type, DWORD value)
{
    switch (type)
    {
    case 1: case 4:
        return NameOf(kTextureOps, value);
    case 2: case 3: case 5: case 6: case 26: case 27: case 28:
        return NameOf(kTextureArgs, value);
    // The bump-environment matrix entries and scales are float bit patterns.
    case 7: case 8: case 9: case 10: case 22: case 23:
        return FloatText(value);
    case 11:
        return FormatString("0x%08x", static_cast<unsigned>(value));
    case 24:
        return NameOf(kTransformFlags, value);
    }
    // Reached only for a code the switch does not list, so the state code is shown here, not its
    // value.
    return Undefined(type);
}

// One "Name = value" line per entry of kRenderStateNames.
void DumpRenderStates(const std::string& path)
{
    FilePtr pFile = OpenText(path);
    if (!pFile)
        return;
    // Queries the device for each state separately. If GetRenderState fails, value stays 0 and is
    // printed as such.
    auto write = [&pFile](DWORD state) {
        DWORD value = 0;
        Device()->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &value);
        fprintf(pFile.get(), "%s = %s\n", RenderStateName(state).c_str(), RenderStateValueText(state, value).c_str());
    };
    // DepthBias is listed with the fog values it belongs with.
    for (const auto& entry : kRenderStateNames)
    {
        // DepthBias has the largest key, so map order would print it last. Skipping it here and
        // writing it right after FogDensity places it as the existing note says.
        if (entry.first == D3DRS_DEPTHBIAS)
            continue;
        write(entry.first);
        if (entry.first == D3DRS_FOGDENSITY)
            write(D3DRS_DEPTHBIAS);
    }
}

// Writes a "Stage: n" heading for stages 0 to 7, then every entry of kStageStateNames for that
// stage, indented by a tab.
void DumpTextureStageStates(const std::string& path)
{
    FilePtr pFile = OpenText(path);
    if (!pFile)
        return;
    for (DWORD stage = 0; stage < 8; ++stage)
    {
        fprintf(pFile.get(), "Stage: %u\n", static_cast<unsigned>(stage));
        for (const auto& entry : kStageStateNames)
        {
            DWORD value = 0;
            // Reads the state as the device holds it. A failed read leaves value at 0.
            Device()->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(entry.first), &value);
            fprintf(pFile.get(), "\t%s = %s\n", entry.second, TextureStageStateValueText(entry.first, value).c_str());
        }
    }
}

// The world, view and projection matrices, then the eight texture matrices, each under its own
// heading.
void DumpMatrices(const std::string& path)
{
    FilePtr pFile = OpenText(path);
    if (!pFile)
        return;
    // Matrices come from the render device's transform slots rather than from a device query.
    RenderDevice* pRenderDevice = GetRenderDevice();
    const std::pair<const char*, D3DTRANSFORMSTATETYPE> main[] = {
        {"World:\n", D3DTS_WORLD}, {"View:\n", D3DTS_VIEW}, {"Projections:\n", D3DTS_PROJECTION}};
    for (const auto& entry : main)
    {
        fprintf(pFile.get(), "%s", entry.first);
        WriteMatrix(pFile.get(), *pRenderDevice->GetTransformSlot(entry.second));
    }
    // D3DTS_TEXTURE0 to D3DTS_TEXTURE7 are consecutive in Direct3D 9, so adding i gives each
    // stage's texture transform.
    for (int i = 0; i < 8; ++i)
    {
        fprintf(pFile.get(), "Texture%02i:\n", i);
        WriteMatrix(pFile.get(),
                    *pRenderDevice->GetTransformSlot(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + i)));
    }
}

// Saves every mip level of each bound texture as a BMP named by stage and level. Cube maps get one
// file per face, for example Texture_2_NegY_0.bmp.
void DumpTextures(const std::string& folder)
{
    // Indexed by the D3DCUBEMAP_FACES value 0 to 5, so the order must match that enum.
    static const char* const kFaceNames[6] = {"PosX", "NegX", "PosY", "NegY", "PosZ", "NegZ"};
    for (DWORD stage = 0; stage < 8; ++stage)
    {
        IDirect3DBaseTexture9* pTexture = nullptr;
        // Stops at the first stage without a texture, so textures bound to later stages are not
        // saved. GetTexture adds a reference, released after all levels are written.
        if (FAILED(Device()->GetTexture(stage, &pTexture)) || !pTexture)
            return;
        DWORD levels = pTexture->GetLevelCount();
        // Only plain 2D and cube textures are saved. Any other resource type loops over its levels
        // without writing anything.
        D3DRESOURCETYPE type = pTexture->GetType();
        for (DWORD level = 0; level < levels; ++level)
        {
            if (type == D3DRTYPE_TEXTURE)
            {
                IDirect3DSurface9* pSurface = nullptr;
                static_cast<IDirect3DTexture9*>(pTexture)->GetSurfaceLevel(level, &pSurface);
                SaveSurface(pSurface, folder + FormatString("\\Texture_%u_%u.bmp", static_cast<unsigned>(stage),
                                                            static_cast<unsigned>(level)));
            }
            else if (type == D3DRTYPE_CUBETEXTURE)
            {
                for (int face = 0; face < 6; ++face)
                {
                    IDirect3DSurface9* pSurface = nullptr;
                    static_cast<IDirect3DCubeTexture9*>(pTexture)->GetCubeMapSurface(
                        static_cast<D3DCUBEMAP_FACES>(face), level, &pSurface);
                    SaveSurface(pSurface, folder + FormatString("\\Texture_%u_%s_%u.bmp", static_cast<unsigned>(stage),
                                                                kFaceNames[face], static_cast<unsigned>(level)));
                }
            }
        }
        // Balances the reference GetTexture added.
        pTexture->Release();
    }
}

// Writes the four material colours as RGBA floats, then the specular power.
void DumpMaterial(const std::string& path)
{
    FilePtr pFile = OpenText(path);
    if (!pFile)
        return;
    // Zero-initialised, so a failed GetMaterial prints zeros rather than stack garbage.
    D3DMATERIAL9 material = {};
    Device()->GetMaterial(&material);
    const std::pair<const char*, const D3DCOLORVALUE*> colours[] = {{"Ambient", &material.Ambient},
                                                                    {"Diffuse", &material.Diffuse},
                                                                    {"Emissive", &material.Emissive},
                                                                    {"Specular", &material.Specular}};
    for (const auto& colour : colours)
        fprintf(pFile.get(), "%s: R:%f G:%f B:%f A:%f\n", colour.first, colour.second->r, colour.second->g,
                colour.second->b, colour.second->a);
    fprintf(pFile.get(), "Power: %f\n", material.Power);
}

// Records only the addresses of the bound shader objects, which tells whether a shader is set and
// lets two dumps be compared. A null pointer means no shader is bound.
void DumpShaders(const std::string& path)
{
    FilePtr pFile = OpenText(path);
    if (!pFile)
        return;
    IDirect3DVertexShader9* pVertexShader = nullptr;
    IDirect3DPixelShader9* pPixelShader = nullptr;
    Device()->GetVertexShader(&pVertexShader);
    Device()->GetPixelShader(&pPixelShader);
    fprintf(pFile.get(), "VertexShader: 0x%p\n", static_cast<void*>(pVertexShader));
    fprintf(pFile.get(), "PixelShader: 0x%p\n", static_cast<void*>(pPixelShader));
    // Both getters add a reference, so each non-null shader is released once here.
    if (pVertexShader)
        pVertexShader->Release();
    if (pPixelShader)
        pPixelShader->Release();
}

// Writes every dump into the folder, one file per part, with texture images alongside.
void DumpDeviceState(const std::string& folder)
{
    // Without a device there is nothing to read, and no folder is created.
    if (!Device())
        return;
    // The result is ignored. If the folder already exists the call fails harmlessly and the dumps
    // overwrite the files inside it.
    CreateDirectoryA(folder.c_str(), nullptr);
    DumpRenderStates(folder + "\\RenderStates.txt");
    DumpTextureStageStates(folder + "\\TextureStageStates.txt");
    DumpMatrices(folder + "\\Matrices.txt");
    DumpTextures(folder);
    DumpMaterial(folder + "\\Material.txt");
    DumpShaders(folder + "\\Shaders.txt");
}
