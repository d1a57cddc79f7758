/*
 * Generates the sea bed scene. It stores the given textures as DDS images, defines four materials,
 * adds a height-field bed and then scatters 18 rocks, 14 kelp clumps and 10 corals. Positions and
 * shapes come from generators built with fixed seeds, and the kelp and coral builders draw from
 * the same CRandom as the placement loop, so any change in the number of draws moves every later
 * object. Objects stand at FloorHeight of their spot, the same function that shapes the bed.
 */
#include "FloorScene.h"

#include "ImageFiles.h"
#include "Noise.h"
#include "Paint.h"
#include "Random.h"
#include "World.h"

#include <cmath>
#include <cstdio>

namespace
{
const float kPi = 3.14159265f;

std::string Numbered(const char* prefix, int number)
{
    char name[32];
    // "Rock" and 3 give "Rock03".
    std::snprintf(name, sizeof(name), "%s%02d", prefix, number);
    return name;
}

// Far enough from where the cameras stand that nothing blocks their view.
bool ClearOfCameras(float x, float y, float distance)
{
    // Only the horizontal distance counts, and the spot must be farther than distance from both
    // eyes.
    return std::hypot(x - kMovingCameraEye.x, y - kMovingCameraEye.y) > distance &&
           std::hypot(x - kStaticCameraEye.x, y - kStaticCameraEye.y) > distance;
}

// A tapered tube from a to b, radius ra at a and rb at b.
void AddBranch(CMeshBuilder& coral, const Vec3& a, const Vec3& b, float ra, float rb)
{
    const Vec3 axis = (b - a).Normalized();
    // The side vector comes from a cross product with +z, or with +x when the branch lies within
    // about 26 degrees of vertical, where the cross with +z would be too short to normalise.
    const Vec3 side = (std::fabs(axis.z) < 0.9f ? axis.Cross(Vec3(0, 0, 1)) : axis.Cross(Vec3(1, 0, 0))).Normalized();
    const Vec3 other = axis.Cross(side);
    coral.AddGrid(8, 1, [&](float s, float t, MeshVertex& v) {
        const float angle = s * 2 * kPi;
        const float r = ra + (rb - ra) * t;
        v.position = Lerp(a, b, t) + side * (std::cos(angle) * r) + other * (std::sin(angle) * r);
        v.u = s;
        // v grows with the branch's real length, so the texture keeps one scale on long and short
        // branches.
        v.v = t * (b - a).Length() / 10;
    });
}

void GrowCoral(CMeshBuilder& coral, CRandom& random, const Vec3& from, const Vec3& direction, float length,
               float radius, int depth)
{
    const Vec3 to = from + direction * length;
    // The tip radius, 0.7 of the base, equals the children's base radius, so joints meet without a
    // step.
    AddBranch(coral, from, to, radius, radius * 0.7f);
    if (depth == 0)
        return;
    // This gives two or three children while Unit stays below 1. With depth 3 from BuildCoral, a
    // stem has four levels of branches.
    const int children = 2 + static_cast<int>(random.Unit() * 2);
    for (int i = 0; i < children; ++i)
    {
        // The positive z part of the turn keeps branches growing upwards.
        const Vec3 turn(random.Range(-0.7f, 0.7f), random.Range(-0.7f, 0.7f), random.Range(0.2f, 0.6f));
        GrowCoral(coral, random, to, (direction + turn).Normalized(), length * random.Range(0.6f, 0.8f), radius * 0.7f,
                  depth - 1);
    }
}

}

float FloorHeight(float x, float y)
{
    // The static noise is built on the first call and shared by all later calls.
    static const CNoise noise(401);
    const float r = std::hypot(x, y);
    const float dunes = noise.Fbm(x / 220 + 50, y / 220 + 50, 256, 3) * 5;
    // The bed rises towards the rim so that no edge of the world shows.
    const float rim = 140 * Smoothstep(620, kFloorHalfSize, r) * (0.8f + 0.4f * noise.Tiled(x / 150, y / 150, 256));
    return kFloorLevel + dunes + rim;
}

CMeshBuilder BuildRock(const CNoise& noise, float radius, float seed)
{
    CMeshBuilder rock;
    rock.AddGrid(18, 12, [&](float s, float t, MeshVertex& v) {
        const float around = s * 2 * kPi;
        const float up = (t - 0.5f) * kPi;
        // A unit direction on a sphere: s runs around the equator and t runs from the bottom pole
        // to the top.
        Vec3 d(std::cos(around) * std::cos(up), std::sin(around) * std::cos(up), std::sin(up));
        // Two noise octaves push the surface out or in, and the seed shifts the noise so each rock
        // gets a different shape.
        const float bumps = noise.Space(d.x * 1.7f + seed, d.y * 1.7f, d.z * 1.7f) * 0.35f +
                            noise.Space(d.x * 4 + seed, d.y * 4, d.z * 4) * 0.12f;
        d = d * (radius * (1 + bumps));
        d.z *= 0.65f; // rocks lie flatter than they are wide
        v.position = d;
        v.u = s * 3;
        v.v = t * 2;
    });
    rock.ComputeNormals();
    return rock;
}

CMeshBuilder BuildKelp(CRandom& random)
{
    CMeshBuilder clump;
    // This gives four to seven ribbons while Unit stays below 1.
    const int ribbons = 4 + static_cast<int>(random.Unit() * 4);
    for (int i = 0; i < ribbons; ++i)
    {
        const float height = random.Range(40, 100);
        const float width = random.Range(3.5f, 6.5f);
        const float angle = random.Range(0, 2 * kPi);
        // Bases start at z = -1, so ribbons reach into the sand on uneven ground.
        const Vec3 base(random.Range(-6, 6), random.Range(-6, 6), -1);
        const float sway = random.Range(0, 2 * kPi);
        const Vec3 across(std::cos(angle), std::sin(angle), 0);
        const Vec3 lean = Vec3(-across.y, across.x, 0) * random.Range(-0.25f, 0.25f);
        clump.AddGrid(1, 14, [&](float s, float t, MeshVertex& v) {
            const float z = t * height;
            const Vec3 bend = across * (std::sin(t * 5 + sway) * 3) + lean * z;
            // The ribbon is 0.55 of its width at the root, full width at t of about 0.36, and 0.35
            // at the tip.
            const float taper = 0.35f + 0.65f * std::sin(kPi * std::min(1.0f, t * 1.1f + 0.1f));
            v.position = base + bend + across * ((s - 0.5f) * width * taper) + Vec3(0, 0, z);
            v.u = s;
            v.v = 1 - t;
        });
    }
    clump.ComputeNormals();
    return clump;
}

CMeshBuilder BuildCoral(CRandom& random)
{
    CMeshBuilder coral;
    // This gives two to four stems while Unit stays below 1, each leaning at most 0.4 sideways per
    // unit of height before normalising.
    const int stems = 2 + static_cast<int>(random.Unit() * 3);
    for (int i = 0; i < stems; ++i)
    {
        const Vec3 direction(random.Range(-0.4f, 0.4f), random.Range(-0.4f, 0.4f), 1);
        GrowCoral(coral, random, Vec3(random.Range(-3, 3), random.Range(-3, 3), -1), direction.Normalized(),
                  random.Range(7, 12), random.Range(1.2f, 2.0f), 3);
    }
    coral.ComputeNormals();
    return coral;
}

void BuildFloorScene(CSceneWriter& scene, const std::vector<NamedTexture>& textures)
{
    for (const NamedTexture& texture : textures)
        scene.AddImage(texture.name, EncodeDds(texture.image, texture.alpha, true));

    scene.AddMaterial("Sand", Rgba{0.8f, 0.75f, 0.62f, 1}, {{"Diffuse", {"Sand01.dds"}}, {"Bump", {"SandBump01.dds"}}});
    scene.AddMaterial("Rock", Rgba{0.6f, 0.58f, 0.55f, 1}, {{"Diffuse", {"Rock01.dds"}}});
    scene.AddMaterial("Kelp", Rgba{0.5f, 0.6f, 0.3f, 1}, {{"Diffuse", {"Kelp01.dds"}}}, true);
    scene.AddMaterial("Coral", Rgba{0.95f, 0.6f, 0.5f, 1}, {{"Diffuse", {"Coral01.dds"}}});

    CMeshBuilder bed;
    bed.AddGrid(100, 100, [](float s, float t, MeshVertex& v) {
        const float x = (s * 2 - 1) * kFloorHalfSize;
        const float y = (t * 2 - 1) * kFloorHalfSize;
        v.position = Vec3(x, y, FloorHeight(x, y));
        // Dividing by 90 repeats the sand texture every 90 units.
        v.u = x / 90;
        v.v = y / 90;
    });
    bed.ComputeNormals();
    scene.AddMesh(scene.AddGeom("Bottom01", kSceneRoot, Matrix4()), bed, kFvfPositionNormalTex1, "Sand");

    CRandom random(409);
    CNoise rockNoise(410);
    int rocks = 0;
    // Spots too near a camera are drawn again, so the loop runs until 18 rocks stand. Rejected
    // tries still use up random numbers.
    while (rocks < 18)
    {
        const float angle = random.Range(0, 2 * kPi);
        const float distance = random.Range(120, 900);
        const float x = std::cos(angle) * distance, y = std::sin(angle) * distance;
        // Rocks beyond 600 units are big (radius 40 to 90) and nearer ones small (8 to 30). The
        // camera clearance grows with the radius.
        const float radius = distance > 600 ? random.Range(40, 90) : random.Range(8, 30);
        if (!ClearOfCameras(x, y, radius + 90))
            continue;
        ++rocks;
        // The rock is sunk by 15% of its radius so it sits in the sand rather than on it.
        const Matrix4 place = Matrix4::Translation(Vec3(x, y, FloorHeight(x, y) - radius * 0.15f));
        scene.AddMesh(scene.AddGeom(Numbered("Rock", rocks), kSceneRoot, place),
                      BuildRock(rockNoise, radius, rocks * 3.7f), kFvfPositionNormalTex1, "Rock");
    }

    // The first 14 accepted spots get kelp and the next 10 get corals. The loop ends once both
    // counts are reached.
    for (int plants = 0, corals = 0; plants < 14 || corals < 10;)
    {
        const float angle = random.Range(0, 2 * kPi);
        const float distance = random.Range(90, 850);
        const float x = std::cos(angle) * distance, y = std::sin(angle) * distance;
        if (!ClearOfCameras(x, y, 130))
            continue;
        const Matrix4 place = Matrix4::Translation(Vec3(x, y, FloorHeight(x, y)));
        if (plants < 14)
        {
            ++plants;
            scene.AddMesh(scene.AddGeom(Numbered("Plant", plants), kSceneRoot, place), BuildKelp(random),
                          kFvfPositionNormalTex1, "Kelp");
        }
        else
        {
            ++corals;
            scene.AddMesh(scene.AddGeom(Numbered("Coral", corals), kSceneRoot, place), BuildCoral(random),
                          kFvfPositionNormalTex1, "Coral");
        }
    }
}
