#pragma once
// Reads tuning-file lines into the tree. Each line is parsed by itself; the
// grammar calls the actions below as it reads the elements, and the last
// action of a line commits what was collected.

#include "Tuning/TuningControl.h"

class CTuningLineGrammar;

class TuningControl::CStructLoader
{
public:
    explicit CStructLoader(CBranch* pRoot);
    ~CStructLoader();
    // The grammar holds a pointer to this loader.
    CStructLoader(const CStructLoader&) = delete;
    CStructLoader& operator=(const CStructLoader&) = delete;

    // True when the line was empty, began with a line break, or was one of
    // the accepted forms (leaf, "%" expanded, "(" selection, comment).
    bool ParseLine(const std::string& line, int mode);
    void Reset();
    const TParts& GetSelectedPath() const { return m_SelectedPath; }

    void AddNamePart(const std::string& text);
    void SetVector();
    void AddValue(float value);
    void SetStep(float step);
    void SetMinimum(float value);
    void SetMaximum(float value);
    void SetType(const std::string& text);
    void SetPrecision(int exponent);
    void SetEntryName(const std::string& text);
    void AddEntry(float value);
    void SetUnused();
    void BeginExpanded();
    void CommitLeaf();
    void ExpandNamed();
    void SelectNamed();

private:
    CBranch* m_pRoot;
    int m_nMode = 2;
    TDescription m_Description;
    std::vector<float> m_Values;
    TParts m_NameParts;
    std::string m_strEntryName;
    TParts m_SelectedPath;
    std::unique_ptr<CTuningLineGrammar> m_pGrammar;
};
