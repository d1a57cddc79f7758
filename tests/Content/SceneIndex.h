#pragma once
// The objects of a parsed scene file by name, with their kinds, parents and
// world matrices as the loader links them (row vectors: world = local x
// parent's world; an unknown parent is the scene root).

#include "SceneFormat/Scene.pb.h"

#include <array>
#include <map>
#include <string>
#include <vector>

using Matrix = std::array<float, 16>;
using Point = std::array<float, 3>;

Matrix Multiply(const Matrix& a, const Matrix& b);
Point Transform(const Point& p, const Matrix& m);
Point Row(const Matrix& m, int row);
float Distance(const Point& a, const Point& b);

class CSceneIndex
{
public:
    enum class Kind
    {
        Geometry,
        Light,
        Camera
    };

    struct Entry
    {
        Kind kind;
        const ScenePack::ObjectProperties* properties;
        const ScenePack::GeomObject* geometry; // null for lights and cameras
    };

    explicit CSceneIndex(const ScenePack::Scene& scene);

    const Entry* Find(const std::string& name) const;
    Matrix World(const std::string& name) const;
    // Names of the objects hung under name, in the loader's (name) order.
    std::vector<std::string> Children(const std::string& name) const;
    bool HasImage(const std::string& name) const;
    const ScenePack::Material* FindMaterial(const std::string& name) const;
    const std::multimap<std::string, Entry>& Entries() const { return m_Entries; }

private:
    const ScenePack::Scene& m_Scene;
    std::multimap<std::string, Entry> m_Entries;
};
