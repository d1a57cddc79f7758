#pragma once
// The file-name pattern of Find: an ECMAScript regular expression, case
// ignored, that must match a whole name. A pattern that does not compile
// matches nothing (storages do not throw).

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
