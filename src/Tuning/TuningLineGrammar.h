#pragma once
// The rules of one tuning-file line, bound to the loader whose actions they
// call. Built once per loader; rules refer to one another, so the object
// never moves.

#include "TuningGrammar.h"
#include "TuningStructLoader.h"

class CTuningLineGrammar
{
public:
    explicit CTuningLineGrammar(TuningControl::CStructLoader& loader);
    CTuningLineGrammar(const CTuningLineGrammar&) = delete;
    CTuningLineGrammar& operator=(const CTuningLineGrammar&) = delete;

    const TuningGrammar::TRule& GetLine() const { return m_Line; }

private:
    TuningGrammar::TRule m_Name;
    TuningGrammar::TRule m_Leaf;
    TuningGrammar::TRule m_Expanded;
    TuningGrammar::TRule m_Selection;
    TuningGrammar::TRule m_Comment;
    TuningGrammar::TRule m_Line;
};
