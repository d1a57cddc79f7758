/*
 * Fills one ScenePack::Scene protobuf message held by CSceneWriter. Each Add call appends to a
 * repeated field. Geometry, cameras and lights all go through SetObjectProperties, which gives
 * each one a name, a parent and a single matrix frame at time 0. AddGeom returns the new object so
 * that AddMesh can attach meshes to it, grouped into frames by time. Serialize turns the finished
 * message into bytes and throws if that fails.
 */
#include "SceneWriter.h"

#include <cmath>
#include <stdexcept>

const char* const kSceneRoot = "Scene Root";

void SetColour(ScenePack::Color* colour, const Rgba& c)
{
    colour->set_r(c.r);
    colour->set_g(c.g);
    colour->set_b(c.b);
    colour->set_a(c.a);
}

namespace
{
void SetMatrix(ScenePack::Matrix* matrix, const Matrix4& m)
{
    // Values are appended in the order of m.m, without reordering or transposing.
    for (float v : m.m)
        matrix->add_values(v);
}
}

void SetObjectProperties(ScenePack::ObjectProperties& object, const std::string& name, const std::string& parent,
                         const Matrix4& local)
{
    object.set_name(name);
    object.set_parentname(parent);
    // The animation range starts as 0..0; AddMesh widens its end when it adds later frames.
    object.set_animtimestart(0);
    object.set_animtimeend(0);
    ScenePack::MatrixFrame* frame = object.add_matrixframe();
    frame->set_time(0);
    SetMatrix(frame->mutable_matrix(), local);
}

void CSceneWriter::AddImage(const std::string& name, const std::string& data)
{
    ScenePack::TextureImage* image = m_Scene.add_textureimage();
    image->set_name(name);
    image->set_data(data);
}

ScenePack::Material& CSceneWriter::AddMaterial(const std::string& name, const Rgba& diffuse,
                                               const std::vector<TextureMapSpec>& maps, bool twoSided, float power)
{
    ScenePack::Material* material = m_Scene.add_material();
    material->set_name(name);
    SetColour(material->mutable_diffuse(), diffuse);
    // Ambient keeps alpha 1 whatever the diffuse alpha; e.g. diffuse (0.5, 1, 0) gives ambient
    // (0.3, 0.6, 0).
    SetColour(material->mutable_ambient(), Rgba{diffuse.r * 0.6f, diffuse.g * 0.6f, diffuse.b * 0.6f, 1});
    SetColour(material->mutable_specular(), Rgba{0.4f, 0.45f, 0.5f, 1});
    SetColour(material->mutable_emissive(), Rgba{0, 0, 0, 1});
    material->set_power(power);
    material->set_twosided(twoSided);
    for (const TextureMapSpec& mapDesc : maps)
    {
        ScenePack::TextureMap* map = material->add_texturemap();
        map->set_typename_(mapDesc.typeName);
        // Every map uses address mode 0 and texture channel 0; only the type name and the texture
        // list vary.
        map->set_addressmodes(0);
        map->set_texcoordchannel(0);
        for (const std::string& texture : mapDesc.textures)
            map->add_texture(texture);
    }
    return *material;
}

ScenePack::GeomObject& CSceneWriter::AddGeom(const std::string& name, const std::string& parent, const Matrix4& local)
{
    ScenePack::GeomObject* object = m_Scene.add_geomobject();
    SetObjectProperties(*object->mutable_object(), name, parent, local);
    return *object;
}

void CSceneWriter::AddMesh(ScenePack::GeomObject& object, const CMeshBuilder& mesh, int vertexFormat,
                           const std::string& material, int frameTime)
{
    ScenePack::MeshFrame* frame = nullptr;
    // Meshes at the same time share one frame; if several frames have that time, the last one
    // matched is used.
    for (ScenePack::MeshFrame& existing : *object.mutable_meshframe())
        if (existing.time() == frameTime)
            frame = &existing;
    if (!frame)
    {
        frame = object.add_meshframe();
        frame->set_time(frameTime);
        ScenePack::ObjectProperties* properties = object.mutable_object();
        // Example: meshes added at times 0 and then 10 raise animtimeend to 10, and another mesh
        // at time 10 joins that same frame.
        if (frameTime > properties->animtimeend())
            properties->set_animtimeend(frameTime);
    }
    mesh.Encode(*frame->add_mesh(), vertexFormat, material);
}

void CSceneWriter::AddDummy(const std::string& name, const std::string& parent, const Matrix4& local)
{
    AddGeom(name, parent, local);
}

void CSceneWriter::AddCamera(const std::string& name, const Matrix4& pose, float fov, float aspect, float nearPlane,
                             float farPlane)
{
    ScenePack::Camera* camera = m_Scene.add_camera();
    // Cameras are always top-level, parented to kSceneRoot.
    SetObjectProperties(*camera->mutable_object(), name, kSceneRoot, pose);
    // The perspective matrix Direct3D builds for a left-handed view.
    const float yScale = 1.0f / std::tan(fov * 0.5f);
    Matrix4 projection;
    // With near 1 and far 100 the depth terms are 100/99 and -100/99, so view depth 1 maps to 0
    // and 100 to 1 after the divide by w, which the 1 fills with view z.
    projection.m = {yScale / aspect,
                    0,
                    0,
                    0,
                    0,
                    yScale,
                    0,
                    0,
                    0,
                    0,
                    farPlane / (farPlane - nearPlane),
                    1,
                    0,
                    0,
                    -nearPlane * farPlane / (farPlane - nearPlane),
                    0};
    SetMatrix(camera->mutable_projectionmatrix(), projection);
}

void CSceneWriter::AddPointLight(const std::string& name, const Vec3& position, const Rgba& colour, float range)
{
    ScenePack::Light* light = m_Scene.add_light();
    SetObjectProperties(*light->mutable_object(), name, kSceneRoot, Matrix4::Translation(position));
    light->set_type(ScenePack::Light::POINT);
    SetColour(light->mutable_diffuse(), colour);
    SetColour(light->mutable_specular(), colour);
    SetColour(light->mutable_ambient(), Rgba{0, 0, 0, 1});
    light->set_range(range);
    // Constant attenuation 1 with zero linear and quadratic terms keeps full strength at every
    // distance up to range.
    light->set_falloff(1);
    light->set_attenconst(1);
    light->set_attenlinear(0);
    light->set_attenquad(0);
}

void CSceneWriter::SetAmbient(const Rgba& colour)
{
    SetColour(m_Scene.mutable_environment()->mutable_ambient(), colour);
}

std::string CSceneWriter::Serialize() const
{
    std::string bytes;
    // SerializeToString fails when required fields are missing; that is reported as an exception
    // instead of returning partial bytes.
    if (!m_Scene.SerializeToString(&bytes))
        throw std::runtime_error("scene message incomplete");
    return bytes;
}
