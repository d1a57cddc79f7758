#include "UnderwaterEffect.h"

#include "ShaderAssembler.h"

#include <cstring>
#include <utility>

namespace
{
// D3DX types, classes and register sets used by the constant tables.
const uint16_t kFloat = 3, kSampler2D = 12, kSamplerCube = 14;
const uint16_t kTexture2D = 7, kTextureCube = 9;
const uint16_t kScalar = 0, kVector = 1, kMatrixColumns = 3, kObject = 4;
const uint16_t kFloat4Registers = 2, kSamplerRegisters = 3;

// Fixed-function values of the "simple" pass.
const uint32_t kCullNone = 1;
const uint32_t kOpSelectArg1 = 2, kOpAdd = 7;
const uint32_t kArgCurrent = 1, kArgTexture = 2;

ShaderConstant Float(const char* name, uint16_t index)
{
    return {name, kFloat4Registers, index, 1, kScalar, kFloat, 1, 1};
}

ShaderConstant Float4(const char* name, uint16_t index)
{
    return {name, kFloat4Registers, index, 1, kVector, kFloat, 1, 4};
}

ShaderConstant Matrix(const char* name, uint16_t index)
{
    return {name, kFloat4Registers, index, 4, kMatrixColumns, kFloat, 4, 4};
}

ShaderConstant Sampler(const char* name, uint16_t index, uint16_t type)
{
    return {name, kSamplerRegisters, index, 1, kObject, type, 1, 1};
}

// Registers of both vertex shaders: c0-c3 MatrixWorldViewProjection, c4-c7
// MatrixWorld, c8 EyePosition, c9 FogDensity2, c10 BumpTexCoordTile,
// c11-c13 BumpTexCoordDispl1-3; c14 holds the literals.
const std::vector<ShaderConstant> kVertexConstants = {
    Matrix("MatrixWorldViewProjection", 0),
    Matrix("MatrixWorld", 4),
    Float4("EyePosition", 8),
    Float("FogDensity2", 9),
    Float("BumpTexCoordTile", 10),
    Float4("BumpTexCoordDispl1", 11),
    Float4("BumpTexCoordDispl2", 12),
    Float4("BumpTexCoordDispl3", 13),
};

// Position to clip space and to the world (r0), the three bump layers
// (coordinate * tile + displacement) * 2, 4, 8 into the registers that
// replace LAYER1-3, and the fog factor
// 1 / exp(distance^2 * FogDensity2) = 2^(-distance^2 * FogDensity2 * log2(e))
// into r4.x. vs_1_1 reads one constant register per instruction.
std::string VertexShaderText(const std::string& layer1, const std::string& layer2, const std::string& layer3)
{
    std::string text = "vs_1_1\n"
                       "def c14, 2, 4, 8, 1.44269504\n"
                       "dcl_position v0\n"
                       "dcl_normal v1\n"
                       "dcl_texcoord0 v2\n"
                       "dcl_texcoord1 v3\n"
                       "dcl_texcoord2 v4\n"
                       "m4x4 oPos, v0, c0\n"
                       "m4x4 r0, v0, c4\n"
                       "mul r1.xy, v2, c10.x\n"
                       "add r2.xy, r1, c11\n"
                       "mul LAYER1.xy, r2, c14.x\n"
                       "add r2.xy, r1, c12\n"
                       "mul LAYER2.xy, r2, c14.y\n"
                       "add r2.xy, r1, c13\n"
                       "mul LAYER3.xy, r2, c14.z\n"
                       "add r3.xyz, c8, -r0\n"
                       "dp3 r3.x, r3, r3\n"
                       "mul r3.x, r3.x, c9.x\n"
                       "mul r3.x, r3.x, c14.w\n"
                       "exp r4.x, -r3.x\n";
    const std::pair<const char*, std::string> layers[] = {{"LAYER1", layer1}, {"LAYER2", layer2}, {"LAYER3", layer3}};
    for (const auto& layer : layers)
        text.replace(text.find(layer.first), std::strlen(layer.first), layer.second);
    return text;
}

// "main" and "specular": texture coordinate 0, normal, tangent, binormal
// in oT0-oT3, world position and fog factor in oT4, bump layers in oT5-oT7.
std::vector<uint32_t> ShadedVertexShader()
{
    return AssembleShader(VertexShaderText("oT5", "oT6", "oT7") + "mov oT0, v2\n"
                                                                  "mov oT1.xyz, v1\n"
                                                                  "mov oT2.xyz, v3\n"
                                                                  "mov oT3.xyz, v4\n"
                                                                  "mov oT4.xyz, r0\n"
                                                                  "mov oT4.w, r4.x\n",
                          kVertexConstants);
}

// "simple": the bump layers as texture coordinates 0-2, the fog factor as
// the fixed-function fog value.
std::vector<uint32_t> SimpleVertexShader()
{
    return AssembleShader(VertexShaderText("oT0", "oT1", "oT2") + "mov oFog.x, r4.x\n", kVertexConstants);
}

// c0 EyePosition, c1 FogColor, c2 BumpLevel, c3 SpecularLevel,
// c4 RefractionFactor; s0 bump, s1 environment, s2 specular.
std::vector<uint32_t> PixelShader(bool withEnvironment)
{
    std::vector<ShaderConstant> constants = {Float4("EyePosition", 0),
                                             Float4("FogColor", 1),
                                             Float("BumpLevel", 2),
                                             Float("SpecularLevel", 3),
                                             Float("RefractionFactor", 4),
                                             Sampler("SamplerBump", 0, kSampler2D),
                                             Sampler("SamplerSpecular", 2, kSamplerCube)};
    if (withEnvironment)
        constants.push_back(Sampler("SamplerEnvironment", 1, kSamplerCube));
    std::string text = "ps_2_0\n"
                       "def c5, 0.666, -1, 0, 1\n"
                       "dcl t1.xyz\n"
                       "dcl t2.xyz\n"
                       "dcl t3.xyz\n"
                       "dcl t4\n"
                       "dcl t5.xy\n"
                       "dcl t6.xy\n"
                       "dcl t7.xy\n"
                       "dcl_2d s0\n";
    if (withEnvironment)
        text += "dcl_cube s1\n";
    text += "dcl_cube s2\n"
            // bump = (b1 + b2 + b3) * 0.666 - 1, z divided by BumpLevel, normalised
            "texld r0, t5, s0\n"
            "texld r1, t6, s0\n"
            "texld r2, t7, s0\n"
            "add r0, r0, r1\n"
            "add r0, r0, r2\n"
            "mad r0, r0, c5.x, c5.y\n"
            "rcp r1.x, c2.x\n"
            "mul r0.z, r0.z, r1.x\n"
            "nrm r1.xyz, r0\n"
            // surface normal s = normalise(bump.binormal, bump.tangent, bump.normal)
            "dp3 r2.x, r1, t3\n"
            "dp3 r2.y, r1, t2\n"
            "dp3 r2.z, r1, t1\n"
            "nrm r3.xyz, r2\n"
            // i = normalise(eye - world)
            "add r4.xyz, c0, -t4\n"
            "nrm r5.xyz, r4\n"
            // refract(i, n = -s, eta): cos = dot(-i, n) = dot(i, s),
            // k = 1 - eta^2 (1 - cos^2), r = eta i + (eta cos - sqrt k) n, 0 when k <= 0
            "dp3 r6.x, r5, r3\n"
            "mad r6.y, r6.x, -r6.x, c5.w\n"
            "mul r6.z, c4.x, c4.x\n"
            "mad r6.y, -r6.z, r6.y, c5.w\n"
            "abs r6.w, r6.y\n"
            "rsq r7.x, r6.w\n"
            "rcp r7.x, r7.x\n"
            "mad r7.y, c4.x, r6.x, -r7.x\n"
            "mul r8.xyz, r5, c4.x\n"
            "mad r8.xyz, r3, -r7.y, r8\n"
            "cmp r8.xyz, -r6.y, c5.z, r8\n"
            // the cube is looked up at (r.x, r.z, -r.y)
            "mov r9.x, r8.x\n"
            "mov r9.y, r8.z\n"
            "mov r9.z, -r8.y\n"
            "texld r11, r9, s2\n";
    if (withEnvironment)
        text += "texld r10, r9, s1\n"
                "mad r10, r11, c3.x, r10\n";
    else
        text += "mul r10, r11, c3.x\n";
    // lerp(FogColor, colour, fog factor)
    text += "lrp r0, t4.w, r10, c1\n"
            "mov oC0, r0\n";
    return AssembleShader(text, constants);
}

std::vector<EffectState> ShadedPassStates(bool withEnvironment)
{
    return {
        EffectState::Bool(kStateAlphaBlendEnable, false), EffectState::Bool(kStateAlphaTestEnable, false),
        EffectState::Bool(kStateFogEnable, false),        EffectState::Dword(kStateCullMode, kCullNone),
        EffectState::VertexShader(ShadedVertexShader()),  EffectState::PixelShader(PixelShader(withEnvironment)),
    };
}

// Stage 0 selects the diffuse texture; stages 1 and 2 add it again at the
// next two layers (alpha: the texture).
std::vector<EffectState> SimplePassStates()
{
    std::vector<EffectState> states = {
        EffectState::Bool(kStateAlphaBlendEnable, false), EffectState::Bool(kStateAlphaTestEnable, false),
        EffectState::Dword(kStateCullMode, kCullNone),    EffectState::Dword(kStateTextureFactor, 0x55555555),
        EffectState::VertexShader(SimpleVertexShader()),  EffectState::PixelShader({}),
    };
    for (uint32_t stage = 0; stage < 3; ++stage)
    {
        states.push_back(EffectState::TextureOf("TextureDiffuse", stage));
        states.push_back(EffectState::Dword(kStateColorOp, stage == 0 ? kOpSelectArg1 : kOpAdd, stage));
        states.push_back(EffectState::Dword(kStateColorArg1, kArgTexture, stage));
        if (stage > 0)
            states.push_back(EffectState::Dword(kStateColorArg2, kArgCurrent, stage));
        states.push_back(EffectState::Dword(kStateAlphaOp, kOpSelectArg1, stage));
        states.push_back(EffectState::Dword(kStateAlphaArg1, kArgTexture, stage));
        states.push_back(EffectState::Dword(kStateTexCoordIndex, stage, stage));
    }
    return states;
}
}

EffectDescription UnderwaterEffect()
{
    EffectDescription effect;
    effect.m_Parameters = {
        EffectParameter::Texture("TextureDiffuse", "TextureDiffuse", kTexture2D),
        EffectParameter::Sampler("SamplerDiffuse", kSampler2D, "TextureDiffuse"),
        EffectParameter::Texture("TextureEnvironment", "TextureEnvironment", kTextureCube),
        EffectParameter::Sampler("SamplerEnvironment", kSamplerCube, "TextureEnvironment"),
        EffectParameter::Texture("TextureSpecular", "TextureSpecular", kTextureCube),
        EffectParameter::Sampler("SamplerSpecular", kSamplerCube, "TextureSpecular"),
        EffectParameter::Texture("TextureBump", "TextureBump", kTexture2D),
        EffectParameter::Sampler("SamplerBump", kSampler2D, "TextureBump"),
        EffectParameter::Float4("EyePosition", "EyePosition"),
        EffectParameter::Float4x4("MatrixWorldViewProjection", "MatrixWorldViewProjection"),
        EffectParameter::Float4x4("MatrixWorld", "MatrixWorld"),
        EffectParameter::Float4("FogColor", "FogColor"),
        EffectParameter::Float("FogDensity2", "FogDensity2"),
        EffectParameter::Float("BumpTexCoordTile", "BumpTexCoordTile"),
        EffectParameter::Float4("BumpTexCoordDispl1", "BumpTexCoordDispl1"),
        EffectParameter::Float4("BumpTexCoordDispl2", "BumpTexCoordDispl2"),
        EffectParameter::Float4("BumpTexCoordDispl3", "BumpTexCoordDispl3"),
        EffectParameter::Float("BumpLevel", "BumpLevel"),
        EffectParameter::Float("SpecularLevel", "SpecularLevel"),
        EffectParameter::Float("RefractionFactor", "RefractionFactor"),
    };
    effect.m_Techniques = {
        {"main", {{"P0", ShadedPassStates(true)}}},
        {"simple", {{"P0", SimplePassStates()}}},
        {"specular", {{"P0", ShadedPassStates(false)}}},
    };
    return effect;
}
