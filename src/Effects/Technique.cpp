/*
 * Holds an effect technique: its passes, the named variables they read, the passes that use each
 * variable, and optional tuning names for each vector component. Variables live in a map of
 * records that own shared pointers, and the passes are linked to those pointers, so copying a
 * technique rebuilds both. Each construction, assignment and Clear draws a new serial id from one
 * process-wide counter.
 */
#include "Effects/Technique.h"

#include "Platform/LogFile.h"
#include "Tuning/TuningControl.h"

namespace
{
int NextSerialId()
{
    static int s_NextId = 1;
    return s_NextId++;
}
}

Technique::Technique() : m_SerialId(NextSerialId())
{
}

// Delegating to the default constructor and then assigning draws two ids, so a copy ends up with
// the second one.
Technique::Technique(const Technique& other) : Technique()
{
    *this = other;
}

Technique& Technique::operator=(const Technique& other)
{
    // Without this check, self-assignment would clear m_Variables and then copy from the now-empty
    // map.
    if (this == &other)
        return *this;
    m_Passes = other.m_Passes;
    m_Name = other.m_Name;
    m_EffectName = other.m_EffectName;
    m_PassCallback = other.m_PassCallback;
    m_PassUsage = other.m_PassUsage;

    // Each variable is copied into a new object, so setting a value on the copy leaves the source
    // technique untouched.
    m_Variables.clear();
    for (const auto& entry : other.m_Variables)
    {
        EffectVariableRecord& record = m_Variables[entry.first];
        if (entry.second.variable)
        {
            record.variable = std::make_shared<EffectVariable>("", "");
            *record.variable = *entry.second.variable;
        }
        for (int i = 0; i < 4; ++i)
            record.tuningNames[i] = entry.second.tuningNames[i];
    }
    // This runs after the map is rebuilt, so the passes link to this technique's own variable
    // objects and not to the source's.
    for (Pass& pass : m_Passes)
        pass.RelinkVariables(m_Variables);
    m_SerialId = NextSerialId();
    return *this;
}

// The effect name and the pass callback are kept.
void Technique::Clear()
{
    m_Name.clear();
    m_Passes.clear();
    m_Variables.clear();
    m_PassUsage.clear();
    m_SerialId = NextSerialId();
}

void Technique::SetEffectName(const std::string& effectName)
{
    m_EffectName = effectName;
    for (auto& entry : m_Variables)
    {
        if (entry.second.variable)
            entry.second.variable->SetEffectName(effectName.c_str());
    }
}

// The callback runs on every call, even when the index is outside the passes and nothing is
// applied.
void Technique::ApplyPass(int index)
{
    if (m_PassCallback)
        m_PassCallback(*this);
    if (index >= 0 && index < GetPassCount())
        m_Passes[index].Apply();
}

// Only the first call for a name creates the variable and stores its tuning names. Later calls
// only add the pass to the name's usage set.
void Technique::AddVariable(const std::string& name, int passIndex, const std::string (&tuningNames)[4])
{
    auto found = m_Variables.find(name);
    if (found == m_Variables.end())
    {
        EffectVariableRecord& record = m_Variables[name];
        record.variable = std::make_shared<EffectVariable>(name.c_str(), m_EffectName.c_str());
        for (int i = 0; i < 4; ++i)
            record.tuningNames[i] = tuningNames[i];
    }
    m_PassUsage[name].insert(passIndex);
}

// operator[] inserts an empty record for a new name, so this never fails. The returned reference
// stays valid as the map grows.
EffectVariablePtr& Technique::GetVariable(const std::string& name)
{
    EffectVariableRecord& record = m_Variables[name];
    if (!record.variable)
        record.variable = std::make_shared<EffectVariable>(name.c_str(), m_EffectName.c_str());
    return record.variable;
}

// Unlike GetVariable, this adds nothing to the map. A miss is logged and returns null, which turns
// the setters below into no-ops.
EffectVariable* Technique::FindVariable(const std::string& name) const
{
    auto found = m_Variables.find(name);
    if (found != m_Variables.end() && found->second.variable)
        return found->second.variable.get();
    LogPrintf(&g_MainLog, "Error: Can't find variable \"%s\" in effect \"%s\"\n", name.c_str(), m_EffectName.c_str());
    return nullptr;
}

void Technique::SetVariableDWORD(const std::string& name, DWORD value)
{
    if (EffectVariable* pVariable = FindVariable(name))
        pVariable->SetDWORD(value);
}

void Technique::SetVariableVector(const std::string& name, const D3DXVECTOR4& value)
{
    if (EffectVariable* pVariable = FindVariable(name))
        pVariable->SetVector(value);
}

void Technique::SetVariableMatrix(const std::string& name, const D3DXMATRIX& value)
{
    if (EffectVariable* pVariable = FindVariable(name))
        pVariable->SetMatrix(value);
}

void Technique::SetVariableTexture(const std::string& name, IDirect3DBaseTexture9* pTexture)
{
    if (EffectVariable* pVariable = FindVariable(name))
        pVariable->SetTexture(pTexture);
}

void Technique::SetVariableMatrixArray(const std::string& name, const D3DXMATRIX* pMatrices, unsigned count)
{
    if (EffectVariable* pVariable = FindVariable(name))
        pVariable->SetMatrixArray(pMatrices, count);
}

void Technique::SetVariableVectorArray(const std::string& name, const D3DXVECTOR4* pVectors, unsigned count)
{
    if (EffectVariable* pVariable = FindVariable(name))
        pVariable->SetVectorArray(pVectors, count);
}

// Only names given through AddVariable count. Variables created through GetVariable alone read as
// unused.
bool Technique::IsVariableUsed(const std::string& name) const
{
    return m_PassUsage.count(name) != 0;
}

bool Technique::IsVariableUsedInPass(int passIndex, const std::string& name) const
{
    auto found = m_PassUsage.find(name);
    return found != m_PassUsage.end() && found->second.count(passIndex) != 0;
}

bool Technique::NeedsTangents() const
{
    for (const Pass& pass : m_Passes)
    {
        if (pass.NeedsTangents())
            return true;
    }
    return false;
}

// This skips unused names and rewrites one component of the stored vector: with (1,2,3,4),
// component 2 and value 9, the vector becomes (1,2,9,4).
void Technique::SetVariableComponent(const std::string& name, int component, float value)
{
    if (!IsVariableUsed(name))
        return;
    EffectVariablePtr& variable = GetVariable(name);
    D3DXVECTOR4 vector = *variable->GetVector();
    static_cast<float*>(vector)[component] = value;
    variable->SetVector(vector);
}

// Adds one handler for each non-empty tuning name, keyed by prefix plus name. Each handler holds
// this pointer, so copies made later are not updated.
void Technique::RegisterOwnTuningParams(TuningControl* pTuning, const std::string& prefix)
{
    for (const auto& entry : m_Variables)
    {
        for (int component = 0; component < 4; ++component)
        {
            const std::string& tuningName = entry.second.tuningNames[component];
            if (tuningName.empty())
                continue;
            std::string name = entry.first;
            pTuning->AddChangeHandler(prefix + tuningName, [this, name, component](float value) {
                SetVariableComponent(name, component, value);
            });
        }
    }
}

void Technique::PrintVariables() const
{
    LogPrintf(&g_MainLog, "Variables========================= \n");
    for (const auto& entry : m_Variables)
    {
        LogPrintf(&g_MainLog, ">>> %s >>>", entry.first.c_str());
        if (entry.second.variable)
            entry.second.variable->PrintValue();
        LogPrintf(&g_MainLog, "\n");
    }
    LogPrintf(&g_MainLog, "================================== \n");
}
