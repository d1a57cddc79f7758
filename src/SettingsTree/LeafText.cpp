/*
 * Converts settings-tree leaves between their text forms and NodeValue. ParseRegistryLeaf checks
 * the length and the kind prefix and splits "kind: value". ParseLeaf converts the value by kind,
 * and it also serves the text-file loader. LeafRegistryText writes the same "kind: value" shape
 * back.
 */
#include "LeafText.h"

#include <cstdio>
#include <cstring>

bool ParseLeaf(int kind, const char* text, NodeValue& value)
{
    switch (kind)
    {
    case NodeValue::FLOAT:
    {
        float f = 0.0f;
        if (sscanf(text, "%f", &f) != 1)
            return false;
        value = NodeValue(f);
        return true;
    }
    case NodeValue::INT:
    {
        int n = 0;
        // %i takes a C-style base, so "0x10" gives 16 and "010" gives 8.
        if (sscanf(text, "%i", &n) != 1)
            return false;
        value = NodeValue(n);
        return true;
    }
    case NodeValue::STRING:
        // The text is taken whole, with no conversion, so any text is accepted.
        value = NodeValue(std::string(text));
        return true;
    default:
        return false;
    }
}

std::string LeafRegistryText(const NodeValue& value)
{
    char number[64];
    switch (value.GetType())
    {
    case NodeValue::FLOAT:
        // A float of 0.5 is written as "1: 0.500000".
        snprintf(number, sizeof(number), "%u: %f", NodeValue::FLOAT, value.GetFloat());
        return number;
    case NodeValue::INT:
        snprintf(number, sizeof(number), "%u: %i", NodeValue::INT, value.GetInt());
        return number;
    case NodeValue::STRING:
        // An empty string produces no text, so SaveSettingsTree stores nothing for it.
        return value.GetString().empty() ? std::string() : "3: " + value.GetString();
    default:
        return std::string();
    }
}

bool ParseRegistryLeaf(const char* data, NodeValue& value)
{
    size_t length = strlen(data);
    if (length > MAX_LEAF_TEXT)
        return false;
    if (strncmp(data, "1: ", 3) != 0 && strncmp(data, "2: ", 3) != 0 && strncmp(data, "3: ", 3) != 0)
        return false;
    unsigned kind = 0;
    // The buffer is one byte longer than the data and starts zeroed, so %[^\t] cannot overflow it.
    // For "3: " with nothing after it, the scan matches nothing and the text stays empty.
    std::string text(length + 1, '\0');
    // "3: a b\tc" gives kind 3 and the text "a b": the scan stops at the first tab.
    sscanf(data, "%u: %[^\t]", &kind, &text[0]);
    return ParseLeaf(static_cast<int>(kind), text.c_str(), value);
}
