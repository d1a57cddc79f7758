// A registry value of the settings tree: what reads back is stored as the
// same text again.
#include "LeafText.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    NodeValue value;
    if (!ParseRegistryLeaf(text.c_str(), value))
        return 0;
    const std::string stored = LeafRegistryText(value);
    if (stored.empty())
        return 0;
    NodeValue back;
    if (!ParseRegistryLeaf(stored.c_str(), back) || LeafRegistryText(back) != stored)
        abort();
    return 0;
}
