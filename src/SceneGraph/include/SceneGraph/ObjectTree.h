#pragma once
// The whole tree under a scene object, flattened breadth-first.

#include <cstddef>
#include <vector>

class Object;

// Appends the root, then, walking the list from its first entry, the
// children of each entry in turn, so every descendant of the root follows
// level by level. Entries already in the list before the call are walked
// too. Gives the list's size afterwards.
size_t CollectObjectTree(Object* pRoot, std::vector<Object*>& objects);
