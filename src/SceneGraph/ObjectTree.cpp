/*
 * Appends pRoot and all its descendants breadth-first and returns the vector's size; the scan
 * starts at index zero, so entries already present are expanded as well.
 */
#include "SceneGraph/ObjectTree.h"

#include "SceneGraph/Object.h"

size_t CollectObjectTree(Object* pRoot, std::vector<Object*>& objects)
{
    objects.push_back(pRoot);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const std::vector<Object*>& children = objects[i]->GetChildren();
        objects.insert(objects.end(), children.begin(), children.end());
    }
    return objects.size();
}
