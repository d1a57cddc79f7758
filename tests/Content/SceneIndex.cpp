/*
 * Indexes a scene's geometry objects, lights and cameras by name in a multimap whose entries point
 * into the scene's own messages, so the scene must outlive the index. World builds a node's matrix
 * from its first matrix frame times its parent's world, recursing until a parent name is not in
 * the index. Matrices are row-major and points are row vectors, so the translation sits in
 * elements 12 to 14. Children, HasImage and FindMaterial scan linearly.
 */
#include "SceneIndex.h"

#include <cmath>

Matrix Multiply(const Matrix& a, const Matrix& b)
{
    // Zero-initialised because the loop below accumulates into each element.
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];
    return r;
}

Point Transform(const Point& p, const Matrix& m)
{
    Point r;
    for (int j = 0; j < 3; ++j)
        r[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
    return r;
}

Point Row(const Matrix& m, int row)
{
    return {m[row * 4], m[row * 4 + 1], m[row * 4 + 2]};
}

float Distance(const Point& a, const Point& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

CSceneIndex::CSceneIndex(const ScenePack::Scene& scene) : m_Scene(scene)
{
    for (const ScenePack::GeomObject& object : scene.geomobject())
        m_Entries.insert({object.object().name(), {Kind::Geometry, &object.object(), &object}});
    for (const ScenePack::Light& light : scene.light())
        m_Entries.insert({light.object().name(), {Kind::Light, &light.object(), nullptr}});
    for (const ScenePack::Camera& camera : scene.camera())
        m_Entries.insert({camera.object().name(), {Kind::Camera, &camera.object(), nullptr}});
}

const CSceneIndex::Entry* CSceneIndex::Find(const std::string& name) const
{
    const auto it = m_Entries.find(name);
    // With duplicate names, std::multimap::find may return any one of them.
    return it == m_Entries.end() ? nullptr : &it->second;
}

Matrix CSceneIndex::World(const std::string& name) const
{
    Matrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Entry* entry = Find(name);
    if (!entry)
        return identity;
    Matrix local = identity;
    // Without a frame, or with a frame whose matrix lacks 16 values, the local matrix stays
    // identity.
    if (entry->properties->matrixframe_size() > 0 && entry->properties->matrixframe(0).matrix().values_size() == 16)
        for (int i = 0; i < 16; ++i)
            local[i] = entry->properties->matrixframe(0).matrix().values(i);
    // An empty or unknown parent name yields identity and ends the recursion: local translation
    // (1,0,0) under parent translation (0,2,0) gives world translation (1,2,0).
    return Multiply(local, World(entry->properties->parentname()));
}

std::vector<std::string> CSceneIndex::Children(const std::string& name) const
{
    std::vector<std::string> children;
    for (const auto& [childName, entry] : m_Entries)
        if (entry.properties->parentname() == name)
            children.push_back(childName);
    return children;
}

bool CSceneIndex::HasImage(const std::string& name) const
{
    for (const ScenePack::TextureImage& image : m_Scene.textureimage())
        if (image.name() == name)
            return true;
    return false;
}

const ScenePack::Material* CSceneIndex::FindMaterial(const std::string& name) const
{
    for (const ScenePack::Material& material : m_Scene.material())
        if (material.name() == name)
            return &material;
    return nullptr;
}
