/*
 * Declares Technique, which keeps its passes in order, a table of named variables, a second map
 * from each variable name to a set of pass indices, and a callback that is handed the technique
 * itself. m_Variables and m_PassUsage are both keyed by the name given to AddVariable, and the
 * SetVariable calls look variables up by name.
 */
#pragma once
// A named, ordered list of passes and the table of the named variables that
// they read. A copy owns its own named variables.

#include "Effects/Pass.h"

#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// Only a pointer is used here, so a forward declaration is enough.
class TuningControl;

class Technique
{
public:
    typedef std::function<void(Technique&)> PassCallback;

    Technique();
    // Written out rather than defaulted: a member-wise copy would copy the shared pointers in
    // m_Variables, leaving both techniques on the same variable objects.
    Technique(const Technique& other);
    Technique& operator=(const Technique& other);
    ~Technique() = default;

    void Clear();
    void SetName(const std::string& name) { m_Name = name; }
    std::string GetName() const { return m_Name; }
    void SetEffectName(const std::string& effectName);
    const std::string& GetEffectName() const { return m_EffectName; }
    int GetSerialId() const { return m_SerialId; }

    void AddPass(const Pass& pass) { m_Passes.push_back(pass); }
    int GetPassCount() const { return static_cast<int>(m_Passes.size()); }
    // No bounds check: index must lie in [0, GetPassCount()).
    const Pass& GetPass(int index) const { return m_Passes[index]; }
    void ApplyPass(int index);

    void AddVariable(const std::string& name, int passIndex, const std::string (&tuningNames)[4]);
    // Returns a reference to the table's pointer, so a caller can replace the variable itself;
    // references into an unordered_map stay valid when other names are inserted.
    EffectVariablePtr& GetVariable(const std::string& name);
    const EffectVariableTable& GetVariables() const { return m_Variables; }

    void SetVariableDWORD(const std::string& name, DWORD value);
    void SetVariableVector(const std::string& name, const D3DXVECTOR4& value);
    void SetVariableMatrix(const std::string& name, const D3DXMATRIX& value);
    void SetVariableTexture(const std::string& name, IDirect3DBaseTexture9* pTexture);
    void SetVariableMatrixArray(const std::string& name, const D3DXMATRIX* pMatrices, unsigned count);
    void SetVariableVectorArray(const std::string& name, const D3DXVECTOR4* pVectors, unsigned count);

    bool IsVariableUsed(const std::string& name) const;
    bool IsVariableUsedInPass(int passIndex, const std::string& name) const;
    bool NeedsTangents() const;

    void SetPassCallback(const PassCallback& callback) { m_PassCallback = callback; }
    void RegisterOwnTuningParams(TuningControl* pTuning, const std::string& prefix);
    void PrintVariables() const;

private:
    // The variable of that name, or null after logging that it is missing.
    EffectVariable* FindVariable(const std::string& name) const;
    void SetVariableComponent(const std::string& name, int component, float value);

    int m_SerialId;
    std::vector<Pass> m_Passes;
    EffectVariableTable m_Variables;
    // Per variable name, the pass indices given to AddVariable; std::set keeps each index once
    // however often it is added.
    std::unordered_map<std::string, std::set<int>> m_PassUsage;
    std::string m_Name;
    std::string m_EffectName;
    PassCallback m_PassCallback;
};
