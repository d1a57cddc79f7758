/*
 * Checks CollectObjectTree, which adds objects level by level below a start object to a vector and
 * returns the vector's resulting size.
 */
#include "SceneGraph/Object.h"
#include "SceneGraph/ObjectTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Each name is followed by a space, so a whole list compares as one string.
std::string Names(const std::vector<Object*>& objects)
{
    std::string names;
    for (const Object* pObject : objects)
        names += pObject->GetName() + " ";
    return names;
}
}

TEST(ObjectTree, CollectsLevelByLevel)
{
    //        root
    //      a      b
    //    c   d      e
    //              f
    std::vector<std::unique_ptr<Object>> nodes;
    auto make = [&](const char* name, Object* pParent) {
        nodes.emplace_back(new Object(name));
        if (pParent)
            pParent->AttachChild(nodes.back().get());
        return nodes.back().get();
    };
    Object* pRoot = make("root", nullptr);
    Object* pA = make("a", pRoot);
    Object* pB = make("b", pRoot);
    make("c", pA);
    make("d", pA);
    Object* pE = make("e", pB);
    make("f", pE);

    std::vector<Object*> objects;
    EXPECT_EQ(CollectObjectTree(pRoot, objects), 7u);
    EXPECT_EQ(Names(objects), "root a b c d e f ");

    // A leaf alone; the entries already there are walked as well.
    std::vector<Object*> more = {pA};
    // more starts with a. The walk also expands entries already there, giving a, e, then a's
    // children c and d, then f: 5 in all.
    EXPECT_EQ(CollectObjectTree(pE, more), 5u);
    EXPECT_EQ(Names(more), "a e c d f ");
}
