#include "FishModel.h"

#include "Paint.h"
#include "SkinTextures.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kPi = 3.14159265f;

struct FishShape
{
    float length;
    float height;      // greatest half height, as a share of the length
    float width;       // greatest half width, as a share of the length
    float fork;        // 0 rounded tail, 1 deeply forked
    float tailSpan;    // tail fin half height, share of the length
    float dorsal;      // dorsal fin height, share of the length
    float dorsalStart; // along the body, 0 nose .. 1 tail root
    float dorsalEnd;
    float anal; // anal fin height
    float wave; // tail swing, share of the length
};

const FishShape kShapes[kFishKinds] = {
    {2.0f, 0.40f, 0.07f, 0.2f, 0.30f, 0.18f, 0.25f, 0.95f, 0.16f, 0.10f},
    {1.5f, 0.27f, 0.12f, 0.0f, 0.22f, 0.12f, 0.20f, 0.90f, 0.08f, 0.12f},
    {1.6f, 0.28f, 0.10f, 0.7f, 0.26f, 0.10f, 0.25f, 0.90f, 0.08f, 0.11f},
    {2.0f, 0.32f, 0.09f, 0.6f, 0.27f, 0.11f, 0.25f, 0.90f, 0.09f, 0.10f},
    {2.2f, 0.50f, 0.06f, 0.1f, 0.30f, 0.35f, 0.30f, 1.00f, 0.32f, 0.07f},
    {1.6f, 0.15f, 0.08f, 1.0f, 0.22f, 0.07f, 0.40f, 0.60f, 0.04f, 0.13f},
    {2.6f, 0.28f, 0.11f, 0.6f, 0.25f, 0.10f, 0.25f, 0.85f, 0.08f, 0.09f},
    {2.8f, 0.27f, 0.13f, 0.3f, 0.24f, 0.07f, 0.22f, 0.90f, 0.06f, 0.08f},
    {3.0f, 0.26f, 0.16f, 0.0f, 0.22f, 0.10f, 0.25f, 0.92f, 0.07f, 0.07f},
};

// The body takes the front of the length, the tail fin the rest.
const float kBodyShare = 0.82f;

float BodyProfile(float t)
{
    const float p = std::pow(std::max(0.0f, std::sin(kPi * std::pow(std::clamp(t, 0.0f, 1.0f), 0.6f))), 0.75f);
    return std::max(p, 0.16f * Smoothstep(0.5f, 1.0f, t)) * (t <= 0 ? 0 : 1);
}

// Sideways swing of the fish at t (0 nose, 1 tail tip) in frame phase.
float Swing(const FishShape& shape, float t, float phase)
{
    const float envelope = 0.12f + std::pow(t, 1.6f);
    return shape.wave * shape.length * envelope * std::sin(2 * kPi * phase - t * 1.6f * kPi) * 0.5f;
}
}

int FishFrameTime(int frame)
{
    return static_cast<int>(std::lround(frame * 1000.0 / kFishFrames));
}

float FishLength(int kind)
{
    return kShapes[kind].length;
}

CMeshBuilder BuildFishMesh(int kind, int frame)
{
    const FishShape& shape = kShapes[kind];
    const float phase = static_cast<float>(frame % kFishFrames) / kFishFrames;
    const float L = shape.length;
    const float halfHeight = shape.height * L;
    const float halfWidth = shape.width * L;
    // Position along the fish: t = 0 at the nose (+y), 1 at the tail tip.
    auto yAt = [&](float t) { return L / 2 - L * t; };
    auto vAt = [&](float z) { return Clamp01(0.5f - z / (2.6f * halfHeight)); };
    auto place = [&](MeshVertex& v, float t, float x, float z) {
        v.position = Vec3(x + Swing(shape, t, phase), yAt(t), z);
        v.u = t;
        v.v = vAt(z);
    };

    CMeshBuilder mesh;
    mesh.AddGrid(20, 24, [&](float around, float s, MeshVertex& v) {
        const float t = s * kBodyShare;
        const float p = BodyProfile(s);
        const float angle = around * 2 * kPi;
        // Deeper belly than back on most fish.
        float z = std::cos(angle) * halfHeight * p;
        if (z < 0)
            z *= 0.9f;
        place(v, t, std::sin(angle) * halfWidth * p, z);
    });

    // Fins are thin sheets drawn from both sides.
    auto fin = [&](int spans, int chords, auto&& at) {
        for (float sign : {1.0f, -1.0f})
        {
            const size_t first = mesh.Indices().size();
            mesh.AddGrid(spans, chords, [&](float a, float b, MeshVertex& v) {
                float t, z;
                at(a, b, t, z);
                place(v, t, sign * 0.004f * L, z);
            });
            mesh.FaceTowards(first, Vec3(sign, 0, 0));
        }
    };

    // Tail fin: from the narrow stalk to the tip, forked or rounded.
    fin(10, 4, [&](float a, float b, float& t, float& z) {
        const float across = a * 2 - 1;
        const float reach =
            1 - shape.fork * 0.55f * (1 - std::fabs(across)) - (1 - shape.fork) * 0.2f * across * across;
        t = kBodyShare - 0.04f + (1 - kBodyShare + 0.04f) * b * reach;
        z = across * (0.12f * halfHeight + (shape.tailSpan * L - 0.12f * halfHeight) * b);
    });

    // Dorsal fin on the back and anal fin under the belly.
    for (int under = 0; under < 2; ++under)
    {
        const float height = (under ? shape.anal : shape.dorsal) * L;
        const float start = under ? 0.55f : shape.dorsalStart;
        const float end = under ? shape.dorsalEnd : shape.dorsalEnd;
        fin(10, 3, [&](float a, float b, float& t, float& z) {
            const float s = start + (end - start) * a;
            t = s * kBodyShare + b * 0.05f;
            const float edge = BodyProfile(s) * halfHeight * (under ? 0.9f : 1.0f);
            const float rise = height * std::pow(std::max(0.0f, std::sin(kPi * std::min(1.0f, a * 1.15f))), 0.6f) * b;
            z = (under ? -1.0f : 1.0f) * (edge * 0.92f + rise);
        });
    }

    // Small side fins behind the gills.
    for (float side : {1.0f, -1.0f})
    {
        const size_t first = mesh.Indices().size();
        mesh.AddGrid(3, 3, [&](float a, float b, MeshVertex& v) {
            const float t = 0.22f + 0.12f * b;
            const float x = side * (halfWidth * BodyProfile(0.27f) + 0.12f * L * a * b);
            place(v, t, x, -0.25f * halfHeight - 0.1f * L * a * b);
            v.v = 0.45f; // the flank's colour, not the belly's
        });
        mesh.FaceTowards(first, Vec3(0, 0, 1));
    }

    mesh.ComputeNormals();
    return mesh;
}
