#pragma once
// Builds one scene file's message: texture images, materials, geometry
// objects (meshes, dummies, bones), lights, cameras and the ambient
// environment, each object with one key matrix at time 0.

#include "Image.h"
#include "Matrix4.h"
#include "MeshBuilder.h"

#include "Scene.pb.h"

#include <string>
#include <utility>
#include <vector>

// Parent name of top-level objects: the loader hangs unknown parents under
// its own root.
extern const char* const kSceneRoot;

struct TextureMapSpec
{
    std::string typeName;
    std::vector<std::string> textures;
};

class CSceneWriter
{
public:
    void AddImage(const std::string& name, const std::string& data);
    // Ambient 0.6 x diffuse, a faint specular, no emissive.
    ScenePack::Material& AddMaterial(const std::string& name, const Rgba& diffuse,
                                     const std::vector<TextureMapSpec>& maps, bool twoSided = false,
                                     float power = 20.0f);
    // A geometry object with one mesh frame of one or more meshes.
    ScenePack::GeomObject& AddGeom(const std::string& name, const std::string& parent, const Matrix4& local);
    void AddMesh(ScenePack::GeomObject& object, const CMeshBuilder& mesh, int vertexFormat, const std::string& material,
                 int frameTime = 0);
    // A geometry object without meshes: bones and helpers.
    void AddDummy(const std::string& name, const std::string& parent, const Matrix4& local);
    void AddCamera(const std::string& name, const Matrix4& pose, float fov, float aspect, float nearPlane,
                   float farPlane);
    void AddPointLight(const std::string& name, const Vec3& position, const Rgba& colour, float range);
    void SetAmbient(const Rgba& colour);

    const ScenePack::Scene& Scene() const { return m_Scene; }
    std::string Serialize() const;

private:
    ScenePack::Scene m_Scene;
};

void SetColour(ScenePack::Color* colour, const Rgba& c);
void SetObjectProperties(ScenePack::ObjectProperties& object, const std::string& name, const std::string& parent,
                         const Matrix4& local);
