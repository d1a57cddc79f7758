// Name patterns that scene scripts give: the pattern up to the first line
// end, the names after it, one per line. Compiling and matching must stay
// within bounds and never recurse deeply, whatever the pattern.
#include "NamePattern.h"

#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    std::string pattern;
    std::getline(input, pattern);
    CNamePattern matcher;
    std::string error;
    const bool bCompiled = matcher.Compile(pattern, error);
    for (std::string name; std::getline(input, name);)
    {
        if (matcher.Matches(name) && !bCompiled)
            __builtin_trap();
    }
    // Long names as scenes make them by cloning.
    matcher.Matches(std::string(4096, 'a') + pattern);
    return 0;
}
