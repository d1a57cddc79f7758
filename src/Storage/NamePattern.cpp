/*
 * Holds a case-insensitive ECMAScript regular expression built from a name pattern. A pattern that
 * fails to compile leaves no expression, and then nothing matches.
 */
#include "NamePattern.h"

namespace Storage
{
CNamePattern::CNamePattern(const std::string& pattern)
{
    try
    {
        m_Regex.emplace(pattern, std::regex::ECMAScript | std::regex::icase | std::regex_constants::__polynomial);
    }
    catch (const std::regex_error&)
    {
        // No expression left, so Matches returns false for every name.
        m_Regex.reset();
    }
}

bool CNamePattern::Matches(const std::string& name) const
{
    if (!m_Regex)
        return false;
    try
    {
        // regex_match requires the whole name to match, not just a part of it.
        return std::regex_match(name, *m_Regex);
    }
    catch (const std::regex_error&)
    {
        // Too complex for the matcher: taken as no match.
        return false;
    }
}
}
