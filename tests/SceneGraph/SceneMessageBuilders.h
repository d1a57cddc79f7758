/*
 * Fills ScenePack protobuf messages for the scene tests. A matrix is stored as 16 float values and
 * a colour always has alpha 1. An object gets a name, an optional parent and one matrix key at
 * time 0. Geometry, lights, cameras, materials and texture images are appended to a Scene message.
 * Mesh vertices and indices are stored as raw bytes in the TestMeshVertex layout, tagged with the
 * matching FVF, so the structure and the FVF must change together.
 */
#pragma once
// Fills scene-file messages for the scene graph tests.

#include "SceneFormat/Scene.pb.h"

#include <d3dx9.h>

#include <cstdint>
#include <string>
#include <vector>

inline void SetMatrix(ScenePack::Matrix* pMatrix, const D3DXMATRIX& m)
{
    // Clearing first makes a second call replace the 16 values rather than append to them. m[i]
    // reads the matrix row by row through D3DXMATRIX's float conversion.
    pMatrix->clear_values();
    for (int i = 0; i < 16; ++i)
        pMatrix->add_values(m[i]);
}

inline void SetColor(ScenePack::Color* pColor, float r, float g, float b)
{
    pColor->set_r(r);
    pColor->set_g(g);
    pColor->set_b(b);
    pColor->set_a(1.0f);
}

// Name, parent and one matrix key at time 0.
inline void SetObject(ScenePack::ObjectProperties* pObject, const char* name, const char* parent,
                      const D3DXMATRIX& local)
{
    pObject->set_name(name);
    // A null parent leaves the field unset; the scene test shows such an object goes under the
    // root.
    if (parent)
        pObject->set_parentname(parent);
    ScenePack::MatrixFrame* pFrame = pObject->add_matrixframe();
    pFrame->set_time(0);
    SetMatrix(pFrame->mutable_matrix(), local);
}

inline D3DXMATRIX Translation(float x, float y, float z)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

// Keys every 33 ms (one frame each), key i at x = 10 i; the file's
// animation runs from 0 to the last key.
inline ScenePack::ObjectProperties MatrixKeys(const char* name, int nKeys)
{
    ScenePack::ObjectProperties message;
    message.set_name(name);
    // With nKeys keys the end time is the last key's time, 33 x (nKeys - 1); for 4 keys that is 99
    // ms. With nKeys of 0 the end time is -33 and no key is added.
    message.set_animtimeend(33 * (nKeys - 1));
    for (int i = 0; i < nKeys; ++i)
    {
        ScenePack::MatrixFrame* pFrame = message.add_matrixframe();
        pFrame->set_time(33 * i);
        // Key i translates by 10 i along x, so key 3 at 99 ms sits at x = 30.
        SetMatrix(pFrame->mutable_matrix(), Translation(10.0f * static_cast<float>(i), 0, 0));
    }
    return message;
}

// A white material with one Diffuse map showing the named image (none when
// the name is empty).
inline ScenePack::Material* AddMaterial(ScenePack::Scene& scene, const char* name, const char* image)
{
    ScenePack::Material* pMaterial = scene.add_material();
    pMaterial->set_name(name);
    SetColor(pMaterial->mutable_diffuse(), 1.0f, 1.0f, 1.0f);
    SetColor(pMaterial->mutable_ambient(), 1.0f, 1.0f, 1.0f);
    SetColor(pMaterial->mutable_specular(), 0.0f, 0.0f, 0.0f);
    SetColor(pMaterial->mutable_emissive(), 0.0f, 0.0f, 0.0f);
    pMaterial->set_power(0.0f);
    pMaterial->set_twosided(true);
    // image is dereferenced, so it must not be null. An empty name adds no map; any other name
    // adds one Diffuse map on channel 0 that names that image.
    if (*image)
    {
        ScenePack::TextureMap* pMap = pMaterial->add_texturemap();
        // protoc appends an underscore to a field named after a C++ keyword, so this sets the
        // map's typename field.
        pMap->set_typename_("Diffuse");
        pMap->set_texcoordchannel(0);
        pMap->add_texture(image);
    }
    return pMaterial;
}

inline void AddTextureImage(ScenePack::Scene& scene, const char* name, const std::string& bytes)
{
    ScenePack::TextureImage* pImage = scene.add_textureimage();
    pImage->set_name(name);
    pImage->set_data(bytes);
}

// Vertices of position, normal, colour and one texture set.
constexpr DWORD kTestMeshFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// The fields follow the FVF order: three position floats, three normal floats, a DWORD colour,
// then u and v. All members are 4 bytes, so each vertex is 36 bytes.
struct TestMeshVertex
{
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR colour;
    float u, v;
};

inline void SetMeshData(ScenePack::Mesh* pMesh, const std::vector<TestMeshVertex>& vertices,
                        const std::vector<uint16_t>& indices, const char* material)
{
    pMesh->set_materialname(material);
    pMesh->set_vertexformat(static_cast<int32_t>(kTestMeshFvf));
    pMesh->set_numvertices(static_cast<int32_t>(vertices.size()));
    // Vertices and indices are copied as raw bytes, sizeof(TestMeshVertex) per vertex and 2 per
    // index, with their counts set beside them.
    pMesh->set_vertices(
        std::string(reinterpret_cast<const char*>(vertices.data()), vertices.size() * sizeof(TestMeshVertex)));
    pMesh->set_numindices(static_cast<int32_t>(indices.size()));
    pMesh->set_indices(std::string(reinterpret_cast<const char*>(indices.data()), indices.size() * sizeof(uint16_t)));
}

// A white quad in the object's z = plane from (min x, min y) to (max x,
// max y), facing +z.
inline void AddQuadMesh(ScenePack::MeshFrame* pFrame, float minX, float minY, float maxX, float maxY, float z,
                        const char* material)
{
    // The corners run counter-clockwise seen from +z, with v = 1 at min y. Indices 0-1-2 and 0-2-3
    // split the quad into two triangles.
    const D3DCOLOR white = 0xFFFFFFFF;
    SetMeshData(pFrame->add_mesh(),
                {{minX, minY, z, 0, 0, 1, white, 0, 1},
                 {maxX, minY, z, 0, 0, 1, white, 1, 1},
                 {maxX, maxY, z, 0, 0, 1, white, 1, 0},
                 {minX, maxY, z, 0, 0, 1, white, 0, 0}},
                {0, 1, 2, 0, 2, 3}, material);
}

// A box from min to max in object space (12 triangles over its 8 corners).
inline void AddBoxMesh(ScenePack::MeshFrame* pFrame, const D3DXVECTOR3& min, const D3DXVECTOR3& max,
                       const char* material)
{
    // Corner i takes max on x when bit 0 is set, on y for bit 1 and on z for bit 2, so corner 5
    // (binary 101) is (max.x, min.y, max.z). Every corner has a +z normal and UV 0.
    std::vector<TestMeshVertex> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(
            {i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z, 0, 0, 1, 0xFFFFFFFF, 0, 0});
    // There are two triangles per face, in this order: z-min (corners 0-3), z-max (4-7), y-min,
    // y-max, x-min and x-max.
    SetMeshData(pFrame->add_mesh(), corners, {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                              2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3},
                material);
}

// A geometry object with one mesh frame; meshes are added to the frame.
inline ScenePack::MeshFrame* AddGeomObject(ScenePack::Scene& scene, const char* name, const char* parent,
                                           const D3DXMATRIX& local)
{
    // SetObject fills the name, parent and local matrix. The single mesh frame at time 0 is
    // returned for AddQuadMesh or AddBoxMesh to fill.
    ScenePack::GeomObject* pObject = scene.add_geomobject();
    SetObject(pObject->mutable_object(), name, parent, local);
    ScenePack::MeshFrame* pFrame = pObject->add_meshframe();
    pFrame->set_time(0);
    return pFrame;
}

inline ScenePack::Light* AddLight(ScenePack::Scene& scene, const char* name, const char* parent,
                                  const D3DXMATRIX& local, ScenePack::Light::Type type = ScenePack::Light::POINT)
{
    // The light is a point light by default, with white diffuse and specular, black ambient, range
    // 500 and constant attenuation 1. The tuning test reads that 500 back as the light's Range.
    ScenePack::Light* pLight = scene.add_light();
    SetObject(pLight->mutable_object(), name, parent, local);
    pLight->set_type(type);
    SetColor(pLight->mutable_diffuse(), 1.0f, 1.0f, 1.0f);
    SetColor(pLight->mutable_specular(), 1.0f, 1.0f, 1.0f);
    SetColor(pLight->mutable_ambient(), 0.0f, 0.0f, 0.0f);
    pLight->set_range(500.0f);
    pLight->set_attenconst(1.0f);
    return pLight;
}

inline ScenePack::Camera* AddCamera(ScenePack::Scene& scene, const char* name, const char* parent,
                                    const D3DXMATRIX& local, float fov = 0.8f, float aspect = 1.6f)
{
    ScenePack::Camera* pCamera = scene.add_camera();
    SetObject(pCamera->mutable_object(), name, parent, local);
    // The camera's opening and aspect travel only inside this left-handed perspective matrix with
    // near 1 and far 2100. The scene test recovers all four values from it.
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, fov, aspect, 1.0f, 2100.0f);
    SetMatrix(pCamera->mutable_projectionmatrix(), projection);
    return pCamera;
}
