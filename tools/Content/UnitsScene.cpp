/*
 * Builds the units scene. It stores each given texture as a DDS image and declares one material
 * per velunar skin and per fish kind. It then adds the velunar as a root dummy with a skinned
 * geometry child plus one dummy per bone, and adds one geometry per fish kind with a mesh for each
 * swim frame. Materials are matched by name, so the names Numbered makes here must equal those
 * passed to AddMesh. Bone entries are written in VelunarBones order, so each bone's index equals
 * the blend index the mesh vertices carry.
 */
#include "UnitsScene.h"

#include "FishModel.h"
#include "ImageFiles.h"
#include "SkinTextures.h"
#include "VelunarModel.h"

#include <cstdio>

namespace
{
// Formats into a 32-character buffer, and snprintf cuts off anything longer; for example "Fish
// %02d" with 3 gives "Fish 03".
std::string Numbered(const char* pattern, int number)
{
    char name[32];
    std::snprintf(name, sizeof(name), pattern, number);
    return name;
}
}

void BuildUnitsScene(CSceneWriter& scene, const std::vector<NamedTexture>& textures)
{
    for (const NamedTexture& texture : textures)
        scene.AddImage(texture.name, EncodeDds(texture.image, texture.alpha, true));

    for (int i = 0; i < kVelunarSkins; ++i)
        scene.AddMaterial(
            Numbered("Velunar %02d", i + 1), Rgba{0.75f, 0.8f, 0.85f, 1},
            {{"Diffuse", {VelunarSkinName(i)}}, {"Bump", {VelunarBumpName(i)}}, {"Environment", {"Environment.dds"}}},
            false, 30);
    for (int i = 0; i < kFishKinds; ++i)
        scene.AddMaterial(Numbered("Fish %02d", i + 1), Rgba{0.85f, 0.85f, 0.85f, 1},
                          {{"Diffuse", {FishSkinName(i)}}, {"Bump", {FishBumpName(i)}}}, true, 40);

    // The unit root, then the drawn object as its first child.
    scene.AddDummy("Velunar01Dummy01", kSceneRoot, Matrix4());
    ScenePack::GeomObject& body = scene.AddGeom("Velunar01", "Velunar01Dummy01", Matrix4());
    // The root sits on the first body bone: the velunar's trail runs from
    // its root, and its body bones are laid along that trail from there.
    std::vector<BoneSpec> bones = VelunarBones();
    // Body01 rests at (0, -2.5, 0), so toRoot is (0, 2.5, 0): Body01 moves to the origin and
    // Head02 moves from y -4.6 to -2.1, and the mesh is shifted by the same amount so it stays on
    // its bones.
    const Vec3 toRoot = -bones.front().world.Row(3);
    for (BoneSpec& bone : bones)
        bone.world = bone.world * Matrix4::Translation(toRoot);
    CMeshBuilder velunar = BuildVelunarMesh();
    for (MeshVertex& vertex : velunar.Vertices())
        vertex.position += toRoot;
    scene.AddMesh(body, velunar, kFvfSkinned, "Velunar 01");
    // Bone entries go on the first mesh of the first frame, and entry i gets index i, the position
    // of that bone in VelunarBones.
    ScenePack::Mesh* mesh = body.mutable_meshframe(0)->mutable_mesh(0);
    for (size_t i = 0; i < bones.size(); ++i)
    {
        ScenePack::Bone* bone = mesh->add_bone();
        bone->set_name(bones[i].name);
        bone->set_index(static_cast<int>(i));
    }
    for (const BoneSpec& bone : bones)
    {
        // Stays identity when no bone has the parent's name, which is Body01's case since its
        // parent is the dummy; its local transform is then its shifted world matrix, which is
        // identity.
        Matrix4 parentWorld;
        for (const BoneSpec& other : bones)
            if (other.name == bone.parent)
                parentWorld = other.world;
        scene.AddDummy(bone.name, bone.parent, bone.world * parentWorld.RigidInverse());
    }

    for (int kind = 0; kind < kFishKinds; ++kind)
    {
        ScenePack::GeomObject& fish = scene.AddGeom(Numbered("Fish%02d", kind + 1), kSceneRoot, Matrix4());
        const std::string material = Numbered("Fish %02d", kind + 1);
        // Uses <= so there are kFishFrames + 1 meshes, from FishFrameTime(0) to
        // FishFrameTime(kFishFrames).
        for (int frame = 0; frame <= kFishFrames; ++frame)
            scene.AddMesh(fish, BuildFishMesh(kind, frame), kFvfPositionNormalTex1, material, FishFrameTime(frame));
    }
}
