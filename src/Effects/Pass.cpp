/*
 * A pass records fixed-function state assignments, textures, transforms, selectable shaders and
 * shader constants. Each is bound to a shared EffectVariable whose current value is read only when
 * Apply runs, and a local variable holding the literal value is created wherever no variable is
 * given. RelinkVariables swaps variables for same-named entries of a table. Apply pushes states,
 * textures and transforms, then the pixel shader with its constants, then the vertex shader with
 * its constants and declaration.
 */
#include "Effects/Pass.h"

#include "Render/RenderDevice.h"

#include <algorithm>

namespace
{
EffectVariablePtr MakeLocal(const char* name)
{
    return std::make_shared<EffectVariable>(name, "");
}

EffectVariablePtr LocalDWORD(const char* name, DWORD value)
{
    EffectVariablePtr local = MakeLocal(name);
    local->SetDWORD(value);
    return local;
}

void Relink(EffectVariablePtr& variable, const EffectVariableTable& table)
{
    if (!variable)
        return;
    auto found = table.find(variable->GetName());
    // Variables not found in the table, and null ones, are left as they are.
    if (found != table.end())
        variable = found->second.variable;
}
}

Pass::Pass()
{
    Clear();
}

void Pass::AddRenderState(int state, DWORD value, const EffectVariablePtr& variable)
{
    m_RenderStates.push_back({state, variable ? variable : LocalDWORD("LocalRenderState", value)});
}

void Pass::AddTextureStageState(int stage, int state, DWORD value, const EffectVariablePtr& variable)
{
    m_TextureStageStates.push_back({stage, state, variable ? variable : LocalDWORD("LocalTextureStageState", value)});
}

void Pass::AddSamplerState(int sampler, int state, DWORD value, const EffectVariablePtr& variable)
{
    m_SamplerStates.push_back({sampler, state, variable ? variable : LocalDWORD("LocalSamplerState", value)});
}

void Pass::AddTexture(int stage, const EffectVariablePtr& variable)
{
    if (variable)
    {
        m_Textures.push_back({stage, variable});
        return;
    }
    EffectVariablePtr local = MakeLocal("LocalTexture");
    // A local texture is nullptr, so applying the pass unbinds that stage.
    local->SetTexture(nullptr);
    m_Textures.push_back({stage, local});
}

void Pass::AddTransform(int transform, const EffectVariablePtr& variable)
{
    // The local is never set, so it keeps the identity matrix from EffectVariable's constructor.
    m_Transforms.push_back({transform, variable ? variable : MakeLocal("LocalTransformationVariable")});
}

void Pass::AddPixelShader(IDirect3DPixelShader9* pShader, DWORD key, const EffectVariablePtr& selector)
{
    // Choices stay in insertion order, and ChooseShader takes the first one that matches.
    m_PixelShaders.push_back({key, selector, ComReference<IDirect3DPixelShader9>(pShader)});
}

void Pass::AddVertexShader(IDirect3DVertexShader9* pShader, IDirect3DVertexDeclaration9* pDeclaration, DWORD key,
                           const EffectVariablePtr& selector)
{
    m_VertexShaders.push_back({key, selector, ComReference<IDirect3DVertexShader9>(pShader),
                               ComReference<IDirect3DVertexDeclaration9>(pDeclaration)});
}

void Pass::AddPixelShaderConstant(int reg, int type, const EffectVariablePtr& variable, int arraySize)
{
    m_PixelShaderConstants.push_back({reg, type, variable, arraySize});
}

void Pass::AddVertexShaderConstant(int reg, int type, const EffectVariablePtr& variable, int arraySize)
{
    m_VertexShaderConstants.push_back({reg, type, variable, arraySize});
}

void Pass::AddPixelShaderConstantValue(int reg, int type, const EffectVariable& value)
{
    EffectVariablePtr local = MakeLocal("LocalPixelShaderConstant");
    *local = value;
    // The array size is 0, so array-typed constants added this way push no registers, because
    // DeclaredCount clips the count to 0.
    AddPixelShaderConstant(reg, type, local, 0);
}

void Pass::AddVertexShaderConstantValue(int reg, int type, const EffectVariable& value)
{
    EffectVariablePtr local = MakeLocal("LocalVertexShaderConstant");
    *local = value;
    AddVertexShaderConstant(reg, type, local, 0);
}

void Pass::SetVertexInputs(const std::vector<std::string>& names)
{
    static const char* const kInputNames[VertexInputCount] = {"Position", "Normal", "TexCoord", "Tangent",
                                                              "Binormal"};
    for (const std::string& name : names)
    {
        // A name not in kInputNames marks Position, so "Color" sets m_VertexInputs[InputPosition].
        int input = InputPosition;
        for (int i = 0; i < VertexInputCount; ++i)
        {
            if (name == kInputNames[i])
                input = i;
        }
        m_VertexInputs[input] = true;
    }
}

void Pass::RelinkVariables(const EffectVariableTable& table)
{
    // Every list that holds a variable is walked, including shader selectors and constants, so all
    // of them share the table's instances after the call.
    for (auto* list : {&m_TextureStageStates, &m_SamplerStates})
    {
        for (StageState& entry : *list)
            Relink(entry.variable, table);
    }
    for (auto* list : {&m_RenderStates, &m_Textures, &m_Transforms})
    {
        for (Assignment& entry : *list)
            Relink(entry.variable, table);
    }
    for (PixelShaderChoice& choice : m_PixelShaders)
        Relink(choice.selector, table);
    for (VertexShaderChoice& choice : m_VertexShaders)
        Relink(choice.selector, table);
    for (auto* list : {&m_PixelShaderConstants, &m_VertexShaderConstants})
    {
        for (ShaderConstant& entry : *list)
            Relink(entry.variable, table);
    }
}

void Pass::Clear()
{
    m_TextureStageStates.clear();
    m_SamplerStates.clear();
    m_RenderStates.clear();
    m_Textures.clear();
    m_Transforms.clear();
    m_PixelShaders.clear();
    m_VertexShaders.clear();
    m_PixelShaderConstants.clear();
    m_VertexShaderConstants.clear();
    for (bool& input : m_VertexInputs)
        input = false;
}

template <class TChoice>
const TChoice* Pass::ChooseShader(const std::vector<TChoice>& choices)
{
    for (const TChoice& choice : choices)
    {
        // A choice with no selector always matches and acts as the default when placed last.
        // Example: keys 0 and 1 on selector s, then one choice without a selector; s = 1 picks the
        // second, s = 5 the third.
        if (!choice.selector || *choice.selector->GetDWORD() == choice.key)
            return &choice;
    }
    return nullptr;
}

// The variable's count, but never more elements than this entry declares:
// the variable is shared, and another constant naming it (in this pass or
// another) may have given it a larger array than this entry's registers.
unsigned Pass::DeclaredCount(const ShaderConstant& constant, unsigned count)
{
    // Example: arraySize 3 and a variable count of 5 give 3; a negative arraySize gives 0.
    return std::min(count, static_cast<unsigned>(std::max(constant.arraySize, 0)));
}

// Counts are in float4 registers: one for a vector, four for a matrix, four per matrix of a matrix
// array and one per vector of a vector array. A zero count or a null array pushes nothing, and
// unknown types are skipped.
void Pass::ApplyConstants(IDirect3DDevice9* pDevice, ConstantSetter setter, const std::vector<ShaderConstant>& constants)
{
    for (const ShaderConstant& constant : constants)
    {
        const EffectVariable& variable = *constant.variable;
        switch (constant.type)
        {
        case ConstantFloat4:
            (pDevice->*setter)(constant.reg, *variable.GetVector(), 1);
            break;
        case ConstantMatrix:
            (pDevice->*setter)(constant.reg, *variable.GetMatrix(), 4);
            break;
        case ConstantMatrixArray:
        {
            unsigned count = DeclaredCount(constant, variable.GetMatrixArrayCount());
            if (count > 0 && variable.GetMatrixArray())
                (pDevice->*setter)(constant.reg, *variable.GetMatrixArray(), 4 * count);
            break;
        }
        case ConstantMatrixArray4x3:
        case ConstantFloat4Array:
        {
            unsigned count = DeclaredCount(constant, variable.GetVectorArrayCount());
            if (count > 0 && variable.GetVectorArray())
                (pDevice->*setter)(constant.reg, *variable.GetVectorArray(), count);
            break;
        }
        }
    }
}

void Pass::Apply()
{
    RenderDevice* pRenderDevice = GetRenderDevice();
    IDirect3DDevice9* pDevice = pRenderDevice->GetDevice();
    if (!pDevice)
        return;

    for (const Assignment& entry : m_RenderStates)
        pRenderDevice->SetRenderState(static_cast<D3DRENDERSTATETYPE>(entry.target), *entry.variable->GetDWORD());

    // Tracks the highest stage that any state or texture touches, so the stage after it can be
    // switched off.
    int highestStage = -1;
    for (const StageState& entry : m_TextureStageStates)
    {
        pRenderDevice->SetTextureStageState(entry.stage, static_cast<D3DTEXTURESTAGESTATETYPE>(entry.state),
                                            *entry.variable->GetDWORD());
        highestStage = std::max(highestStage, entry.stage);
    }
    for (const StageState& entry : m_SamplerStates)
    {
        pRenderDevice->SetSamplerState(entry.stage, static_cast<D3DSAMPLERSTATETYPE>(entry.state),
                                       *entry.variable->GetDWORD());
        highestStage = std::max(highestStage, entry.stage);
    }
    for (const Assignment& entry : m_Textures)
    {
        pDevice->SetTexture(entry.target, *entry.variable->GetTexture());
        highestStage = std::max(highestStage, entry.target);
    }
    // In Direct3D 9, disabling colour and alpha on the first unused stage ends the fixed-function
    // cascade there. With no stage entries, stage 0 is disabled; at stage 7, the last of eight,
    // nothing is.
    if (highestStage < 7)
    {
        DWORD next = static_cast<DWORD>(highestStage + 1);
        pRenderDevice->SetTextureStageState(next, D3DTSS_COLOROP, D3DTOP_DISABLE);
        pRenderDevice->SetTextureStageState(next, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        pDevice->SetTexture(next, nullptr);
    }

    for (const Assignment& entry : m_Transforms)
        pRenderDevice->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(entry.target), entry.variable->GetMatrix());

    if (const PixelShaderChoice* pChoice = ChooseShader(m_PixelShaders))
    {
        // Constants are pushed only when a pixel shader is chosen. With none, the null shader
        // returns pixels to the fixed-function path.
        ApplyConstants(pDevice, &IDirect3DDevice9::SetPixelShaderConstantF, m_PixelShaderConstants);
        pDevice->SetPixelShader(pChoice->shader.Get());
    }
    else
    {
        pDevice->SetPixelShader(nullptr);
    }

    const VertexShaderChoice* pVertexChoice = ChooseShader(m_VertexShaders);
    // With no matching vertex shader, the current vertex shader, declaration and
    // texture-coordinate settings are left untouched.
    if (!pVertexChoice)
        return;
    ApplyConstants(pDevice, &IDirect3DDevice9::SetVertexShaderConstantF, m_VertexShaderConstants);
    // With a vertex shader bound, each of the eight stages reads the coordinate set of its own
    // index with texture transforms off. This overrides any TEXCOORDINDEX or TEXTURETRANSFORMFLAGS
    // entries of this pass applied above.
    for (DWORD stage = 0; stage < 8; ++stage)
    {
        pRenderDevice->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
        pRenderDevice->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
    pDevice->SetVertexShader(pVertexChoice->shader.Get());
    pDevice->SetVertexDeclaration(pVertexChoice->declaration.Get());
}
