/*
 * Implements the loader's actions. ParseLine stores the mode, resets the collected state and runs
 * the line grammar. The grammar's actions fill m_Description, m_Values and m_NameParts, then
 * commit a leaf, expand a named node or record the selected path. The mode decides how '#' lines
 * are treated in SetUnused and CommitLeaf. The grammar is built over this object in the
 * constructor and is owned through m_pGrammar.
 */
#include "TuningStructLoader.h"

#include "Platform/LogFile.h"
#include "Platform/MathUtils.h"
#include "TuningLineGrammar.h"

#include <boost/algorithm/string/join.hpp>

#include <climits>
#include <cmath>

TuningControl::CStructLoader::CStructLoader(CBranch* pRoot) : m_pRoot(pRoot), m_pGrammar(new CTuningLineGrammar(*this))
{
}

TuningControl::CStructLoader::~CStructLoader() = default;

bool TuningControl::CStructLoader::ParseLine(const std::string& line, int mode)
{
    // Empty lines, and lines starting with a line break, count as read without being parsed.
    if (line.empty() || line[0] == '\n' || line[0] == '\r')
        return true;
    m_nMode = mode;
    Reset();
    // Uses .hit, not .full: a line is accepted when one form matched from its start, and leaf
    // lines report any trailing text themselves.
    return TuningGrammar::Parse(line, "Get", m_pGrammar->GetLine()).hit;
}

void TuningControl::CStructLoader::Reset()
{
    m_Description = TDescription();
    m_Values.clear();
    m_NameParts.clear();
}

void TuningControl::CStructLoader::AddNamePart(const std::string& text)
{
    m_NameParts.push_back(text);
}

void TuningControl::CStructLoader::SetVector()
{
    m_Description.isVector = true;
}

void TuningControl::CStructLoader::AddValue(float value)
{
    // A second value on a line without "[]" is logged and the earlier values are dropped, so the
    // last value remains.
    if (!m_Values.empty() && !m_Description.isVector)
    {
        LogPrintf(&g_MainLog, "Ошибка файла настроек: невекторный параметр содержит более одного значения.\n");
        m_Values.clear();
    }
    m_Values.push_back(value);
}

void TuningControl::CStructLoader::SetStep(float step)
{
    // Steps below 1e-10, including 0 and negatives, give exponent 0. Otherwise the exponent comes
    // from log10 of the step, the reverse of what SaveValues writes.
    m_Description.stepExponent = step < 1e-10f ? 0 : TruncateToRange(log10f(step), INT_MIN, INT_MAX);
}

void TuningControl::CStructLoader::SetMinimum(float value)
{
    m_Description.minimum = value;
    m_Description.hasMinimum = true;
}

void TuningControl::CStructLoader::SetMaximum(float value)
{
    m_Description.maximum = value;
    m_Description.hasMaximum = true;
}

void TuningControl::CStructLoader::SetType(const std::string& text)
{
    if (text == "bool")
        m_Description.valueType = VALUE_BOOL;
    else if (text == "int")
        m_Description.valueType = VALUE_INT;
    else if (text == "float")
        m_Description.valueType = VALUE_FLOAT;
    else
    {
        LogPrintf(&g_MainLog, "Ошибка файла настроек: неизвестный тип параметра: %s \n", text.c_str());
        // An unknown type word is logged and the type falls back to float.
        m_Description.valueType = VALUE_FLOAT;
    }
}

void TuningControl::CStructLoader::SetPrecision(int exponent)
{
    m_Description.precisionExponent = exponent;
}

void TuningControl::CStructLoader::SetEntryName(const std::string& text)
{
    m_strEntryName = text;
}

void TuningControl::CStructLoader::AddEntry(float value)
{
    // Uses the name SetEntryName stored just before; the entry rule reads the name ahead of the
    // number.
    m_Description.entries.push_back({m_strEntryName, value});
}

void TuningControl::CStructLoader::SetUnused()
{
    // Mode 1 ignores the '#' mark, so the leaf loads as used.
    if (m_nMode != 1)
        m_Description.unused = true;
}

void TuningControl::CStructLoader::BeginExpanded()
{
    m_NameParts.clear();
    m_Description.isVector = false;
}

void TuningControl::CStructLoader::CommitLeaf()
{
    // Mode 0 drops '#' leaves. Modes 1 and 2 commit every leaf, and mode 2 keeps the unused flag.
    if (m_nMode != 0 || !m_Description.unused)
    {
        // A duplicate name is logged but still set, so the later line's description and values are
        // passed to SetLeaf again.
        if (m_pRoot->FindLeaf(m_NameParts))
        {
            LogPrintf(&g_MainLog, "ошибка файла настроек: неуникальное имя параметра ...%s\n",
                      boost::algorithm::join(m_NameParts, ".").c_str());
        }
        m_pRoot->SetLeaf(m_NameParts, m_Description, m_Values);
    }
    Reset();
}

void TuningControl::CStructLoader::ExpandNamed()
{
    // "%name[]" expands a vector leaf. Without "[]" the name is walked through sub-branches, and a
    // missing part leaves everything unchanged.
    if (m_Description.isVector)
    {
        if (CLeaf* pLeaf = m_pRoot->FindLeaf(m_NameParts))
            pLeaf->SetExpanded(true);
        return;
    }
    CBranch* pBranch = m_pRoot;
    for (const std::string& part : m_NameParts)
    {
        pBranch = pBranch->FindChildBranch(part);
        if (!pBranch)
            return;
    }
    pBranch->SetExpanded(true);
}

void TuningControl::CStructLoader::SelectNamed()
{
    // Kept for GetSelectedPath; a later selection line replaces it.
    m_SelectedPath = m_NameParts;
}
