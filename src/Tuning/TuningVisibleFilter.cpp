/*
 * Keeps the editor's filter text, splits it into dotted name patterns and applies them to the tree
 * after clearing the expansion the filter caused. Every edit reparses the whole text, then
 * rewrites the text from the patterns.
 */
#include "Tuning/TuningVisibleFilter.h"

#include "TuningGrammar.h"

#include <boost/algorithm/string/join.hpp>
#include <boost/bind/bind.hpp>

using namespace boost::placeholders;

bool TuningControl::CVisibleFilter::SetText(const std::string& text)
{
    m_strText = text;
    return Apply();
}

bool TuningControl::CVisibleFilter::Backspace()
{
    // Empty text reports success without applying the filter again.
    if (m_strText.empty())
        return true;
    m_strText.pop_back();
    return Apply();
}

bool TuningControl::CVisibleFilter::Apply()
{
    m_Patterns.clear();
    bool bParsed = ParseText(m_strText);
    m_pRoot->ClearFilterExpansion();
    m_pRoot->ApplyFilter(m_Patterns, 0);
    NormalizeText();
    return bParsed;
}

bool TuningControl::CVisibleFilter::ParseText(const std::string& text)
{
    namespace sc = boost::spirit::classic;
    auto word = TuningGrammar::NamePart()[TuningGrammar::TextAction(boost::bind(&CVisibleFilter::AddPattern, this, _1))];
    // "wa.ge" adds both patterns, since the action on "ge" fires before the missing dot ends the
    // repetition, but only "wa." parses, so the result is false. "wa.ge." parses fully.
    return TuningGrammar::Parse(text, "Filter", *(!word >> sc::ch_p('.'))).full;
}

void TuningControl::CVisibleFilter::AddPattern(const std::string& text)
{
    m_Patterns.push_back(text);
}

void TuningControl::CVisibleFilter::NormalizeText()
{
    if (m_strText.empty())
        return;
    // A text of dots only gives no pattern and becomes a single dot.
    bool bEndsWithDot = m_strText.back() == '.';
    // Rebuilt from the patterns, so blanks and empty parts drop out: "a..b" becomes "a.b".
    m_strText = boost::algorithm::join(m_Patterns, ".");
    if (bEndsWithDot)
        m_strText += '.';
}
