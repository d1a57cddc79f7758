#include "VelunarModel.h"

#include "Paint.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kPi = 3.14159265f;

enum Bone
{
    BODY01,
    BODY02,
    BODY03,
    BODY04,
    BODY05,
    BODY06,
    HEAD01,
    HEAD02,
    JAW01,
    LHAND01,
    RHAND01,
    SPIN01,
};

// The bones along the body, nose first, with their y in the model.
const struct
{
    Bone bone;
    float y;
} kSpine[] = {{HEAD02, -4.6f}, {HEAD01, -3.8f}, {BODY01, -2.5f}, {BODY02, -1.0f},
              {BODY03, 0.5f},  {BODY04, 2.0f},  {BODY05, 3.3f},  {BODY06, 4.4f}};

// Half width, half height and centre height of the body at t (0 nose, 1 tail).
void Profile(float t, float& halfWidth, float& halfHeight, float& centre)
{
    const float p = std::pow(std::max(0.0f, std::sin(kPi * std::pow(std::clamp(t, 0.0f, 1.0f), 0.55f))), 0.7f);
    const float stalk = 1 - 0.72f * Smoothstep(0.55f, 0.97f, t);
    halfWidth = 1.3f * p * stalk;
    halfHeight = 1.1f * p * stalk;
    centre = -0.12f * p + 0.1f * Smoothstep(0.6f, 1.0f, t);
}

// Weights between the two spine bones around y.
void SpineWeights(float y, MeshVertex& v)
{
    v.bones[0] = kSpine[0].bone;
    v.bones[1] = kSpine[0].bone;
    v.weights[0] = 1;
    v.weights[1] = 0;
    const int count = sizeof(kSpine) / sizeof(kSpine[0]);
    if (y >= kSpine[count - 1].y)
        v.bones[0] = v.bones[1] = kSpine[count - 1].bone;
    for (int i = 0; i + 1 < count; ++i)
        if (y >= kSpine[i].y && y < kSpine[i + 1].y)
        {
            const float f = Smoothstep(kSpine[i].y, kSpine[i + 1].y, y);
            v.bones[0] = kSpine[i].bone;
            v.bones[1] = kSpine[i + 1].bone;
            v.weights[0] = 1 - f;
            v.weights[1] = f;
        }
    v.weights[2] = 0;
    v.bones[2] = kNoBone;
    v.bones[3] = kNoBone;
}

// Blends a bone in with the given share, scaling the others down.
void BlendIn(MeshVertex& v, Bone bone, float share)
{
    if (share <= 0)
        return;
    v.weights[0] *= 1 - share;
    v.weights[1] *= 1 - share;
    v.weights[2] = share;
    v.bones[2] = static_cast<uint8_t>(bone);
}

void SetRigid(MeshVertex& v, Bone root, Bone fin, float share)
{
    v.bones[0] = static_cast<uint8_t>(root);
    v.bones[1] = static_cast<uint8_t>(fin);
    v.bones[2] = kNoBone;
    v.bones[3] = kNoBone;
    v.weights[0] = 1 - share;
    v.weights[1] = share;
    v.weights[2] = 0;
}

// A thin fin: point(s, c) gives its mid-surface at span s and chord c (both
// 0..1); the two faces bulge apart along side; fill sets the weights.
template <class PointF, class FillF>
void AddFin(CMeshBuilder& mesh, int spans, int chords, const Vec3& side, float thickness, PointF&& point, FillF&& fill)
{
    for (float sign : {1.0f, -1.0f})
    {
        const size_t firstIndex = mesh.Indices().size();
        mesh.AddGrid(spans, chords, [&](float s, float c, MeshVertex& v) {
            const float bulge = thickness * std::sin(kPi * c) * (1 - 0.8f * s);
            v.position = point(s, c) + side * (sign * bulge);
            v.u = 0.02f + 0.1f * c;
            v.v = 0.3f + 0.6f * s;
            fill(s, v);
        });
        mesh.FaceTowards(firstIndex, side * sign);
    }
}
}

std::vector<BoneSpec> VelunarBones()
{
    const std::string dummy = "Velunar01Dummy01";
    auto at = [](float x, float y, float z) { return Matrix4::Translation(Vec3(x, y, z)); };
    // The jaw's local x points to the nose and its local y up, so turning it
    // about its -Z axis swings the jaw tip down.
    const Matrix4 jaw = Matrix4::FromAxes(Vec3(0, -1, 0), Vec3(0, 0, 1), Vec3(-1, 0, 0), Vec3(0, -3.4f, -0.45f));
    return {
        {"Velunar01Bone_Body01", dummy, at(0, -2.5f, 0)},
        {"Velunar01Bone_Body02", "Velunar01Bone_Body01", at(0, -1.0f, 0)},
        {"Velunar01Bone_Body03", "Velunar01Bone_Body02", at(0, 0.5f, 0)},
        {"Velunar01Bone_Body04", "Velunar01Bone_Body03", at(0, 2.0f, 0)},
        {"Velunar01Bone_Body05", "Velunar01Bone_Body04", at(0, 3.3f, 0)},
        {"Velunar01Bone_Body06", "Velunar01Bone_Body05", at(0, 4.4f, 0)},
        {"Velunar01Bone_Head01", "Velunar01Bone_Body01", at(0, -3.8f, 0)},
        {"Velunar01Bone_Head02", "Velunar01Bone_Head01", at(0, -4.6f, 0)},
        {"Velunar01Bone_Jaw01", "Velunar01Bone_Head01", jaw},
        {"Velunar01Bone_LHand01", "Velunar01Bone_Body02", at(0.9f, -1.3f, -0.35f)},
        {"Velunar01Bone_RHand01", "Velunar01Bone_Body02", at(-0.9f, -1.3f, -0.35f)},
        {"Velunar01Bone_Spin01", "Velunar01Bone_Body03", at(0, 0.2f, 0.95f)},
    };
}

CMeshBuilder BuildVelunarMesh()
{
    CMeshBuilder mesh;

    // Body: rings from the nose (t = 0) to the tail (t = 1); the angle runs
    // from the back over the left flank (+x) to the belly.
    mesh.AddGrid(32, 48, [](float around, float t, MeshVertex& v) {
        float w, h, c;
        Profile(t, w, h, c);
        const float angle = around * 2 * kPi;
        const float y = -kVelunarLength / 2 + kVelunarLength * t;
        // A slightly flattened belly.
        float z = std::cos(angle) * h;
        if (z < 0)
            z *= 0.85f;
        v.position = Vec3(std::sin(angle) * w, y, z + c);
        v.u = around;
        v.v = t;
        SpineWeights(y, v);
        const float jaw = Smoothstep(-3.1f, -3.7f, y) * Smoothstep(c - 0.1f * h, c - 0.5f * h, v.position.z);
        BlendIn(v, JAW01, jaw);
    });

    // Side fins: long paddles swept back, the left one on +x.
    for (int side = 0; side < 2; ++side)
    {
        const float s = side == 0 ? 1.0f : -1.0f;
        const Bone fin = side == 0 ? LHAND01 : RHAND01;
        AddFin(
            mesh, 8, 6, Vec3(0, 0, 1), 0.08f,
            [&](float span, float chord) {
                const float x = s * (0.85f + 2.4f * span);
                const float lead = -1.9f + 1.5f * span * span;
                const float length = 1.5f * (1 - span) + 0.45f * span;
                return Vec3(x, lead + length * chord, -0.35f - 0.55f * span);
            },
            [&](float span, MeshVertex& v) { SetRigid(v, BODY02, fin, Smoothstep(0.0f, 0.25f, span)); });
    }

    // Top fin, leaning back.
    AddFin(
        mesh, 6, 6, Vec3(1, 0, 0), 0.07f,
        [](float span, float chord) {
            const float base = -0.4f + 1.2f * span;
            const float length = 1.8f * (1 - span) + 0.25f * span;
            return Vec3(0, base + length * chord, 0.85f + 1.0f * span);
        },
        [](float span, MeshVertex& v) { SetRigid(v, BODY03, SPIN01, Smoothstep(0.0f, 0.3f, span)); });

    // The tail fins, one to each side, flat and wide, on the last body bone.
    for (int side = 0; side < 2; ++side)
    {
        const float s = side == 0 ? 1.0f : -1.0f;
        AddFin(
            mesh, 8, 6, Vec3(0, 0, 1), 0.06f,
            [&](float span, float chord) {
                const float x = s * (0.05f + 2.3f * span);
                const float lead = 4.15f + 1.0f * span * span;
                const float length = 1.1f * (1 - span) + 0.3f * span;
                return Vec3(x, lead + length * chord, 0.05f);
            },
            [](float span, MeshVertex& v) { SetRigid(v, BODY05, BODY06, 0.6f + 0.4f * span); });
    }

    mesh.ComputeNormals();
    return mesh;
}
