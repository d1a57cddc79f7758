/*
 * Checks the gradient noise function and its floor, fade and interpolation helpers against fixed
 * values. It then checks what is built on them: the displacement helper, CNoiseCoord channels, and
 * the rotation, translation and scaling modifiers that put noise into an Object's matrices. Every
 * test runs on the debug timer fixture and sets time with At, so each expected value is
 * PerlinNoise3D evaluated at the exact coordinates the code should sample.
 */
#include "SceneGraph/Noise.h"

#include "Platform/Timer.h"
#include "SceneGraph/NoiseCoord.h"
#include "SceneGraph/NoiseRotation.h"
#include "SceneGraph/NoiseTranslation.h"
#include "SceneGraph/Object.h"
#include "TestSupport/DebugTimer.h"

#include "SceneMessageBuilders.h"

#include <gtest/gtest.h>

namespace
{
using V = D3DXVECTOR3;

// A tolerance of 0 demands exact equality.
void ExpectVectorNear(const V& actual, const V& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance)
{
    // D3DXMATRIX converts to its 16 floats, so i walks the elements row by row.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

// Generators and modifiers run on a debug timer set to exact times.
class Noise : public DebugTimerTest
{
protected:
    static void At(float t) { GetGlobalTimer()->Reset(t); }
};
}

TEST_F(Noise, GradientNoiseMatchesTheReference)
{
    // Zero on the lattice, whatever the sign.
    for (const V& p : {V(0, 0, 0), V(1, 2, 3), V(-4, 7, -1), V(255, 256, -300)})
        EXPECT_EQ(PerlinNoise3D(p.x, p.y, p.z), 0.0f) << p.x << " " << p.y << " " << p.z;
    // Values of the published reference algorithm (computed in double).
    EXPECT_FLOAT_EQ(PerlinNoise3D(0.5f, 0.5f, 0.5f), -0.25f);
    EXPECT_NEAR(PerlinNoise3D(1.25f, 2.5f, 3.75f), -0.038363457f, 1e-6f);
    EXPECT_NEAR(PerlinNoise3D(3.7f, 1.2f, 0.3f), 0.33605859f, 1e-5f);
    // Negative coordinates wrap through the lattice like positive ones.
    EXPECT_NEAR(PerlinNoise3D(-0.75f, 0.5f, 0.25f), 0.047896862f, 1e-6f);
    // −0.75 + 256 = 255.25, so equal results show the lattice repeats every 256 units.
    EXPECT_EQ(PerlinNoise3D(-0.75f, 0.5f, 0.25f), PerlinNoise3D(255.25f, 0.5f, 0.25f));

    // NoiseFloor rounds toward minus infinity, not toward zero: −1.5 gives −2 and −0.25 gives −1.
    // The ±1e9 cases check large magnitudes.
    const std::pair<float, float> floors[] = {{1.5f, 1.0f},    {-1.5f, -2.0f},    {-2.0f, -2.0f}, {3.0f, 3.0f},
                                              {-0.25f, -1.0f}, {0.999999f, 0.0f}, {1e9f, 1e9f},   {-1e9f, -1e9f}};
    for (const auto& c : floors)
        EXPECT_EQ(NoiseFloor(c.first), c.second) << c.first;
    EXPECT_FLOAT_EQ(NoiseFade(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(NoiseLerp(0.25f, 4.0f, 8.0f), 5.0f);
    // The two lerps order their ends differently: NoiseLerp gives 4 + 0.25·(8 − 4) = 5, while Lerp
    // weights its second argument by t, 0.25·8 + 0.75·4 = 5.
    EXPECT_FLOAT_EQ(Lerp(0.25f, 8.0f, 4.0f), 5.0f);
}

TEST_F(Noise, DisplaceSamplesTheOtherTwoAxes)
{
    const V p(0.5f, 0.25f, 0.75f);
    const NoiseDisplaceParams params = {2.0f, 3.0f, 1.0f, 2.0f, 4.0f};
    // Read from the expectation: the first field multiplies time (0.25 × 2 = 0.5), the second
    // scales position (0.5 × 3 = 1.5), and the last three are the x, y and z strengths.
    const V moved = NoiseDisplace(p, 0.25f, params);
    // Scaled position (1.5, 0.75, 2.25) at noise time 0.5.
    ExpectVectorNear(moved,
                     V(0.5f + PerlinNoise3D(0.75f, 2.25f, 0.5f), 0.25f + 2.0f * PerlinNoise3D(1.5f, 2.25f, 0.5f),
                       0.75f + 4.0f * PerlinNoise3D(1.5f, 0.75f, 0.5f)),
                     1e-6f, "displaced");
    const NoiseDisplaceParams still = {2.0f, 3.0f, 0.0f, 0.0f, 0.0f};
    ExpectVectorNear(NoiseDisplace(p, 0.25f, still), p, 0.0f, "no strength");
}

TEST_F(Noise, ChannelsOnlyRunOnceGivenAStrength)
{
    CNoiseCoord noise;
    // Without a strength no channel has run, so the output is exactly zero.
    ExpectVectorNear(noise.Evaluate(), V(0, 0, 0), 0.0f, "fresh");

    noise.SetStrength(0.0f, 2.0f, 0.0f);
    noise.SetPosition(V(1.5f, 0.25f, 0.5f));
    noise.SetScale(2.0f);
    At(0.3f);
    // The y channel samples (x, time + phase, z) of the scaled position.
    ExpectVectorNear(noise.Evaluate(), V(0, 2.0f * PerlinNoise3D(3.0f, 0.3f, 1.0f), 0), 1e-6f, "y only");

    // A zero strength leaves the channel on, with zero output.
    noise.SetStrength(0.0f, 0.0f, 0.0f);
    ExpectVectorNear(noise.Evaluate(), V(0, 0, 0), 0.0f, "zero strength");
}

TEST_F(Noise, PhasesLatchAtTheFirstEvaluation)
{
    CNoiseCoord noise;
    noise.SetStrength(1.0f);
    noise.SetPhase(0.25f, 0.5f, 0.75f);
    At(0.5f);
    const V first = noise.Evaluate();
    // Each channel adds its phase to the time 0.5 and puts it in a different slot: x gives 0.75 in
    // the third, y gives 1.0 in the second, and z gives 1.25 in the first.
    ExpectVectorNear(first, V(PerlinNoise3D(0, 0, 0.75f), PerlinNoise3D(0, 1.0f, 0), PerlinNoise3D(1.25f, 0, 0)), 1e-6f,
                     "phased");
    // The phases latched at the first Evaluate, so this call changes nothing.
    noise.SetPhase(5.0f);
    ExpectVectorNear(noise.Evaluate(), first, 0.0f, "second phase ignored");
}

TEST_F(Noise, FrequencyRangeAndFade)
{
    CNoiseCoord noise;
    noise.SetStrength(1.0f);
    noise.SetFrequency(2.0f);
    At(0.25f);
    // Channel time 0.5; a new frequency continues from there without a jump.
    EXPECT_FLOAT_EQ(noise.Evaluate().x, PerlinNoise3D(0, 0, 0.5f));
    noise.SetFrequency(V(4.0f, 2.0f, 2.0f));
    EXPECT_EQ(noise.GetFrequency(), V(4.0f, 2.0f, 2.0f));
    At(0.3f);
    // Between 0.25 s and 0.3 s the new x frequency of 4 adds 0.05 × 4, giving 0.5 + 0.2 = 0.7
    // rather than 0.3 × 4 = 1.2.
    EXPECT_NEAR(noise.Evaluate().x, PerlinNoise3D(0, 0, 0.7f), 1e-5f);

    // Range mode: the unsigned value mapped into [lower, upper].
    noise.SetRange(V(3, 3, 0), V(1, 1, 0));
    // The bounds were given upper first and come back sorted. z, with the range 0 to 0, stays 0.
    EXPECT_EQ(noise.GetRange().first, V(1, 1, 0));
    EXPECT_EQ(noise.GetRange().second, V(3, 3, 0));
    for (float t = 0.35f; t < 3.0f; t += 0.173f)
    {
        At(t);
        const V r = noise.Evaluate();
        EXPECT_GE(r.x, 1.0f);
        EXPECT_LE(r.x, 3.0f);
        EXPECT_EQ(r.z, 0.0f);
    }
    At(3.0f);
    // x channel time is 0.7 + 2.7 × 4 = 11.5. The unsigned value n + 1 spans 0 to 2, which over a
    // range of width 2 maps as 1 + (n + 1).
    EXPECT_NEAR(noise.Evaluate().x, 1.0f + (PerlinNoise3D(0, 0, 11.5f) + 1.0f), 1e-5f);

    // A fade of 0 s applies at once; one of 2 s ends after 2 s of global
    // time and then stops.
    noise.SetStrength(1.0f);
    At(3.125f);
    const float fFull = noise.Evaluate().y;
    // SetStrength returns the output to signed noise: the y channel time is 3.125 × 2 = 6.25, and
    // the value is raw noise rather than one in [1, 3].
    EXPECT_FLOAT_EQ(fFull, PerlinNoise3D(0, 6.25f, 0));
    noise.FadeTo(0.5f, 0.0f);
    EXPECT_FLOAT_EQ(noise.Evaluate().y, 0.5f * fFull);
    noise.FadeTo(1.0f, 2.0f);
    At(4.125f);
    // One second into the two-second fade from 0.5 to 1 gives 0.75.
    EXPECT_NEAR(noise.Evaluate().y, 0.75f * PerlinNoise3D(0, 8.25f, 0), 1e-5f);
    At(5.5f);
    EXPECT_NEAR(noise.Evaluate().y, PerlinNoise3D(0, 11.0f, 0), 1e-5f);
    At(9.0f);
    EXPECT_NEAR(noise.Evaluate().y, PerlinNoise3D(0, 18.0f, 0), 1e-5f);
}

TEST_F(Noise, RotationTurnsTheObjectAboutItsOwnOrigin)
{
    Object object("Fin");
    object.SetWorldMatrix(Translation(2, 3, 4));
    object.SetStatic(true);
    CNoiseRotation rotation;
    EXPECT_EQ(rotation.GetName(), "NoiseRotation");
    rotation.SetStrength(1.0f);
    rotation.SetScale(1.0f);

    // On the lattice every angle is 0: the matrix stays as it was.
    rotation.Apply(&object);
    // At time 0 every sample lies on the lattice, so all angles are 0. Apply still clears the
    // static flag.
    ExpectMatrixNear(object.GetWorldMatrix(), Translation(2, 3, 4), 0.0f);
    EXPECT_FALSE(object.IsStatic());

    At(0.4f);
    object.SetWorldMatrix(Translation(2.5f, 3, 4));
    rotation.Apply(&object);
    // Each angle samples the origin with time in one slot: x uses (y, z, t), y uses (x, t, z), z
    // uses (t, x, y).
    const float ax = PerlinNoise3D(3, 4, 0.4f), ay = PerlinNoise3D(2.5f, 0.4f, 4), az = PerlinNoise3D(0.4f, 2.5f, 3);
    D3DXMATRIX rx, ry, rz;
    D3DXMatrixRotationX(&rx, ax);
    D3DXMatrixRotationY(&ry, ay);
    D3DXMatrixRotationZ(&rz, az);
    // The rotations come before the translation, so the object turns about its own origin.
    ExpectMatrixNear(object.GetWorldMatrix(), ry * rx * rz * Translation(2.5f, 3, 4), 1e-6f);
    // The origin stays where it was.
    EXPECT_FLOAT_EQ(object.GetWorldMatrix()._41, 2.5f);
}

TEST_F(Noise, TranslationMovesInWorldSpaceWithoutAccumulating)
{
    Object root("Root"), fish("Fish"), fin("Fin");
    root.AttachChild(&fish);
    fish.AttachChild(&fin);
    fish.SetLocalMatrix(Translation(10, 0, 0));
    fin.SetLocalMatrix(Translation(0, 1, 0));
    CNoiseTranslation drift;
    EXPECT_EQ(drift.GetName(), "NoiseTranslation");
    drift.SetStrength(V(1, 2, 3));
    drift.SetPhase(0.5f);
    fish.AddModifier(&drift);

    At(0.25f);
    // Phase 0.5 at 0.25 s puts each channel at 0.75, scaled by the strengths 1, 2 and 3.
    const V n(PerlinNoise3D(0, 0, 0.75f), 2.0f * PerlinNoise3D(0, 0.75f, 0), 3.0f * PerlinNoise3D(0.75f, 0, 0));
    // Two updates give the same result, so the offset is added to the fish's placement each frame
    // and does not build up; the fin moves with its parent.
    for (int frame = 0; frame < 2; ++frame)
    {
        root.UpdateHierarchy();
        ExpectVectorNear(fish.GetWorldPosition(), V(10, 0, 0) + n, 1e-6f, "fish");
        ExpectVectorNear(fin.GetWorldPosition(), V(10, 1, 0) + n, 1e-6f, "fin inherits");
    }
}

TEST_F(Noise, ScalingScalesTheObjectInItsOwnFrame)
{
    Object object("Fin");
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, 0.3f);
    object.SetStatic(true);
    CNoiseCoord noise;
    // The bounds are given in reverse and are sorted into [0.5, 1.5].
    noise.SetRange(V(1.5f, 1.5f, 1.5f), V(0.5f, 0.5f, 0.5f));

    At(0.4f);
    object.SetWorldMatrix(turn * Translation(2, 3, 4));
    ApplyNoiseScaling(noise, &object);
    // Unsigned channels mapped into [0.5, 1.5], sampled at the origin.
    auto unsigned01 = [](float n) { return (n + 1.0f) * 0.5f; };
    D3DXMATRIX scaling;
    D3DXMatrixScaling(&scaling, 0.5f + unsigned01(PerlinNoise3D(0, 0, 0.4f)),
                      0.5f + unsigned01(PerlinNoise3D(0, 0.4f, 0)), 0.5f + unsigned01(PerlinNoise3D(0.4f, 0, 0)));
    // The scaling precedes the turn, so it acts along the object's own axes.
    ExpectMatrixNear(object.GetWorldMatrix(), scaling * turn * Translation(2, 3, 4), 1e-6f);
    EXPECT_FALSE(object.IsStatic());
}
