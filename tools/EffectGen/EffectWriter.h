#pragma once
// Writes a D3DX effect in its compiled binary form (the "fx_2_0" layout that
// D3DXCreateEffect takes in place of effect source): parameters with their
// semantics, samplers, techniques with their passes, and the pass states with
// their values, parameter references and shader byte code.
//
//   EffectDescription effect;
//   effect.m_Parameters.push_back(EffectParameter::Float("Level", "BumpLevel"));
//   std::vector<uint8_t> bytes = WriteEffect(effect);
//
// Does not: write annotations, arrays, structures or expressions (states whose
// value is computed from parameters); the water effect needs none of them.

#include <cstdint>
#include <string>
#include <vector>

// Indices of the effect format's state table (render states, texture-stage
// states, shaders, textures); only those the water effect sets.
enum EffectStateOperation : uint32_t
{
    kStateZWriteEnable = 3,
    kStateAlphaTestEnable = 4,
    kStateCullMode = 8,
    kStateAlphaBlendEnable = 13,
    kStateFogEnable = 14,
    kStateTextureFactor = 30,
    kStateColorOp = 103,
    kStateColorArg1 = 105,
    kStateColorArg2 = 106,
    kStateAlphaOp = 107,
    kStateAlphaArg1 = 109,
    kStateTexCoordIndex = 116,
    kStateVertexShader = 146,
    kStatePixelShader = 147,
    kStateTexture = 164,
};

// One state of a pass or sampler: a plain number, the value of another
// parameter (a texture), or a shader (no byte code: no shader).
struct EffectState
{
    enum Kind
    {
        kBool,
        kDword,
        kParameter,
        kVertexShader,
        kPixelShader,
    };

    static EffectState Bool(uint32_t operation, bool value, uint32_t index = 0);
    static EffectState Dword(uint32_t operation, uint32_t value, uint32_t index = 0);
    static EffectState TextureOf(const std::string& parameterName, uint32_t index = 0);
    static EffectState VertexShader(std::vector<uint32_t> code);
    static EffectState PixelShader(std::vector<uint32_t> code);

    uint32_t m_nOperation = 0;
    uint32_t m_nIndex = 0; // texture stage or sampler
    Kind m_Kind = kDword;
    uint32_t m_nValue = 0;
    std::string m_strParameter;
    std::vector<uint32_t> m_Code;
};

struct EffectParameter
{
    static EffectParameter Float(const std::string& name, const std::string& semantic);
    static EffectParameter Float4(const std::string& name, const std::string& semantic);
    static EffectParameter Float4x4(const std::string& name, const std::string& semantic);
    // type: D3DXPT_TEXTURE2D or D3DXPT_TEXTURECUBE.
    static EffectParameter Texture(const std::string& name, const std::string& semantic, uint32_t type);
    // A sampler that sets only its texture; type D3DXPT_SAMPLER2D or D3DXPT_SAMPLERCUBE.
    static EffectParameter Sampler(const std::string& name, uint32_t type, const std::string& textureName);

    std::string m_strName;
    std::string m_strSemantic;
    uint32_t m_nType = 0;  // D3DXPARAMETER_TYPE
    uint32_t m_nClass = 0; // D3DXPARAMETER_CLASS
    uint32_t m_nRows = 0;
    uint32_t m_nColumns = 0;
    std::vector<EffectState> m_SamplerStates;
};

struct EffectPass
{
    std::string m_strName;
    std::vector<EffectState> m_States;
};

struct EffectTechnique
{
    std::string m_strName;
    std::vector<EffectPass> m_Passes;
};

struct EffectDescription
{
    std::vector<EffectParameter> m_Parameters;
    std::vector<EffectTechnique> m_Techniques;
};

// Throws std::runtime_error when a state names a parameter the effect lacks.
std::vector<uint8_t> WriteEffect(const EffectDescription& effect);
