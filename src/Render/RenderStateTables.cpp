/*
 * Describes each render state and texture-stage state that the cache tracks: its enum value, a
 * name for log lines, a default, a value range and whether the value is a float.
 * RenderDevice::SetDevice seeds the render-state cache from the defaults. VerifyStateCache draws
 * entries and random in-range values from both tables through RandomStateValue. The Get*Name
 * functions map a state back to its name by searching the same tables.
 */
#include "RenderStateTables.h"

#include <cstdlib>

namespace
{
// A maximum that means the whole 32-bit range; RandomStateValue gives it its own branch.
constexpr DWORD kAny = 0xFFFFFFFF;
// The bit pattern of 1.0f, used as the default of float states that start at one.
const DWORD kOne = FloatToDword(1.0f);

const TStateInfo kRenderStates[] = {
    {D3DRS_ZENABLE, "ZEnable", D3DZB_TRUE, 0, 2, false},
    {D3DRS_FILLMODE, "FillMode", D3DFILL_SOLID, 1, 3, false},
    {D3DRS_SHADEMODE, "ShadeMode", D3DSHADE_GOURAUD, 1, 3, false},
    {D3DRS_ZWRITEENABLE, "ZWriteEnable", TRUE, 0, 1, false},
    {D3DRS_ALPHATESTENABLE, "AlphaTestEnable", FALSE, 0, 1, false},
    {D3DRS_LASTPIXEL, "LastPixel", TRUE, 0, 1, false},
    {D3DRS_SRCBLEND, "SrcBlend", D3DBLEND_ONE, 1, 15, false},
    {D3DRS_DESTBLEND, "DestBlend", D3DBLEND_ZERO, 1, 15, false},
    {D3DRS_CULLMODE, "CullMode", D3DCULL_CCW, 1, 3, false},
    {D3DRS_ZFUNC, "ZFunc", D3DCMP_LESSEQUAL, 1, 8, false},
    {D3DRS_ALPHAREF, "AlphaRef", 0, 0, 255, false},
    {D3DRS_ALPHAFUNC, "AlphaFunc", D3DCMP_ALWAYS, 1, 8, false},
    {D3DRS_DITHERENABLE, "DitherEnable", FALSE, 0, 1, false},
    {D3DRS_ALPHABLENDENABLE, "AlphaBlendEnable", FALSE, 0, 1, false},
    {D3DRS_FOGENABLE, "FogEnable", FALSE, 0, 1, false},
    {D3DRS_SPECULARENABLE, "SpecularEnable", FALSE, 0, 1, false},
    {D3DRS_FOGCOLOR, "FogColor", 0, 0, kAny, false},
    {D3DRS_FOGTABLEMODE, "FogTableMode", D3DFOG_NONE, 0, 3, false},
    {D3DRS_FOGSTART, "FogStart", FloatToDword(0.0f), 0, 1, true},
    {D3DRS_FOGEND, "FogEnd", kOne, 0, 1, true},
    {D3DRS_FOGDENSITY, "FogDensity", kOne, 0, 1, true},
    {D3DRS_DEPTHBIAS, "DepthBias", 0, 0, 1, true},
    {D3DRS_RANGEFOGENABLE, "RangeFogEnable", FALSE, 0, 1, false},
    {D3DRS_STENCILENABLE, "StencilEnable", FALSE, 0, 1, false},
    {D3DRS_STENCILFAIL, "StencilFail", D3DSTENCILOP_KEEP, 1, 8, false},
    {D3DRS_STENCILZFAIL, "StencilZFail", D3DSTENCILOP_KEEP, 1, 8, false},
    {D3DRS_STENCILPASS, "StencilPass", D3DSTENCILOP_KEEP, 1, 8, false},
    {D3DRS_STENCILFUNC, "StencilFunc", D3DCMP_ALWAYS, 1, 8, false},
    {D3DRS_STENCILREF, "StencilRef", 0, 0, 255, false},
    {D3DRS_STENCILMASK, "StencilMask", 0xFFFFFFFF, 0, kAny, false},
    {D3DRS_STENCILWRITEMASK, "StencilWriteMask", 0xFFFFFFFF, 0, kAny, false},
    {D3DRS_TEXTUREFACTOR, "TextureFactor", 0xFFFFFFFF, 0, kAny, false},
    {D3DRS_WRAP0, "Wrap0", 0, 0, 15, false},
    {D3DRS_WRAP1, "Wrap1", 0, 0, 15, false},
    {D3DRS_WRAP2, "Wrap2", 0, 0, 15, false},
    {D3DRS_WRAP3, "Wrap3", 0, 0, 15, false},
    {D3DRS_WRAP4, "Wrap4", 0, 0, 15, false},
    {D3DRS_WRAP5, "Wrap5", 0, 0, 15, false},
    {D3DRS_WRAP6, "Wrap6", 0, 0, 15, false},
    {D3DRS_WRAP7, "Wrap7", 0, 0, 15, false},
    {D3DRS_CLIPPING, "Clipping", TRUE, 0, 1, false},
    {D3DRS_LIGHTING, "Lighting", TRUE, 0, 1, false},
    {D3DRS_AMBIENT, "Ambient", 0, 0, kAny, false},
    {D3DRS_FOGVERTEXMODE, "FogVertexMode", D3DFOG_NONE, 0, 3, false},
    {D3DRS_COLORVERTEX, "ColorVertex", TRUE, 0, 1, false},
    {D3DRS_LOCALVIEWER, "LocalViewer", TRUE, 0, 1, false},
    {D3DRS_NORMALIZENORMALS, "NormalizeNormals", FALSE, 0, 1, false},
    {D3DRS_DIFFUSEMATERIALSOURCE, "DiffuseMaterialSource", D3DMCS_COLOR1, 0, 2, false},
    {D3DRS_SPECULARMATERIALSOURCE, "SpecularMaterialSource", D3DMCS_COLOR2, 0, 2, false},
    {D3DRS_AMBIENTMATERIALSOURCE, "AmbientMaterialSource", D3DMCS_MATERIAL, 0, 2, false},
    {D3DRS_EMISSIVEMATERIALSOURCE, "EmissiveMaterialSource", D3DMCS_MATERIAL, 0, 2, false},
    {D3DRS_VERTEXBLEND, "VertexBlend", D3DVBF_DISABLE, 0, 3, false},
    {D3DRS_CLIPPLANEENABLE, "ClipPlaneEnable", 0, 0, 63, false},
    {D3DRS_POINTSIZE, "PointSize", kOne, 0, 64, true},
    {D3DRS_POINTSIZE_MIN, "PointSizeMin", kOne, 0, 1, true},
    {D3DRS_POINTSPRITEENABLE, "PointSpriteEnable", FALSE, 0, 1, false},
    {D3DRS_POINTSCALEENABLE, "PointScaleEnable", FALSE, 0, 1, false},
    {D3DRS_POINTSCALE_A, "PointScaleA", kOne, 0, 1, true},
    {D3DRS_POINTSCALE_B, "PointScaleB", FloatToDword(0.0f), 0, 1, true},
    {D3DRS_POINTSCALE_C, "PointScaleC", FloatToDword(0.0f), 0, 1, true},
    {D3DRS_MULTISAMPLEANTIALIAS, "MultiSampleAntialias", TRUE, 0, 1, false},
    {D3DRS_MULTISAMPLEMASK, "MultiSampleMask", 0xFFFFFFFF, 0, kAny, false},
    {D3DRS_PATCHEDGESTYLE, "PatchEdgeStyle", D3DPATCHEDGE_DISCRETE, 0, 1, false},
    {D3DRS_DEBUGMONITORTOKEN, "DebugMonitorToken", 0xBAADCAFE, 0, 1, false},
    {D3DRS_POINTSIZE_MAX, "PointSizeMax", FloatToDword(64.0f), 0, 64, true},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, "IndexedVertexBlendEnable", FALSE, 0, 1, false},
    {D3DRS_COLORWRITEENABLE, "ColorWriteEnable", 15, 0, 15, false},
    {D3DRS_TWEENFACTOR, "TweenFactor", FloatToDword(0.0f), 0, 1, true},
    {D3DRS_BLENDOP, "BlendOp", D3DBLENDOP_ADD, 1, 5, false},
};

// SetDevice sets its own texture-stage defaults, so only the state, name, range and float columns
// of this table are read.
const TStateInfo kTextureStageStates[] = {
    {D3DTSS_COLOROP, "ColorOp", 0, 1, 26, false},
    {D3DTSS_COLORARG1, "ColorArg1", 0, 0, 6, false},
    {D3DTSS_COLORARG2, "ColorArg2", 0, 0, 6, false},
    {D3DTSS_ALPHAOP, "AlphaOp", 0, 1, 26, false},
    {D3DTSS_ALPHAARG1, "AlphaArg1", 0, 0, 6, false},
    {D3DTSS_ALPHAARG2, "AlphaArg2", 0, 0, 6, false},
    {D3DTSS_BUMPENVMAT00, "BumpEnvMat00", 0, 0, 1, true},
    {D3DTSS_BUMPENVMAT01, "BumpEnvMat01", 0, 0, 1, true},
    {D3DTSS_BUMPENVMAT10, "BumpEnvMat10", 0, 0, 1, true},
    {D3DTSS_BUMPENVMAT11, "BumpEnvMat11", 0, 0, 1, true},
    {D3DTSS_TEXCOORDINDEX, "TexCoordIndex", 0, 0, 7, false},
    {D3DTSS_BUMPENVLSCALE, "BumpEnvLScale", 0, 0, 1, true},
    {D3DTSS_BUMPENVLOFFSET, "BumpEnvLOffset", 0, 0, 1, true},
    {D3DTSS_TEXTURETRANSFORMFLAGS, "TextureTransformFlags", 0, 0, 4, false},
    {D3DTSS_COLORARG0, "ColorArg0", 0, 0, 6, false},
    {D3DTSS_ALPHAARG0, "AlphaArg0", 0, 0, 6, false},
    {D3DTSS_RESULTARG, "ResultArg", 0, 0, 6, false},
};

// A linear search over one table that never returns null; a state not listed gets an empty name.
template <size_t N>
const char* FindName(const TStateInfo (&table)[N], DWORD state)
{
    for (const TStateInfo& info : table)
    {
        if (info.dwState == state)
            return info.strName;
    }
    return "";
}
}

const TStateInfo* GetRenderStateTable(size_t& count)
{
    // The count comes from the array size, so a row added to the table is picked up by SetDevice
    // and VerifyStateCache.
    count = sizeof(kRenderStates) / sizeof(kRenderStates[0]);
    return kRenderStates;
}

const TStateInfo* GetTextureStageStateTable(size_t& count)
{
    count = sizeof(kTextureStageStates) / sizeof(kTextureStageStates[0]);
    // The count comes from the array size, just as it does for the render-state table.
    return kTextureStageStates;
}

const char* GetRenderStateName(D3DRENDERSTATETYPE state)
{
    // Returns an empty name for a state that is not in the table.
    return FindName(kRenderStates, state);
}

const char* GetTextureStageStateName(D3DTEXTURESTAGESTATETYPE type)
{
    return FindName(kTextureStageStates, type);
}

// Produces a random value within one entry's range, for VerifyStateCache.
DWORD RandomStateValue(const TStateInfo& info)
{
    // The float branch comes first because, for float rows, the range numbers are not DWORD values
    // of the state.
    if (info.bFloat)
    {
        // t runs from 0 to 1, so with 0 and 64 a t of 0.5 gives 32.0f, stored as its raw bits.
        float t = static_cast<float>(rand()) / RAND_MAX;
        return FloatToDword(info.dwMin + t * (info.dwMax - info.dwMin));
    }
    // Handled before the general case, where max - min + 1 would wrap to 0 for the full range and
    // the modulo would divide by zero. Two rand() results, combined 16 bits apart, reach the high
    // bits of the word.
    if (info.dwMax == kAny)
        return (static_cast<DWORD>(rand()) << 16) ^ static_cast<DWORD>(rand());
    // Both ends are included, so AlphaRef from 0 to 255 can take any of 256 values.
    return info.dwMin + static_cast<DWORD>(rand()) % (info.dwMax - info.dwMin + 1);
}
