#pragma once
// The texts of the settings tree's leaves: the registry form "kind: value"
// and the value lines of the text form. Outside data, so nothing here may
// trust a length or a number.

#include "SettingsTree/NodeValue.h"

#include <string>

// Longest leaf text the registry loader reads; a longer one is skipped.
constexpr size_t MAX_LEAF_TEXT = 2048;

// A leaf's value of the given kind from its text. False when the kind is
// not a leaf kind or the number does not convert.
bool ParseLeaf(int kind, const char* text, NodeValue& value);

// The registry text of a leaf; empty for what is not stored.
std::string LeafRegistryText(const NodeValue& value);

// A registry leaf from its zero-terminated data: "1: ", "2: " or "3: ",
// then the value up to the first tab. False for anything else.
bool ParseRegistryLeaf(const char* data, NodeValue& value);
