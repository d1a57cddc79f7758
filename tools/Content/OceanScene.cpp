/*
 * Fills a CSceneWriter with the ocean scene: textures as mipmapped DDS images, materials that name
 * them, the water grid, three sun-ray billboards, three cameras, two obstacle cylinders, two metre
 * dummies, a point light and the ambient colour. All meshes are built with CMeshBuilder and
 * written as kFvfPositionNormalTex1. Each mesh is attached to a geom made just before it.
 */
#include "OceanScene.h"

#include "ImageFiles.h"
#include "Paint.h"
#include "WaterTextures.h"
#include "World.h"

#include <cmath>

namespace
{
const float kPi = 3.14159265f;

// A vertical strip in the x-z plane, centred on x. Its top edge is at the origin and it hangs down
// to -height. The 1 x 4 grid has 10 vertices and 8 triangles, with u across and v down.
CMeshBuilder BuildQuad(float width, float height)
{
    CMeshBuilder quad;
    quad.AddGrid(1, 4, [&](float s, float t, MeshVertex& v) {
        v.position = Vec3((s - 0.5f) * width, 0, -t * height);
        v.u = s;
        v.v = t;
    });
    quad.ComputeNormals();
    return quad;
}

// An open tube along z from -height / 2 to height / 2, with 16 sides. The seam at s = 0 and s = 1
// has separate vertices, so u runs 0..1 without wrapping, and normals are smoothed only on each
// side of the seam.
CMeshBuilder BuildCylinder(float radius, float height)
{
    CMeshBuilder cylinder;
    cylinder.AddGrid(16, 2, [&](float s, float t, MeshVertex& v) {
        const float angle = s * 2 * kPi;
        v.position = Vec3(std::cos(angle) * radius, std::sin(angle) * radius, (t - 0.5f) * height);
        v.u = s;
        v.v = t;
    });
    cylinder.ComputeNormals();
    return cylinder;
}

void AddImages(CSceneWriter& scene, const std::vector<NamedTexture>& textures)
{
    for (const NamedTexture& texture : textures)
        scene.AddImage(texture.name, EncodeDds(texture.image, texture.alpha, true));
}
}

CMeshBuilder BuildOceanMesh()
{
    // The grid spans -kSurfaceHalfSize..kSurfaceHalfSize on x and y, with one cell every
    // kWaterCell.
    const int cells = static_cast<int>(2 * kSurfaceHalfSize / kWaterCell);
    CMeshBuilder mesh;
    mesh.AddGrid(cells, cells, [&](float s, float t, MeshVertex& v) {
        const float x = (s * 2 - 1) * kSurfaceHalfSize;
        const float y = (t * 2 - 1) * kSurfaceHalfSize;
        const float r = std::hypot(x, y) / kSurfaceHalfSize;
        // Flat out to half the radius, then sinking to -100 at r >= 1. At r = 0.75, Smoothstep
        // gives 0.5, so z = -50. The corners, where r is about 1.41, stay at -100.
        v.position = Vec3(x, y, -100 * Smoothstep(0.5f, 1.0f, r));
        // The water texture repeats 24 times across the grid.
        v.u = s * 24;
        v.v = t * 24;
    });
    mesh.ComputeNormals();
    return mesh;
}

void BuildOceanScene(CSceneWriter& scene, const std::vector<NamedTexture>& textures)
{
    AddImages(scene, textures);

    scene.AddMaterial("Water", Rgba{0.6f, 0.85f, 0.9f, 1}, {{"Diffuse", {"WaterSurface.dds"}}}, true);
    // The caustic frames form one animated diffuse list for the ray material.
    std::vector<std::string> frames;
    for (int i = 0; i < kCausticFrames; ++i)
        frames.push_back(CausticFrameName(i));
    ScenePack::Material& ray = scene.AddMaterial("Ray 01", Rgba{0.8f, 0.95f, 1.0f, 1},
                                                 {{"Diffuse", frames}, {"Alpha", {"RayAlpha.dds"}}}, true);
    // Lit only by the caustic pass's half ambient light, a white ambient is
    // the doubling blend's neutral grey: a ray brightens and never darkens.
    SetColour(ray.mutable_ambient(), Rgba{1, 1, 1, 1});
    scene.AddMaterial("Obstacle", Rgba{0.5f, 0.5f, 0.5f, 1}, {});

    scene.AddMesh(scene.AddGeom("Ocean01", kSceneRoot, Matrix4()), BuildOceanMesh(), kFvfPositionNormalTex1, "Water");

    // Sun rays hang from just under the surface; the ray system moves copies.
    const struct
    {
        const char* name;
        Vec3 position;
        float width, height;
    } rays[] = {{"bb_Ray01", {-60, 40, -6}, 55, 200},
                {"bb_Ray02", {90, -30, -6}, 38, 170},
                {"bb_Ray03", {20, 160, -6}, 75, 230}};
    // Each ray's translation sets its top edge; its quad hangs downward from there.
    for (const auto& ray : rays)
        scene.AddMesh(scene.AddGeom(ray.name, kSceneRoot, Matrix4::Translation(ray.position)),
                      BuildQuad(ray.width, ray.height), kFvfPositionNormalTex1, "Ray 01");

    const Matrix4 moving = Matrix4::LookAt(kMovingCameraEye, kMovingCameraTarget);
    const Matrix4 still = Matrix4::LookAt(kStaticCameraEye, kStaticCameraTarget);
    const float aspect = 4.0f / 3.0f;
    scene.AddCamera("Camera01", moving, 1.0f, aspect, 5, 4000);
    scene.AddCamera("Camera02", still, 0.9f, aspect, 5, 4000);
    // The projector looks straight down on the world from above the water.
    scene.AddCamera("Camera_caustic_projection01",
                    Matrix4::FromAxes(Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(0, 0, 50)), 1.0f, 1.0f, 5,
                    1000);

    // Upright cylinders the velunars swim around: the first rides with the
    // moving camera, the second is moved under the current camera each frame.
    const CMeshBuilder cylinder = BuildCylinder(70, 400);
    // Composed as local times parent in the row-vector convention, this child of Camera01 works
    // out to Translation(eye) at the camera's starting pose. The cylinder therefore stands upright
    // at the eye instead of tilting with the view.
    const Matrix4 aroundMoving = Matrix4::Translation(kMovingCameraEye) * moving.RigidInverse();
    scene.AddMesh(scene.AddGeom("Camera_Cylinder01", "Camera01", aroundMoving), cylinder, kFvfPositionNormalTex1,
                  "Obstacle");
    scene.AddMesh(scene.AddGeom("Camera_Cylinder02", kSceneRoot, Matrix4::Translation(kStaticCameraEye)), cylinder,
                  kFvfPositionNormalTex1, "Obstacle");

    // Two dummies kMetre apart along x mark one metre of scene length at the creature box.
    scene.AddDummy("Dummy_meter01", kSceneRoot, Matrix4::Translation(kCreatureBoxCentre));
    scene.AddDummy("Dummy_meter02", kSceneRoot, Matrix4::Translation(kCreatureBoxCentre + Vec3(kMetre, 0, 0)));

    scene.AddPointLight("Omni01", Vec3(150, 100, 600), Rgba{1, 1, 1, 1}, 10000);
    scene.SetAmbient(Rgba{0.32f, 0.42f, 0.46f, 1});
}
