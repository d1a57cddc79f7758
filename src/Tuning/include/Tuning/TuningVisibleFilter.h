#pragma once
// The editor's name filter: a text of name parts separated by dots. A leaf
// shows when the parts, in order, are found in the upper-cased names on its
// path, the last one in the leaf's own name.

#include "Tuning/TuningControl.h"

class TuningControl::CVisibleFilter
{
public:
    explicit CVisibleFilter(CBranch* pRoot) : m_pRoot(pRoot) {}

    // Takes the text and applies it; true when the whole text parsed.
    bool SetText(const std::string& text);
    const std::string& GetText() const { return m_strText; }
    // Each applies the changed text; Backspace on an empty text changes
    // nothing and applies nothing.
    bool Clear() { return SetText(std::string()); }
    bool AppendChar(char c) { return SetText(m_strText + c); }
    bool Backspace();
    const TParts& GetPatterns() const { return m_Patterns; }

    // Reads the text into patterns, marks the tree and rewrites the text
    // from the patterns (dots in a row collapse into one).
    bool Apply();
    bool ParseText(const std::string& text);
    void AddPattern(const std::string& text);
    void NormalizeText();

private:
    CBranch* m_pRoot;
    TParts m_Patterns;
    std::string m_strText;
};
