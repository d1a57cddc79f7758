#pragma once
// How the map kinds read a texture name's file type.

#include <string>

// From the last "." to the end, dot included; empty without a dot.
inline std::string GetTextureExtension(const std::string& name)
{
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Whether the last four characters are ".dds", case ignored.
inline bool EndsWithDds(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".dds";
}
