#pragma once
// A loaded effect document: its name, the texture maps a material must have
// for it (its condition), its techniques and, for a meta-effect, the source
// text whose Lua blocks are expanded per material before it is parsed.
//
//   Effect effect;
//   if (!effect.LoadMetaEffect(text, length))      // no Lua block: plain
//       EffectDocumentReader().Read(text, length, &effect);

#include "Effects/EffectVariable.h"
#include "Effects/LuaMetaText.h"
#include "Effects/Pass.h"
#include "Effects/Technique.h"

#include <string>
#include <utility>
#include <vector>

class Effect
{
public:
    Effect() = default;
    Effect(const Effect&) = default;
    Effect& operator=(const Effect&) = default;
    ~Effect() = default;

    std::string GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    std::string GetFileName() const { return m_FileName; }
    void SetFileName(const std::string& fileName) { m_FileName = fileName; }

    // Appends a copy that carries this effect's current name.
    void AddTechnique(const Technique& technique);
    int GetTechniqueCount() const { return static_cast<int>(m_Techniques.size()); }
    Technique& GetTechnique(int index) { return m_Techniques[index]; }

    void AddConditionTexture(const std::string& texture, const char* type = nullptr);
    void GetConditionTextures(std::vector<std::string>& textures) const;
    const std::vector<std::pair<std::string, std::string>>& GetCondition() const { return m_Condition; }
    bool MatchesCondition(const std::vector<std::string>& maps) const;

    bool IsMeta() const { return m_bMeta; }
    bool IsParsed() const { return m_bParsed; }
    void ClearParsed() { m_bParsed = false; }
    CLuaMetaText& GetMetaText() { return m_MetaText; }

    // Keeps the text as the meta text; false when it has no Lua block (the
    // caller then reads it as a plain document). Otherwise the name and the
    // condition are cut out of the raw text and the techniques dropped.
    bool LoadMetaEffect(const char* text, size_t length);
    void ExtractMetaEffectBlock(const std::string& blockName);
    // Parses the expanded meta text into techniques.
    void Parse();
    bool LoadFromText(const char* text);
    void MakeMetaEffectWithoutStaticVariables(const LuaVariableMap* pVariables);
    Technique& FindValidTechnique();

private:
    std::vector<Technique> m_Techniques;
    std::string m_Name;
    std::vector<std::pair<std::string, std::string>> m_Condition;
    CLuaMetaText m_MetaText;
    bool m_bMeta = false;
    bool m_bParsed = false;
    std::string m_FileName;
};
