#pragma once
// A text with embedded Lua blocks ("<lua>...</lua>"): each block is replaced
// by what its code prints. Blocks run in the holder's Lua state, which every
// expansion resets first.

#include "Effects/LuaExpansion.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

class CLuaState;

class CLuaMetaText
{
public:
    CLuaMetaText();

    void SetTags(const std::string& openTag, const std::string& closeTag);
    void SetSource(const char* text, size_t length);
    void SetLuaState(CLuaState* pState) { m_pLuaState = pState; }

    const std::string& GetSource() const { return m_Source; }
    const std::string& GetResult() const { return m_Result; }
    bool IsUpdated() const { return m_bUpdated; }
    bool HasBlocks() const { return !m_Blocks.empty(); }
    void ClearResult();

    void Parse();
    // Runs the blocks with the given values; returns the names the code asked
    // for that the map lacks.
    std::set<std::string> Update(const LuaVariableMap& variables);

private:
    void RunBlock(size_t index);

    bool m_bUpdated = false;
    CLuaState* m_pLuaState = nullptr;
    std::string m_OpenTag;
    std::string m_CloseTag;
    std::string m_Source;
    std::string m_Result;
    std::vector<std::string> m_Literals;
    std::vector<std::pair<std::string, std::string>> m_Blocks;
    std::vector<std::pair<bool, size_t>> m_Order;
};
