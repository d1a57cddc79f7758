/*
 * Checks the shipped scene files against what the rendering and simulation code expects of them:
 * parsing, object names and kinds, texture lookups, mesh data, face winding, the ocean grid,
 * camera placement, scale, the velunar's bones and skin weights, and the fish animation. Each
 * scene is loaded and indexed once, by a function-local static, on first use, and every test reads
 * that shared copy. The helpers decode a mesh's vertices or indices, take per-axis bounds, measure
 * angles and derive a metre in scene units, so each test only states its rule.
 */
#include "ContentFiles.h"
#include "SceneIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace
{
using Kind = CSceneIndex::Kind;

// The velunars' box as the shipped tuning places it.
const Point kCreatureBoxCentre{0, 0, -100};
// Half the side of that box. The ocean must reach twice this (600 units), and the sea bed must
// reach 100 units past it on each side.
const float kCreatureHalfSize = 300;

// Pairs a parsed scene with its name index. The members must stay in this order: they are built in
// declaration order, so `scene` exists, then `LoadScene` fills it and sets `parsed`, and only then
// does `index` read it.
struct LoadedScene
{
    explicit LoadedScene(const char* name) : parsed(LoadScene(name, scene)), index(scene) {}
    ScenePack::Scene scene;
    bool parsed;
    CSceneIndex index;
};

// The static is built on the first call and kept for the rest of the run, so later tests reuse the
// parse.
const LoadedScene& Ocean()
{
    static const LoadedScene scene("Ocean.SSS");
    return scene;
}

const LoadedScene& Floor()
{
    static const LoadedScene scene("Ocean_floor.SSS");
    return scene;
}

const LoadedScene& Units()
{
    static const LoadedScene scene("Units.SSS");
    return scene;
}

// Fills a printf pattern with one number, e.g. ("Fish%02d", 3) gives "Fish03". The buffer is 64
// characters, and snprintf cuts anything longer.
std::string Numbered(const char* pattern, int number)
{
    char name[64];
    std::snprintf(name, sizeof(name), pattern, number);
    return name;
}

// Expects the entry to have geometry, with a first mesh frame that holds at least one mesh.
const ScenePack::Mesh& FirstMesh(const CSceneIndex::Entry& entry)
{
    return entry.geometry->meshframe(0).mesh(0);
}

// Smallest and largest coordinates of a mesh's vertices, per axis.
void Bounds(const ScenePack::Mesh& mesh, Point& low, Point& high)
{
    // The starting values are beyond any real coordinate, so the first vertex replaces both. A
    // mesh with no vertices leaves low above high.
    low = {1e30f, 1e30f, 1e30f};
    high = {-1e30f, -1e30f, -1e30f};
    for (const DecodedVertex& v : DecodeVertices(mesh))
        for (int k = 0; k < 3; ++k)
        {
            low[k] = std::min(low[k], v.position[k]);
            high[k] = std::max(high[k], v.position[k]);
        }
}

float AngleDegrees(const Point& a, const Point& b)
{
    const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    const float la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const float lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    // The cosine is clamped because rounding can push it just past ±1, where acos gives NaN.
    // 57.29578 is 180/π, which turns radians into degrees.
    return std::acos(std::clamp(dot / (la * lb), -1.0f, 1.0f)) * 57.29578f;
}

// One metre in scene units, from the two dummies.
float Metre()
{
    // Row 3 of a world matrix is used as the object's position throughout these tests. The metre
    // is the gap between the two dummies.
    const CSceneIndex& index = Ocean().index;
    return Distance(Row(index.World("Dummy_meter01"), 3), Row(index.World("Dummy_meter02"), 3));
}
}

// Each accessor's first call loads its scene, so a file that cannot be read fails here by name.
TEST(Content, EveryScenePassesTheParser)
{
    EXPECT_TRUE(Ocean().parsed);
    EXPECT_TRUE(Floor().parsed);
    EXPECT_TRUE(Units().parsed);
}

// `meshes` says whether the geometry carries mesh frames. Dummies and bones are geometry objects
// with no frames.
TEST(Content, NamedObjectsHaveTheirKinds)
{
    const struct
    {
        const LoadedScene& scene;
        const char* name;
        Kind kind;
        bool meshes;
    } cases[] = {
        {Ocean(), "Ocean01", Kind::Geometry, true},
        {Ocean(), "bb_Ray01", Kind::Geometry, true},
        {Ocean(), "bb_Ray02", Kind::Geometry, true},
        {Ocean(), "Camera01", Kind::Camera, false},
        {Ocean(), "Camera02", Kind::Camera, false},
        {Ocean(), "Camera_caustic_projection01", Kind::Camera, false},
        {Ocean(), "Camera_Cylinder01", Kind::Geometry, true},
        {Ocean(), "Camera_Cylinder02", Kind::Geometry, true},
        {Ocean(), "Dummy_meter01", Kind::Geometry, false},
        {Ocean(), "Dummy_meter02", Kind::Geometry, false},
        {Ocean(), "Omni01", Kind::Light, false},
        {Floor(), "Bottom01", Kind::Geometry, true},
        {Units(), "Velunar01Dummy01", Kind::Geometry, false},
        {Units(), "Velunar01", Kind::Geometry, true},
        {Units(), "Velunar01Bone_Head01", Kind::Geometry, false},
        {Units(), "Velunar01Bone_Head02", Kind::Geometry, false},
        {Units(), "Velunar01Bone_Jaw01", Kind::Geometry, false},
        {Units(), "Velunar01Bone_LHand01", Kind::Geometry, false},
        {Units(), "Velunar01Bone_RHand01", Kind::Geometry, false},
        {Units(), "Velunar01Bone_Spin01", Kind::Geometry, false},
        {Units(), "Velunar01Bone_Body01", Kind::Geometry, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Asserting the count first makes a missing or doubled name stop the case before `Find` is
        // dereferenced.
        ASSERT_EQ(c.scene.index.Entries().count(c.name), 1u);
        const CSceneIndex::Entry& entry = *c.scene.index.Find(c.name);
        EXPECT_EQ(entry.kind, c.kind);
        // Cameras and lights have no geometry, so only their kind is compared.
        if (entry.geometry)
        {
            EXPECT_EQ(entry.geometry->meshframe_size() > 0, c.meshes);
        }
    }
    // Fish01 to Fish09 must all exist.
    for (int i = 1; i <= 9; ++i)
        EXPECT_NE(Units().index.Find(Numbered("Fish%02d", i)), nullptr) << i;
    for (const char* material : {"Velunar 01", "Velunar 02", "Velunar 03"})
        EXPECT_NE(Units().index.FindMaterial(material), nullptr) << material;
}

// The code looks geometry up by name in name order: a camera or light of
// the same name would hide it, and so would a clash between the ocean files.
TEST(Content, NoOtherObjectSharesAGeometryName)
{
    // Geometry names are gathered across both ocean files at once, so a failed insert flags a
    // clash within a file or between them. Other kinds may repeat among themselves but not match
    // geometry.
    std::set<std::string> geometry;
    std::multiset<std::string> others;
    for (const LoadedScene* scene : {&Ocean(), &Floor()})
        for (const auto& [name, entry] : scene->index.Entries())
        {
            if (entry.kind == Kind::Geometry)
                EXPECT_TRUE(geometry.insert(name).second) << name;
            else
                others.insert(name);
        }
    for (const std::string& name : others)
        EXPECT_EQ(geometry.count(name), 0u) << name;
    // The unit file is checked only against itself: each of its names must occur once.
    for (const auto& [name, entry] : Units().index.Entries())
        EXPECT_EQ(Units().index.Entries().count(name), 1u) << name;
}

// Each texture map must list at least one texture. Each texture must be an image held in the scene
// or a non-empty file from storage.
TEST(Content, EveryMapTextureCanBeFound)
{
    for (const LoadedScene* scene : {&Ocean(), &Floor(), &Units()})
        for (const ScenePack::Material& material : scene->scene.material())
            for (const ScenePack::TextureMap& map : material.texturemap())
            {
                EXPECT_GT(map.texture_size(), 0) << material.name();
                for (const std::string& texture : map.texture())
                    EXPECT_TRUE(scene->index.HasImage(texture) || !ReadStorageFile(texture).empty())
                        << material.name() << ": " << texture;
            }
    // Each mesh's material name must resolve in its own scene.
    for (const LoadedScene* scene : {&Ocean(), &Floor(), &Units()})
        for (const ScenePack::GeomObject& object : scene->scene.geomobject())
            for (const ScenePack::MeshFrame& frame : object.meshframe())
                for (const ScenePack::Mesh& mesh : frame.mesh())
                    EXPECT_NE(scene->index.FindMaterial(mesh.materialname()), nullptr) << object.object().name();
}

// ASSERTs inside the loops stop the test at the first bad mesh. That keeps an out-of-range index
// or a short vertex decode from producing a flood of failures.
TEST(Content, EveryMeshIsWellFormed)
{
    for (const LoadedScene* scene : {&Ocean(), &Floor(), &Units()})
        for (const ScenePack::GeomObject& object : scene->scene.geomobject())
            for (const ScenePack::MeshFrame& frame : object.meshframe())
                for (const ScenePack::Mesh& mesh : frame.mesh())
                {
                    SCOPED_TRACE(object.object().name());
                    const std::vector<DecodedVertex> vertices = DecodeVertices(mesh);
                    ASSERT_EQ(static_cast<int>(vertices.size()), mesh.numvertices());
                    for (const DecodedVertex& v : vertices)
                        for (float c : v.position)
                            ASSERT_TRUE(std::isfinite(c));
                    const std::vector<uint16_t> indices = DecodeIndices(mesh);
                    EXPECT_EQ(static_cast<int>(indices.size()), mesh.numindices());
                    // Indices form a triangle list, so their count is a multiple of three.
                    EXPECT_EQ(indices.size() % 3, 0u);
                    for (uint16_t index : indices)
                        ASSERT_LT(index, vertices.size());
                }
}

// The camera mirrors the right-handed scene, so the side a face is drawn
// from is the one about which its corners turn clockwise; the normals must
// point to that side, or the sea bed, the rocks and the creatures are culled
// from above and show their insides, and the water's normals face the sky.
TEST(Content, FacesTurnClockwiseAboutTheirNormals)
{
    for (const LoadedScene* scene : {&Ocean(), &Floor(), &Units()})
        for (const ScenePack::GeomObject& object : scene->scene.geomobject())
            for (const ScenePack::MeshFrame& frame : object.meshframe())
                for (const ScenePack::Mesh& mesh : frame.mesh())
                {
                    SCOPED_TRACE(object.object().name());
                    const std::vector<DecodedVertex> vertices = DecodeVertices(mesh);
                    const std::vector<uint16_t> indices = DecodeIndices(mesh);
                    int clockwise = 0, counter = 0;
                    // The bound `i + 2 < size` skips a trailing partial triangle instead of
                    // reading past the end.
                    for (size_t i = 0; i + 2 < indices.size(); i += 3)
                    {
                        const DecodedVertex &a = vertices[indices[i]], &b = vertices[indices[i + 1]],
                                            &c = vertices[indices[i + 2]];
                        Point e1, e2, normal;
                        for (int k = 0; k < 3; ++k)
                        {
                            e1[k] = b.position[k] - a.position[k];
                            e2[k] = c.position[k] - a.position[k];
                            // The three vertex normals are summed without normalising, since only
                            // the sign of the dot product below is used.
                            normal[k] = a.normal[k] + b.normal[k] + c.normal[k];
                        }
                        // `turn` is the cross product e1 × e2. Example: a=(0,0,0), b=(0,1,0),
                        // c=(1,0,0) with normal (0,0,1) gives e1=(0,1,0), e2=(1,0,0),
                        // turn=(0,0,-1), along=-1: clockwise seen from the normal's side.
                        const Point turn = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                            e1[0] * e2[1] - e1[1] * e2[0]};
                        const float along = turn[0] * normal[0] + turn[1] * normal[1] + turn[2] * normal[2];
                        clockwise += along < 0;
                        // Faces with zero area give `along` of 0 and count on neither side.
                        counter += along > 0;
                    }
                    // Smoothed normals tip a few faces of the lumpy rocks over.
                    EXPECT_GT(clockwise, 0);
                    // At most one counter-clockwise face is allowed for every four clockwise ones.
                    EXPECT_LE(counter * 4, clockwise);
                }
}

TEST(Content, OceanSurfaceIsAGridOfWaterCells)
{
    const ScenePack::Mesh& mesh = FirstMesh(*Ocean().index.Find("Ocean01"));
    // The surface must be a single mesh in its first frame.
    EXPECT_EQ(Ocean().index.Find("Ocean01")->geometry->meshframe(0).mesh_size(), 1);
    const std::vector<DecodedVertex> vertices = DecodeVertices(mesh);
    const std::vector<uint16_t> indices = DecodeIndices(mesh);
    ASSERT_EQ(static_cast<int>(vertices.size()), mesh.numvertices());
    ASSERT_EQ(indices.size() % 3, 0u);
    // The wave simulation takes the shortest triangle edge as its cell, and
    // every vertex must sit on a corner of that cell grid.
    float cell = 1e30f;
    // `(k + 1) % 3` walks the edges ab, bc and ca of each triangle. `cell` ends as the shortest
    // edge in the whole mesh.
    for (size_t i = 0; i < indices.size(); i += 3)
        for (int k = 0; k < 3; ++k)
            cell = std::min(cell,
                            Distance(vertices[indices[i + k]].position, vertices[indices[i + (k + 1) % 3]].position));
    // A cell of 1 or less would make the grid check below meaningless.
    ASSERT_GT(cell, 1.0f);
    float top = -1e30f;
    for (const DecodedVertex& v : vertices)
    {
        // X and Y over the cell size must be whole numbers to within 1e-3. For example, with a
        // cell of 10, x = -600 gives -60.
        const float cx = v.position[0] / cell, cy = v.position[1] / cell;
        EXPECT_NEAR(cx, std::round(cx), 1e-3f);
        EXPECT_NEAR(cy, std::round(cy), 1e-3f);
        EXPECT_LE(v.position[2], 0.0f);
        EXPECT_GE(v.position[2], -100.0f); // depth -z / 100 stays within 0..1
        top = std::max(top, v.position[2]);
    }
    // The highest vertex must sit exactly at z = 0.
    EXPECT_EQ(top, 0.0f);
    Point low, high;
    Bounds(mesh, low, high);
    // Only the -X and +Y extents are checked, each against 600 units.
    EXPECT_LE(low[0], -kCreatureHalfSize * 2);
    EXPECT_GE(high[1], kCreatureHalfSize * 2);

    const ScenePack::Material* water = Ocean().index.FindMaterial(mesh.materialname());
    ASSERT_NE(water, nullptr);
    ASSERT_GT(water->texturemap_size(), 0);
    EXPECT_EQ(water->texturemap(0).typename_(), "Diffuse");
    // The water's diffuse image must be held in the scene itself; a file in storage does not count
    // here.
    EXPECT_TRUE(Ocean().index.HasImage(water->texturemap(0).texture(0)));
}

TEST(Content, SunRaysShowTheCausticAnimationThroughAnAlphaMap)
{
    int rays = 0;
    for (const auto& [name, entry] : Ocean().index.Entries())
        if (name.rfind("bb_Ray", 0) == 0)
        {
            ++rays;
            EXPECT_EQ(FirstMesh(entry).materialname(), "Ray 01") << name;
        }
    EXPECT_GE(rays, 2);
    const ScenePack::Material* ray = Ocean().index.FindMaterial("Ray 01");
    ASSERT_NE(ray, nullptr);
    // Maps texture type to frame count. A repeated type keeps its last count, and a missing type
    // reads as 0 through `operator[]`.
    std::map<std::string, int> frames;
    for (const ScenePack::TextureMap& map : ray->texturemap())
        frames[map.typename_()] = map.texture_size();
    // The diffuse list carries at least 30 animation frames; the alpha map is a single image.
    EXPECT_GE(frames["Diffuse"], 30);
    EXPECT_EQ(frames["Alpha"], 1);
    // An Alpha entry after a Diffuse one with this flag would be merged.
    EXPECT_EQ(ray->texturemap(0).addressmodes() & 2, 0);
}

TEST(Content, CamerasFrameTheCreatures)
{
    const CSceneIndex& index = Ocean().index;
    const Matrix moving = index.World("Camera01");
    const Point eye = Row(moving, 3);
    // Row 2 is the camera's back axis, so looking forward means going the other way.
    const Point back = Row(moving, 2);
    const Point forward{-back[0], -back[1], -back[2]};
    const Point toCreatures{kCreatureBoxCentre[0] - eye[0], kCreatureBoxCentre[1] - eye[1],
                            kCreatureBoxCentre[2] - eye[2]};
    // The view must point within 20 degrees of the box centre, from 150 to 390 units away.
    EXPECT_LT(AngleDegrees(forward, toCreatures), 20.0f);
    const float distance = Distance(eye, kCreatureBoxCentre);
    EXPECT_GE(distance, 150.0f);
    EXPECT_LE(distance, 390.0f);

    // The projector looks straight down; the cylinders stand upright.
    const Point projectorBack = Row(index.World("Camera_caustic_projection01"), 2);
    // A back axis of +Z means the projector faces -Z.
    EXPECT_NEAR(projectorBack[2], 1.0f, 1e-5f);
    for (const char* name : {"Camera_Cylinder01", "Camera_Cylinder02"})
    {
        const Matrix world = index.World(name);
        EXPECT_NEAR(Row(world, 2)[2], 1.0f, 1e-4f) << name;
    }
    // The first cylinder sits at the moving camera's eye.
    EXPECT_NEAR(Distance(Row(index.World("Camera_Cylinder01"), 3), eye), 0.0f, 1e-3f);
    // The second hangs at the root: the frame moves it in world units.
    EXPECT_EQ(index.Find(index.Find("Camera_Cylinder02")->properties->parentname()), nullptr);
    // Each camera must store a full 4×4 projection, 16 values.
    for (const ScenePack::Camera& camera : Ocean().scene.camera())
        EXPECT_EQ(camera.projectionmatrix().values_size(), 16) << camera.object().name();
}

TEST(Content, OneMetreGivesCreaturesTheirNaturalSize)
{
    const float metre = Metre();
    ASSERT_GT(metre, 0.0f);
    Point low, high;
    Bounds(FirstMesh(*Units().index.Find("Velunar01")), low, high);
    // Height along Y, the creature's length from nose to tail.
    const float velunar = high[1] - low[1];
    EXPECT_NEAR(velunar, 10.0f, 1.0f);
    // Scaled 2 to 4 at run time: a creature of a few metres.
    EXPECT_GE(velunar * 2 / metre, 1.5f);
    EXPECT_LE(velunar * 4 / metre, 6.0f);
    for (int i = 1; i <= 9; ++i)
    {
        Bounds(FirstMesh(*Units().index.Find(Numbered("Fish%02d", i))), low, high);
        const float fish = high[1] - low[1];
        // Fish measure 1.45 to 3.05 units. At scales of 3 to 7 they must stay between 0.3 and 2.5
        // metres.
        EXPECT_GE(fish, 1.45f) << i;
        EXPECT_LE(fish, 3.05f) << i;
        EXPECT_GE(fish * 3 / metre, 0.3f) << i;
        EXPECT_LE(fish * 7 / metre, 2.5f) << i;
    }
    const ScenePack::Light* omni = nullptr;
    for (const ScenePack::Light& light : Ocean().scene.light())
        if (light.object().name() == "Omni01")
            omni = &light;
    ASSERT_NE(omni, nullptr);
    // The light's diffuse colour must be pure white, and the scene must also define an ambient
    // term.
    EXPECT_EQ(omni->diffuse().r(), 1.0f);
    EXPECT_EQ(omni->diffuse().g(), 1.0f);
    EXPECT_EQ(omni->diffuse().b(), 1.0f);
    EXPECT_TRUE(Ocean().scene.has_environment() && Ocean().scene.environment().has_ambient());
}

TEST(Content, SeaBedLiesUnderTheCreaturesAndFish)
{
    const ScenePack::Mesh& bed = FirstMesh(*Floor().index.Find("Bottom01"));
    Point low, high;
    Bounds(bed, low, high);
    // The fish areas reach 200 + 70 units out; the creatures' box 300.
    for (int k = 0; k < 2; ++k)
    {
        // X and Y are checked; Z is the depth.
        EXPECT_LE(low[k], -kCreatureHalfSize - 100);
        EXPECT_GE(high[k], kCreatureHalfSize + 100);
    }
    for (const DecodedVertex& v : DecodeVertices(bed))
        if (std::fabs(v.position[0]) <= kCreatureHalfSize && std::fabs(v.position[1]) <= kCreatureHalfSize)
        {
            EXPECT_GE(v.position[2], -200.0f);
            EXPECT_LE(v.position[2], -170.0f);
        }
    int rocks = 0, plants = 0;
    for (const auto& [name, entry] : Floor().index.Entries())
    {
        // Rocks count by the "Rock" prefix, plants by "Plant" or "Coral".
        rocks += name.rfind("Rock", 0) == 0;
        plants += name.rfind("Plant", 0) == 0 || name.rfind("Coral", 0) == 0;
    }
    EXPECT_GT(rocks, 5);
    EXPECT_GT(plants, 5);
}

TEST(Content, VelunarHierarchyAndBoneChain)
{
    const CSceneIndex& index = Units().index;
    // The root dummy has no parent in the file.
    EXPECT_EQ(index.Find(index.Find("Velunar01Dummy01")->properties->parentname()), nullptr);
    const std::vector<std::string> children = index.Children("Velunar01Dummy01");
    ASSERT_FALSE(children.empty());
    EXPECT_EQ(children.front(), "Velunar01");

    // Body bones: consecutive from 01, each hung under the one before, from
    // the head (towards -Y, where the nose is) back.
    std::vector<std::string> body;
    // The loop stops at the first missing number, so a gap cuts the chain short and may fail the
    // size check.
    for (int i = 1; index.Find(Numbered("Velunar01Bone_Body%02d", i)); ++i)
        body.push_back(Numbered("Velunar01Bone_Body%02d", i));
    ASSERT_GE(body.size(), 4u);
    for (size_t i = 1; i < body.size(); ++i)
    {
        EXPECT_EQ(index.Find(body[i])->properties->parentname(), body[i - 1]);
        // Each later bone lies further along +Y than the one before it.
        EXPECT_GT(Row(index.World(body[i]), 3)[1], Row(index.World(body[i - 1]), 3)[1]);
    }
    const float head = Row(index.World("Velunar01Bone_Head01"), 3)[1];
    // The head lies further towards -Y than the first body bone.
    EXPECT_LT(head, Row(index.World(body.front()), 3)[1]);
    // Every bone hangs somewhere under the unit root, so clones take it along.
    for (const auto& [name, entry] : index.Entries())
        if (name.rfind("Velunar01Bone_", 0) == 0)
        {
            // The walk climbs parent names until it meets the root, an empty name or a name not in
            // the index. Only a walk that reaches the root passes.
            std::string up = entry.properties->parentname();
            while (!up.empty() && up != "Velunar01Dummy01" && index.Find(up))
                up = index.Find(up)->properties->parentname();
            EXPECT_EQ(up, "Velunar01Dummy01") << name;
        }
    // The left fin is on the creature's left: +X when the nose points to -Y.
    EXPECT_GT(Row(index.World("Velunar01Bone_LHand01"), 3)[0], 0.0f);
    EXPECT_LT(Row(index.World("Velunar01Bone_RHand01"), 3)[0], 0.0f);
    // Turning the jaw about its -Z axis (a positive opening angle) lowers its tip.
    const Matrix jaw = index.World("Velunar01Bone_Jaw01");
    const float angle = 0.3f;
    // A rotation by -angle about Z, in the row-vector layout where row 3 holds position.
    // Multiply(turn, jaw) turns the point in the jaw's own frame before placing it in the world.
    const Matrix turn{
        std::cos(-angle), std::sin(-angle), 0, 0, -std::sin(-angle), std::cos(-angle), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Point tip{1, 0, 0};
    EXPECT_LT(Transform(tip, Multiply(turn, jaw))[2], Transform(tip, jaw)[2]);
    // The jaw's local X axis must point almost straight along -Y.
    EXPECT_LT(Row(jaw, 0)[1], -0.9f); // the jaw reaches towards the nose
}

TEST(Content, VelunarSkinWeightsAndBones)
{
    const CSceneIndex::Entry& body = *Units().index.Find("Velunar01");
    ASSERT_EQ(body.geometry->meshframe_size(), 1);
    const ScenePack::Mesh& mesh = FirstMesh(body);
    EXPECT_EQ(mesh.vertexformat(), 4380);
    // The raw vertex data holds 48 bytes per vertex.
    EXPECT_EQ(mesh.vertices().size(), static_cast<size_t>(mesh.numvertices()) * 48);
    std::set<int> palette;
    for (const ScenePack::Bone& bone : mesh.bone())
    {
        // Palette indices must be unique, and each bone must name an object in the unit file.
        EXPECT_TRUE(palette.insert(bone.index()).second) << bone.name();
        EXPECT_NE(Units().index.Find(bone.name()), nullptr) << bone.name();
    }
    ASSERT_FALSE(palette.empty());
    std::set<int> used;
    for (const DecodedVertex& v : DecodeVertices(mesh))
    {
        float sum = 0;
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_GE(v.weights[k], 0.0f);
            sum += v.weights[k];
        }
        // The fourth weight is 1 - the others; with no fourth bone it must be 0.
        EXPECT_LE(sum, 1.0f + 1e-5f);
        // 255 in a bone slot means the slot is empty.
        if (v.bones[3] == 255)
        {
            EXPECT_NEAR(sum, 1.0f, 1e-5f);
        }
        for (int k = 0; k < 4; ++k)
        {
            // The fourth weight is implied. For example, weights 0.5, 0.3 and 0.1 leave 0.1, so
            // the fourth slot must name a palette bone.
            const float weight = k < 3 ? v.weights[k] : 1 - sum;
            if (weight > 1e-6f)
            {
                ASSERT_NE(v.bones[k], 255);
                EXPECT_EQ(palette.count(v.bones[k]), 1u) << int(v.bones[k]);
                used.insert(v.bones[k]);
            }
        }
    }
    // The jaw, fins and body bones all move some skin.
    EXPECT_EQ(used.size(), palette.size());
    for (int i = 1; i <= 3; ++i)
    {
        const ScenePack::Material* skin = Units().index.FindMaterial(Numbered("Velunar %02d", i));
        ASSERT_NE(skin, nullptr);
        std::set<std::string> maps;
        for (const ScenePack::TextureMap& map : skin->texturemap())
            maps.insert(map.typename_());
        // A set is compared, so the three map types must each appear, and no other type may
        // appear.
        EXPECT_EQ(maps, (std::set<std::string>{"Bump", "Diffuse", "Environment"})) << i;
    }
}

TEST(Content, FishSwimInLoopedFrames)
{
    std::set<std::string> skins;
    for (int i = 1; i <= 9; ++i)
    {
        SCOPED_TRACE(i);
        const ScenePack::GeomObject& fish = *Units().index.Find(Numbered("Fish%02d", i))->geometry;
        // Thirty frames of one loop and a closing frame equal to the first.
        ASSERT_EQ(fish.meshframe_size(), 31);
        EXPECT_EQ(fish.meshframe(0).time(), 0);
        EXPECT_EQ(fish.meshframe(30).time(), 1000);
        EXPECT_EQ(fish.object().animtimeend(), 1000);
        for (int f = 1; f < 31; ++f)
        {
            EXPECT_NEAR(fish.meshframe(f).time() - fish.meshframe(f - 1).time(), 33.3, 1.0);
            EXPECT_EQ(fish.meshframe(f).mesh(0).numvertices(), fish.meshframe(0).mesh(0).numvertices());
            // The index data is the same in every frame, so only vertex positions animate.
            EXPECT_EQ(fish.meshframe(f).mesh(0).indices(), fish.meshframe(0).mesh(0).indices());
        }
        EXPECT_EQ(fish.meshframe(30).mesh(0).vertices(), fish.meshframe(0).mesh(0).vertices());
        // A middle frame must differ from the first, or the fish would not move.
        EXPECT_NE(fish.meshframe(15).mesh(0).vertices(), fish.meshframe(0).mesh(0).vertices());

        // The nose points to +Y: the foremost vertex swings less than the tail.
        float noseSwing = 0, tailSwing = 0;
        // Frame 30 repeats frame 0, so it is left out.
        for (int f = 0; f < 30; ++f)
        {
            const std::vector<DecodedVertex> v = DecodeVertices(fish.meshframe(f).mesh(0));
            const auto nose =
                std::max_element(v.begin(), v.end(), [](auto& a, auto& b) { return a.position[1] < b.position[1]; });
            const auto tail =
                std::min_element(v.begin(), v.end(), [](auto& a, auto& b) { return a.position[1] < b.position[1]; });
            // Swing is the largest sideways (|X|) offset of the foremost and hindmost vertices
            // over the loop. The tail must swing more than twice as far as the nose.
            noseSwing = std::max(noseSwing, std::fabs(nose->position[0]));
            tailSwing = std::max(tailSwing, std::fabs(tail->position[0]));
        }
        EXPECT_LT(noseSwing * 2, tailSwing);

        const ScenePack::Material* material = Units().index.FindMaterial(fish.meshframe(0).mesh(0).materialname());
        ASSERT_NE(material, nullptr);
        // The first texture of the first map stands for the skin. Nine distinct values mean no two
        // fish share one.
        skins.insert(material->texturemap(0).texture(0));
    }
    // Each kind wears a skin of its own.
    EXPECT_EQ(skins.size(), 9u);
}
