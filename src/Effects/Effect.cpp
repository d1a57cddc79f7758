/*
 * Holds one effect: its name, its techniques and a condition made of texture names. It can be read
 * from plain XML text through EffectDocumentReader, or built from a meta text. For a meta effect,
 * LoadMetaEffect parses the source and takes Name and Condition straight from it.
 * MakeMetaEffectWithoutStaticVariables then updates the text with variable values, and Parse reads
 * the result into fresh techniques. m_bParsed ties these steps together so parsing happens again
 * only after an update. FindValidTechnique picks the first technique whose passes all validate on
 * the device.
 */
#include "Engine/Effect.h"

#include "EffectDocumentReader.h"
#include "Platform/LogFile.h"
#include "Render/RenderDevice.h"

#include <algorithm>

namespace
{
// The first "<B>...</B>" of the text on one line, tags included, from the
// position on; npos when there is none. Matches what ".*?" between the tags
// would: the shortest text without a line break.
size_t FindOneLineBlock(const std::string& text, const std::string& blockName, size_t from, size_t& length)
{
    const std::string open = "<" + blockName + ">";
    const std::string close = "</" + blockName + ">";
    // After an open tag whose close tag lies past a line break, the search moves on to the next
    // open tag after it.
    for (size_t start = text.find(open, from); start != std::string::npos; start = text.find(open, start + 1))
    {
        size_t end = text.find(close, start + open.size());
        size_t lineEnd = text.find_first_of("\r\n", start + open.size());
        if (end != std::string::npos && (lineEnd == std::string::npos || end < lineEnd))
        {
            // For "<Name>x</Name>" from 0: start 0, end 7, so length is 7 + 7 - 0 = 14, covering
            // both tags.
            length = end + close.size() - start;
            return start;
        }
    }
    return std::string::npos;
}
}

void Effect::AddTechnique(const Technique& technique)
{
    m_Techniques.push_back(technique);
    // Sets the name on the stored copy, so techniques always carry the effect's name as it is when
    // they are added.
    m_Techniques.back().SetEffectName(m_Name);
}

void Effect::AddConditionTexture(const std::string& texture, const char* type)
{
    // A missing Type attribute arrives as null and is stored as empty text.
    m_Condition.emplace_back(texture, type ? type : "");
}

void Effect::GetConditionTextures(std::vector<std::string>& textures) const
{
    // Appends to the caller's list without clearing it.
    for (const auto& entry : m_Condition)
        textures.push_back(entry.first);
}

bool Effect::MatchesCondition(const std::vector<std::string>& maps) const
{
    // Order does not matter. Condition {A, B} matches maps {B, A}, but not {A} (size differs) or
    // {A, C} (C is not a condition texture).
    if (maps.size() != m_Condition.size())
        return false;
    for (const auto& entry : m_Condition)
    {
        if (std::find(maps.begin(), maps.end(), entry.first) == maps.end())
            return false;
    }
    return true;
}

bool Effect::LoadMetaEffect(const char* text, size_t length)
{
    // An empty input is passed as "" so a null text pointer is never handed to SetSource.
    m_MetaText.SetSource(length ? text : "", length);
    m_MetaText.Parse();
    // Failing here leaves name, techniques and condition as they were.
    if (!m_MetaText.HasBlocks())
        return false;
    m_Name.clear();
    m_Techniques.clear();
    m_Condition.clear();
    m_bMeta = true;
    // Read from the raw source before any variable update, so name and condition are known before
    // Parse runs.
    ExtractMetaEffectBlock("Name");
    ExtractMetaEffectBlock("Condition");
    return true;
}

void Effect::ExtractMetaEffectBlock(const std::string& blockName)
{
    const std::string& source = m_MetaText.GetSource();
    size_t length = 0;
    size_t start = FindOneLineBlock(source, blockName, 0, length);
    if (start == std::string::npos)
        return;

    TiXmlDocument fragment;
    // Only the matched block is parsed, as its own small document whose root is the block element.
    fragment.Parse(source.substr(start, length).c_str());
    TiXmlElement* pRoot = fragment.RootElement();
    if (blockName == "Name")
    {
        if (pRoot)
            m_Name = EffectDocumentReader::GetElementText(pRoot);
    }
    else if (blockName == "Condition")
    {
        if (pRoot)
        {
            EffectDocumentReader reader(this);
            reader.ReadCondition(pRoot);
        }
    }
    else
    {
        LogPrintf(&g_MainLog, "Error: unknown block name '%s' in meta effect \n", blockName.c_str());
    }

    // Only the first block is used. A second Condition is logged; a second Name is ignored without
    // a message.
    size_t secondLength = 0;
    if (FindOneLineBlock(source, blockName, start + length, secondLength) != std::string::npos &&
        blockName == "Condition")
        LogPrintf(&g_MainLog, "Error: second %s block in meta effect \n", blockName.c_str());
}

void Effect::Parse()
{
    // Built without an effect because Read sets the target effect itself.
    EffectDocumentReader reader;
    m_Condition.clear();
    m_Techniques.clear();
    const std::string& text = m_MetaText.GetResult();
    // Parses the updated text, not the source, so the variable values filled in by Update are what
    // end up in the techniques.
    reader.Read(text.data(), text.size(), this);
    reader.LogMessages("Messages on load meta effect %s:\n", m_Name);
    m_bParsed = true;
}

bool Effect::LoadFromText(const char* text)
{
    TiXmlDocument document;
    // The reader still runs on a document with a parse error, but the result is then false. It is
    // also false when no Effect element is found.
    document.Parse(text);
    bool bParsed = !document.Error();
    EffectDocumentReader reader(this);
    return reader.ReadDocument(document) && bParsed;
}

void Effect::MakeMetaEffectWithoutStaticVariables(const LuaVariableMap* pVariables)
{
    if (!m_bMeta)
        return;
    if (!m_MetaText.IsUpdated())
    {
        m_bParsed = false;
        // A null map is treated as an empty one. Any names Update returns are only logged.
        std::set<std::string> missing = m_MetaText.Update(pVariables ? *pVariables : LuaVariableMap());
        if (!missing.empty())
            LogPrintf(&g_MainLog, "Error in MakeMetaEffectWithoutStaticVariables - pNewAccessedVariables exist \n");
    }
    // Runs after an update, or on the first call even when the text was already up to date.
    if (!m_bParsed)
        Parse();
}

Technique& Effect::FindValidTechnique()
{
    RenderDevice* pRenderDevice = GetRenderDevice();
    IDirect3DDevice9* pDevice = pRenderDevice->GetDevice();
    for (Technique& technique : m_Techniques)
    {
        bool bValid = pDevice != nullptr;
        // Each pass is tried on a saved copy of the states. PopStates puts them back, so
        // validation leaves the device as it found it. A technique with no passes counts as valid
        // whenever a device exists.
        for (int pass = 0; bValid && pass < technique.GetPassCount(); ++pass)
        {
            pRenderDevice->PushStates();
            technique.ApplyPass(pass);
            DWORD passes = 0;
            bValid = SUCCEEDED(pDevice->ValidateDevice(&passes));
            pRenderDevice->PopStates();
        }
        if (bValid)
            return technique;
    }
    LogPrintf(&g_MainLog, "Error: Can't find valid technique in effect %s\n", m_Name.c_str());
    // One static fallback, returned by reference to every effect that finds no valid technique.
    static Technique s_EmptyTechnique;
    return s_EmptyTechnique;
}
