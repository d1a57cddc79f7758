/*
 * Replaces path separators, reserved characters and control characters with '_' so that a name
 * stays a single path component.
 */
#include "SafeFileName.h"

std::string SafeFileName(const std::string& name)
{
    std::string safe = name;
    for (char& c : safe)
    {
        if (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|' ||
            static_cast<unsigned char>(c) < 32)
            c = '_';
    }
    // For example, ".." becomes "_.." and an empty name becomes "_".
    if (safe.empty() || safe.find_first_not_of('.') == std::string::npos)
        safe = "_" + safe;
    return safe;
}
