/*
 * Builds each shared character set once, on first use, along with the start iterator of a parse.
 * That iterator counts a tab as 4 columns in the positions it reports.
 */
#include "TuningGrammar.h"

namespace TuningGrammar
{
const TCharSet& Blanks()
{
    static const TCharSet blanks(" \t\n\v\f\r");
    return blanks;
}

const TCharSet& NameChars()
{
    static const TCharSet chars("a-zA-Z0-9_");
    return chars;
}

const TCharSet& IdentifierStart()
{
    static const TCharSet chars("a-zA-Z_");
    return chars;
}

TIterator Begin(const std::string& text, const char* fileName)
{
    TIterator first(text.begin(), text.end(), fileName);
    first.set_tabchars(4);
    return first;
}
}
