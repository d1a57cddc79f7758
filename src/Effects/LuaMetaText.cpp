/*
 * Splits a source text into literal runs and Lua blocks between an open tag and a close tag, runs
 * each block, and joins the literals and each block's printed output in source order. SetTags and
 * SetSource only mark the result stale, so Parse must run again before Update sees new text or
 * tags. Update then resets the Lua state once and runs every block in it.
 */
#include "Effects/LuaMetaText.h"

#include "Effects/LuaState.h"
#include "Platform/LogFile.h"

CLuaMetaText::CLuaMetaText() : m_OpenTag("<lua>"), m_CloseTag("</lua>")
{
}

void CLuaMetaText::SetTags(const std::string& openTag, const std::string& closeTag)
{
    m_OpenTag = openTag;
    m_CloseTag = closeTag;
    m_bUpdated = false;
}

void CLuaMetaText::SetSource(const char* text, size_t length)
{
    m_Source.assign(text, length);
    m_bUpdated = false;
}

void CLuaMetaText::ClearResult()
{
    m_Result.clear();
    m_bUpdated = false;
}

void CLuaMetaText::Parse()
{
    m_Literals.clear();
    m_Blocks.clear();
    m_Order.clear();

    // Plain search: a block ends at the first close tag after its open tag.
    size_t position = 0;
    while (!m_OpenTag.empty() && !m_CloseTag.empty())
    {
        // With the default tags, "a<lua>x</lua>b" gives literals "a" and "b", one block "x", and
        // the order literal, block, literal.
        size_t open = m_Source.find(m_OpenTag, position);
        if (open == std::string::npos)
            break;
        size_t codeStart = open + m_OpenTag.size();
        size_t close = m_Source.find(m_CloseTag, codeStart);
        // An open tag with no close tag ends the scan, and the rest of the text, tag included,
        // becomes one literal.
        if (close == std::string::npos)
            break;
        if (open > position)
        {
            m_Order.emplace_back(false, m_Literals.size());
            m_Literals.push_back(m_Source.substr(position, open - position));
        }
        m_Order.emplace_back(true, m_Blocks.size());
        m_Blocks.emplace_back(m_Source.substr(codeStart, close - codeStart), std::string());
        position = close + m_CloseTag.size();
    }
    if (position < m_Source.size())
    {
        m_Order.emplace_back(false, m_Literals.size());
        m_Literals.push_back(m_Source.substr(position));
    }
}

void CLuaMetaText::RunBlock(size_t index)
{
    lua_State* L = m_pLuaState->GetState();
    const std::string& code = m_Blocks[index].first;
    BeginLuaBlock(static_cast<int>(index));
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0)
    {
        const char* message = lua_tostring(L, -1);
        LogPrintf(&g_MainLog, "Error CLuaMetaText::Update in block:\n");
        g_MainLog.Write(code.c_str());
        g_MainLog.Write("\n");
        LogPrintf(&g_MainLog, "Error message: %s\n", message ? message : "");
    }
    // Clears the error message and any results, leaving an empty stack for the next block. The
    // print buffer still holds whatever the block printed before failing.
    lua_settop(L, 0);
    m_Blocks[index].second = NormalizeLineEnds(GetLuaPrintBuffer());
}

std::set<std::string> CLuaMetaText::Update(const LuaVariableMap& variables)
{
    if (!m_Blocks.empty() && m_pLuaState)
        m_pLuaState->Reset();
    ClearLoadedLuaLibraries();
    SetCurrentVariableMap(&variables);

    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        if (m_pLuaState)
            RunBlock(i);
        else
            m_Blocks[i].second.clear();
    }

    m_Result.clear();
    for (const auto& entry : m_Order)
        m_Result += entry.first ? m_Blocks[entry.second].second : m_Literals[entry.second];
    m_bUpdated = true;
    // The set is copied before the map is cleared, because SetCurrentVariableMap also empties the
    // missing set.
    std::set<std::string> missing = GetMissingVariables();
    SetCurrentVariableMap(nullptr);
    return missing;
}
