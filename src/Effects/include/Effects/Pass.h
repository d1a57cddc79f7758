/*
 * Declares a Pass as separate lists, one per kind of entry: render, texture-stage and sampler
 * states, textures, transforms, candidate pixel and vertex shaders, and pixel and vertex shader
 * constants. Each Add call appends one entry holding its target and the shared variable it reads.
 * Vertex shaders are added together with their vertex declaration, and ChooseShader returns a
 * pointer to one candidate from a shader list. Beside the lists, a pass keeps one flag per vertex
 * input, which SetVertexInputs fills from names.
 */
#pragma once
// One pass of an effect: state, texture, transform, shader and constant
// assignments, each bound to an effect variable whose value is read when the
// pass is applied.

#include "Render/ComReference.h"
#include "Effects/EffectVariable.h"

#include <d3d9.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A shared pointer, so one variable object can be read by several entries of a pass and also be
// listed in a technique's variable table.
typedef std::shared_ptr<EffectVariable> EffectVariablePtr;

// Shader constant types, by the position of their document keyword.
enum ShaderConstantType
{
    // The numbers are written out because they are the keyword positions; reordering or inserting
    // a member changes what a parsed keyword means.
    ConstantFloat4 = 0,
    ConstantMatrix = 1,
    ConstantMatrixArray = 2,
    ConstantMatrixArray4x3 = 3,
    ConstantFloat4Array = 4
};

// Vertex inputs a pass's vertex shader reads.
enum VertexInput
{
    InputPosition = 0,
    InputNormal,
    InputTexCoord,
    InputTangent,
    InputBinormal,
    // Not an input: it sizes m_VertexInputs, so any new input must go before it.
    VertexInputCount
};

// A variable together with four names, matching the four-name array that Technique::AddVariable
// takes.
struct EffectVariableRecord
{
    EffectVariablePtr variable;
    std::string tuningNames[4];
};
// Keyed by variable name; this is the table type RelinkVariables reads.
typedef std::unordered_map<std::string, EffectVariableRecord> EffectVariableTable;

class Pass
{
public:
    Pass();

    void AddRenderState(int state, DWORD value, const EffectVariablePtr& variable);
    void AddTextureStageState(int stage, int state, DWORD value, const EffectVariablePtr& variable);
    void AddSamplerState(int sampler, int state, DWORD value, const EffectVariablePtr& variable);
    void AddTexture(int stage, const EffectVariablePtr& variable);
    void AddTransform(int transform, const EffectVariablePtr& variable);
    // Each call adds one more candidate to m_PixelShaders under its key and selector variable,
    // rather than replacing an earlier shader.
    void AddPixelShader(IDirect3DPixelShader9* pShader, DWORD key, const EffectVariablePtr& selector);
    void AddVertexShader(IDirect3DVertexShader9* pShader, IDirect3DVertexDeclaration9* pDeclaration, DWORD key,
                         const EffectVariablePtr& selector);
    void AddPixelShaderConstant(int reg, int type, const EffectVariablePtr& variable, int arraySize);
    void AddVertexShaderConstant(int reg, int type, const EffectVariablePtr& variable, int arraySize);
    // Takes the value itself rather than a shared variable pointer, unlike AddPixelShaderConstant.
    void AddPixelShaderConstantValue(int reg, int type, const EffectVariable& value);
    void AddVertexShaderConstantValue(int reg, int type, const EffectVariable& value);

    void SetVertexInputs(const std::vector<std::string>& names);
    // Equivalent to HasVertexInput(InputTangent).
    bool NeedsTangents() const { return m_VertexInputs[InputTangent]; }
    bool HasVertexInput(VertexInput input) const { return m_VertexInputs[input]; }

    void RelinkVariables(const EffectVariableTable& table);
    void Clear();
    void Apply();

private:
    struct StageState
    {
        int stage;
        int state;
        EffectVariablePtr variable;
    };
    struct Assignment
    {
        int target; // render state, stage or transform
        EffectVariablePtr variable;
    };
    struct PixelShaderChoice
    {
        DWORD key;
        EffectVariablePtr selector;
        ComReference<IDirect3DPixelShader9> shader;
    };
    struct VertexShaderChoice
    {
        DWORD key;
        EffectVariablePtr selector;
        ComReference<IDirect3DVertexShader9> shader;
        ComReference<IDirect3DVertexDeclaration9> declaration;
    };
    struct ShaderConstant
    {
        int reg;
        int type;
        EffectVariablePtr variable;
        int arraySize;
    };
    // Matches the signature of the device's SetPixelShaderConstantF and SetVertexShaderConstantF
    // (start register, float data, count), so one ApplyConstants serves both shader kinds.
    typedef HRESULT (STDMETHODCALLTYPE IDirect3DDevice9::*ConstantSetter)(UINT, const float*, UINT);
    static unsigned DeclaredCount(const ShaderConstant& constant, unsigned count);

    static void ApplyConstants(IDirect3DDevice9* pDevice, ConstantSetter setter,
                               const std::vector<ShaderConstant>& constants);
    template <class TChoice>
    static const TChoice* ChooseShader(const std::vector<TChoice>& choices);

    std::vector<StageState> m_TextureStageStates;
    std::vector<StageState> m_SamplerStates;
    std::vector<Assignment> m_RenderStates;
    std::vector<Assignment> m_Textures;
    std::vector<Assignment> m_Transforms;
    std::vector<PixelShaderChoice> m_PixelShaders;
    std::vector<VertexShaderChoice> m_VertexShaders;
    std::vector<ShaderConstant> m_PixelShaderConstants;
    std::vector<ShaderConstant> m_VertexShaderConstants;
    // Indexed by VertexInput value, one flag per input.
    bool m_VertexInputs[VertexInputCount];
};
