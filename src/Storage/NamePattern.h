#pragma once
// The file-name pattern of Find: an ECMAScript regular expression, case
// ignored, that must match a whole name. A pattern that does not compile
// matches nothing (storages do not throw). Names may be long and come from
// files (an indexed scene file allows 65,535 bytes), so the match runs in
// the matcher's breadth-first mode, whose depth does not grow with the name:
// the default depth-first one recurses per character and overflows the
// stack on a few thousand. That mode has no back-references; a pattern
// using one does not compile.

#include <optional>
#include <regex>
#include <string>

namespace Storage
{
class CNamePattern
{
public:
    explicit CNamePattern(const std::string& pattern);
    bool IsValid() const { return m_Regex.has_value(); }
    bool Matches(const std::string& name) const;

private:
    std::optional<std::regex> m_Regex;
};
}
