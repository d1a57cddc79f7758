/*
 * Tests for the plankton particle pieces on the device-free PlanktonFixture: how many starts the
 * emitter makes for a given elapsed time, the order of its random draws, and a single particle's
 * ageing, fading, spinning, wrapping into the camera cube and noise wobble. They also cover the
 * whole system's starts, ageing, cap, erasing and tuning. Particles come from TParticle::Init with
 * a TParticleStart and a pointer to options that the test keeps alive and may change between
 * updates. System tests call Update and then EraseDeadParticles, because dead particles stay in
 * the list until they are erased.
 */
#include "PlanktonParticleSystem/PlanktonParticleSystem.h"
#include "PlanktonFixture.h"

#include "SceneGraph/Noise.h"
#include "Tuning/TuningControl.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// A draw in [0, 1] from rand() over 32767. The emitter tests reseed srand and recompute the
// expected values with it, so they hold only while the emitter draws in this same way and in the
// same order.
float Draw()
{
    return static_cast<float>(rand()) / 32767.0f;
}

// Fixed values so that each particle's path is known.
TParticleOptions FixedOptions()
{
    TParticleOptions options;
    // Equal bounds make the lifetime exactly 10 s, although its draw is still used up.
    options.m_fLifeTimeFrom = options.m_fLifeTimeTo = 10.0f;
    options.m_fStartTransparenceTime = 1.0f;
    options.m_fEndTransparenceTime = 2.0f;
    options.m_fMaxTransparence = 0.5f;
    // Equal bounds give a start interval of exactly 0.05 s, so counts can be traced by hand.
    options.m_fAppearTimeFrom = options.m_fAppearTimeTo = 0.05f;
    // Sets the edge of the camera cube that particles wrap into: 100 units, half of it on each
    // side of the camera.
    options.m_fWindowWidth = 100.0f;
    return options;
}

TParticle StillParticle(TParticleOptions* pOptions, const D3DXVECTOR3& position)
{
    // Zeroing the start leaves velocity, size speed, start angle and angle speed at 0, so only
    // what a test sets afterwards changes the particle.
    TParticleStart start = {};
    start.m_Position = position;
    start.m_fStartSize = 1.0f;
    TParticle particle;
    particle.Init(start, pOptions);
    return particle;
}
}

using Emitter = PlanktonFixture;

TEST_F(Emitter, StartsOncePerIntervalCrossedAndDropsTheRemainder)
{
    TParticleOptions options = FixedOptions();
    CObjectParticleEmitter emitter;
    emitter.SetOptions(&options);
    // The steps run in order on one emitter, so each count depends on the time the earlier calls
    // left gathered.
    const struct
    {
        float dt;
        int starts;
    } steps[] = {
        {0.0f, 0},  // nothing passed: nothing starts, even at interval 0
        {0.1f, 2},  // the first start is at once, the second after 0.05
        {0.03f, 0}, // gathered towards the next
        {0.03f, 1}, // 0.06 crosses 0.05 once; the 0.01 left is dropped
        {0.05f, 0}, // exactly the interval is not beyond it
        {0.001f, 1},
    };
    for (const auto& step : steps)
        EXPECT_EQ(emitter.GetEmitCount(step.dt), step.starts) << step.dt;

    // Appear times of 0 cannot loop for ever: one start per call.
    options.m_fAppearTimeFrom = options.m_fAppearTimeTo = 0.0f;
    EXPECT_EQ(emitter.GetEmitCount(1.0f), 1);
    // A second call with a whole second still gives 1, so the limit holds on every call and not
    // only on the first.
    EXPECT_EQ(emitter.GetEmitCount(1.0f), 1);
}

TEST_F(Emitter, DrawsStartValuesInTheirOrder)
{
    TParticleOptions options = FixedOptions();
    options.m_fStartSizeFrom = 0.3f;
    options.m_fStartSizeTo = 0.5f;
    options.m_fMoveSpeedFrom = 0.0f;
    options.m_fMoveSpeedTo = 1.0f;
    options.m_fStartAngleFrom = -1.0f;
    options.m_fStartAngleTo = 1.0f;
    CObjectParticleEmitter emitter;
    emitter.SetOptions(&options);
    emitter.SetSourceObject(&m_Source);
    emitter.SetDirection(0.0f, 0.0f, -1.0f);
    // With the source translated to (10, 20, 30), the start position is that point plus a polar
    // offset of angle phi and radius r in x and y, and a height h in z.
    emitter.SetAreaRadius(3000.0f);
    emitter.SetDispersionRadius(4.0f);

    // Emit draws the start values and Init draws the lifetime and seeds afterwards, all from this
    // one seeded sequence.
    srand(21);
    TParticleStart start;
    emitter.Emit(start);
    TParticle particle;
    particle.Init(start, &options);

    // Reseeding with the same value replays the draws, so each expected value below takes the next
    // Draw() in the order the code under test uses them.
    srand(21);
    const float phi = Draw() * 6.2831855f;
    const float r = Draw() * 3000.0f;
    const float h = Draw() * 100.0f * r;
    EXPECT_FLOAT_EQ(start.m_Position.x, 10.0f + cosf(phi) * r);
    EXPECT_FLOAT_EQ(start.m_Position.y, 20.0f + sinf(phi) * r);
    EXPECT_FLOAT_EQ(start.m_Position.z, 30.0f + h);
    EXPECT_FLOAT_EQ(start.m_fStartSize, 0.3f + Draw() * 0.2f);
    EXPECT_FLOAT_EQ(start.m_fSizeSpeed, 0.0f + Draw() * 0.5f);
    // The dispersion offsets reuse phi from the position, so the sideways spread of the direction
    // points the same way as the start offset.
    const float dx = Draw() * 4.0f * cosf(phi);
    const float dy = Draw() * 4.0f * sinf(phi);
    D3DXVECTOR3 d(dx, dy, -1.0f);
    D3DXVec3Normalize(&d, &d);
    const float speed = Draw();
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(start.m_Velocity[k], d[k] * speed);
    EXPECT_FLOAT_EQ(start.m_fStartAngle, -1.0f + Draw() * 2.0f);
    EXPECT_FLOAT_EQ(start.m_fAngleSpeed, options.m_fAngleSpeedFrom + Draw() * 4.0f);
    // A span of 0 still uses up a draw, which keeps the two seeds after it in step.
    EXPECT_FLOAT_EQ(particle.m_fLifeTime, 10.0f + Draw() * 0.0f);
    // The seeds are drawn B first and then A, each in [0, 30].
    EXPECT_FLOAT_EQ(particle.m_fSeedB, Draw() * 30.0f);
    EXPECT_FLOAT_EQ(particle.m_fSeedA, Draw() * 30.0f);
    EXPECT_EQ(particle.m_fAge, 0.0f);
    EXPECT_EQ(particle.m_fSize, start.m_fStartSize);
}

using Particle = PlanktonFixture;

TEST_F(Particle, LivesFadesAndSpins)
{
    TParticleOptions options = FixedOptions();
    TParticle particle = StillParticle(&options, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    particle.m_fAngleSpeed = 2.0f;
    // Opacity is 0.5 × age / 1 during the first second and 0.5 × (10 − age) / 2 during the last
    // two. At age 9 that gives 0.5 × 1 / 2 = 0.25, and at 10.5 it gives 0.5 × −0.5 / 2 = −0.125,
    // with no clamp at 0.
    const struct
    {
        float dt, opacity;
        bool bDead;
    } steps[] = {
        {0.5f, 0.25f, false},  // fading in over 1 s, at half of 0.5
        {0.5f, 0.5f, false},   // fully shown
        {6.0f, 0.5f, false},   // age 7
        {2.0f, 0.25f, false},  // age 9: fading out over the last 2 s
        {1.0f, 0.0f, false},   // age 10: not yet beyond the lifetime
        {0.5f, -0.125f, true}, // beyond: dead, and finishes this update
    };
    float age = 0.0f;
    for (const auto& step : steps)
    {
        particle.Update(step.dt);
        age += step.dt;
        EXPECT_FLOAT_EQ(particle.m_fAge, age);
        EXPECT_FLOAT_EQ(particle.m_fOpacity, step.opacity) << age;
        EXPECT_EQ(particle.IsDead(), step.bDead) << age;
        // The start angle is 0, so the angle is the angle speed times the summed age.
        EXPECT_FLOAT_EQ(particle.m_fAngle, 2.0f * age);
    }
}

TEST_F(Particle, FadeInWinsWhenBothFadesOverlap)
{
    TParticleOptions options = FixedOptions();
    options.m_fLifeTimeFrom = options.m_fLifeTimeTo = 2.0f;
    options.m_fStartTransparenceTime = options.m_fEndTransparenceTime = 1.5f;
    options.m_fMaxTransparence = 1.0f;
    TParticle particle = StillParticle(&options, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    // At age 1 both ramps give 1 / 1.5. At age 1.75 the fade-in is over, and the fade-out gives (2
    // − 1.75) / 1.5.
    particle.Update(1.0f);
    EXPECT_FLOAT_EQ(particle.m_fOpacity, 1.0f / 1.5f);
    particle.Update(0.75f);
    EXPECT_FLOAT_EQ(particle.m_fOpacity, 0.25f / 1.5f);
}

TEST_F(Particle, WrapsIntoTheCameraCubeAndFadesAtItsFaces)
{
    TParticleOptions options = FixedOptions();
    options.m_fMaxTransparence = 1.0f;
    // Fade times of 0 leave the cube faces as the only thing that lowers opacity.
    options.m_fStartTransparenceTime = 0.0f;
    options.m_fEndTransparenceTime = 0.0f;
    PlaceCamera(D3DXVECTOR3(1000.0f, -2000.0f, 50.0f));
    // Cube from (950, -2050, 0) to (1050, -1950, 100); fade over 5 units.
    const struct
    {
        D3DXVECTOR3 position, displayed;
        float opacity;
    } cases[] = {
        {{1000, -2000, 50}, {1000, -2000, 50}, 1.0f},
        {{950, -2000, 50}, {950, -2000, 50}, 0.0f},       // on a face
        {{1000, -2000, 2.5f}, {1000, -2000, 2.5f}, 0.5f}, // 0.025 W from the face
        {{1000, -2000, 97.5f}, {1000, -2000, 97.5f}, 0.5f},
        {{952.5f, -2047.5f, 50}, {952.5f, -2047.5f, 50}, 0.5f},
        // Far away: only the position modulo the edge counts.
        {{1000 + 700, -2000 - 300, 50 + 1200}, {1000, -2000, 50}, 1.0f},
        {{-50, 0, 0}, {1050 - 100, -2000, 0}, 0.0f},
    };
    for (const auto& c : cases)
    {
        TParticle particle = StillParticle(&options, c.position);
        // An update of 0 moves nothing, but it still computes the displayed position and the
        // opacity.
        particle.Update(0.0f);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(particle.m_DisplayedPosition[k], c.displayed[k], 1e-3f) << c.position.x;
        EXPECT_NEAR(particle.m_fOpacity, c.opacity, 1e-5f) << c.position.x << " " << c.position.z;
    }
}

TEST_F(Particle, MovesAndWobblesInXAndYOnly)
{
    TParticleOptions options = FixedOptions();
    options.m_fNoiseMoveStrengthX = 5.0f;
    options.m_fNoiseMoveStrengthY = 7.0f;
    options.m_fNoiseMoveStrengthZ = 9.0f;
    TParticle particle = StillParticle(&options, D3DXVECTOR3(1.0f, 2.0f, 3.0f));
    particle.m_Velocity = D3DXVECTOR3(1.0f, -1.0f, 2.0f);
    particle.Update(2.0f);
    // Position integrates velocity times dt: (1, 2, 3) + (1, −1, 2) × 2 = (3, 0, 7). The z noise
    // strength of 9 never appears in the displayed z.
    EXPECT_EQ(particle.m_Position, D3DXVECTOR3(3.0f, 0.0f, 7.0f));
    // Frequency 0: a constant offset given by the seeds.
    const float a = particle.m_fSeedA, b = particle.m_fSeedB;
    EXPECT_FLOAT_EQ(particle.m_DisplayedPosition.x, 3.0f + PerlinNoise3D(b, 0.0f, a) * 5.0f);
    EXPECT_FLOAT_EQ(particle.m_DisplayedPosition.y, 0.0f + PerlinNoise3D(0.0f, a, b) * 7.0f);
    EXPECT_FLOAT_EQ(particle.m_DisplayedPosition.z, 7.0f);

    options.m_fNoiseMoveFrequency = 0.5f;
    particle.Update(1.0f);
    // The third noise argument moves by frequency times age: after the 1 s update the age is 3,
    // and 0.5 × 3 = 1.5. The x noise uses (b, 0, ·) and the y noise uses (0, a, ·).
    EXPECT_FLOAT_EQ(particle.m_DisplayedPosition.x, 4.0f + PerlinNoise3D(b, 0.0f, 1.5f + a) * 5.0f);
    EXPECT_FLOAT_EQ(particle.m_DisplayedPosition.y, -1.0f + PerlinNoise3D(0.0f, a, 1.5f + b) * 7.0f);
}

using System = PlanktonFixture;

TEST_F(System, StartsAndAgesParticlesAroundTheSource)
{
    PlanktonParticleSystem system;
    system.GetOptions() = FixedOptions();
    system.GetEmitter().SetSourceObject(&m_Source);
    system.Update(0.0f);
    EXPECT_TRUE(system.GetParticles().empty());

    // 0.12 s gives the start at once plus those at 0.05 and 0.10, so 3. Each is aged by the full
    // 0.12 of the update that started it.
    system.Update(0.12f);
    ASSERT_EQ(system.GetParticles().size(), 3u);
    EXPECT_EQ(system.GetRenderer().GetParticleCount(), 3);
    // Started in one update: different draws, the same age.
    EXPECT_NE(system.GetParticles().front().m_fSeedA, system.GetParticles().back().m_fSeedA);
    for (const TParticle& particle : system.GetParticles())
        EXPECT_FLOAT_EQ(particle.m_fAge, 0.12f);

    // An update of 0 starts nothing and ages nothing.
    system.Update(0.0f);
    for (const TParticle& particle : system.GetParticles())
        EXPECT_FLOAT_EQ(particle.m_fAge, 0.12f);

    // Past their lifetime they die; the renderer lets go before they are erased.
    system.GetEmitter().SetSourceObject(nullptr);
    // Their age becomes 10.12, beyond the 10 s lifetime, but dead particles stay in the list until
    // EraseDeadParticles.
    system.Update(10.0f);
    EXPECT_EQ(system.GetParticles().size(), 3u);
    system.EraseDeadParticles();
    EXPECT_TRUE(system.GetParticles().empty());
    EXPECT_EQ(system.GetRenderer().GetParticleCount(), 0);
}

TEST_F(System, WithoutSourceNothingStartsAndWithoutCameraNothingMoves)
{
    PlanktonParticleSystem system;
    system.GetOptions() = FixedOptions();
    system.Update(1.0f);
    EXPECT_TRUE(system.GetParticles().empty());

    system.GetEmitter().SetSourceObject(&m_Source);
    system.Update(0.01f);
    ASSERT_EQ(system.GetParticles().size(), 1u);
    // With no particle camera, Update skips the particles: the count stays 1 and the age stays at
    // 0.01.
    SetParticleCamera(nullptr);
    system.Update(1.0f);
    EXPECT_EQ(system.GetParticles().size(), 1u);
    EXPECT_FLOAT_EQ(system.GetParticles().front().m_fAge, 0.01f);
}

TEST_F(System, LiveParticlesAreCappedAtTheRenderersCapacity)
{
    PlanktonParticleSystem system;
    system.GetOptions() = FixedOptions();
    system.GetOptions().m_fAppearTimeFrom = system.GetOptions().m_fAppearTimeTo = 0.0001f;
    system.GetEmitter().SetSourceObject(&m_Source);
    // An interval of 0.0001 over 2 s would want about 20000 starts. The list stops at 10000, which
    // is the renderer's quad capacity, and a second update adds none.
    system.Update(2.0f);
    EXPECT_EQ(system.GetParticles().size(), 10000u);
    system.Update(2.0f);
    EXPECT_EQ(system.GetParticles().size(), 10000u);
    EXPECT_EQ(system.GetRenderer().GetParticleCount(), 10000);
}

TEST_F(System, TuningKeysSetTheOptionsAndMissingKeysGiveZero)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromResource());
    PlanktonParticleSystem system;
    // Options are read from the tuning keys under the given prefix, here the ones loaded from the
    // resource.
    system.RegisterTuning("Plankton", &tuning);
    const TParticleOptions& options = system.GetOptions();
    EXPECT_FLOAT_EQ(options.m_fLifeTimeFrom, 11.0f);
    EXPECT_FLOAT_EQ(options.m_fLifeTimeTo, 21.0f);
    EXPECT_FLOAT_EQ(options.m_fMaxTransparence, 0.5f);
    EXPECT_FLOAT_EQ(options.m_fAppearTimeTo, 0.07f);
    EXPECT_FLOAT_EQ(options.m_fStartAngleFrom, 0.8f);
    EXPECT_FLOAT_EQ(options.m_fNoiseMoveStrengthY, 50.0f);
    EXPECT_FLOAT_EQ(options.m_fNoiseMoveFrequency, 0.05f);
    EXPECT_FLOAT_EQ(options.m_fWindowWidth, 400.0f);

    PlanktonParticleSystem other;
    other.RegisterTuning("Elsewhere", &tuning);
    EXPECT_EQ(other.GetOptions().m_fLifeTimeFrom, 0.0f);
    EXPECT_EQ(other.GetOptions().m_fWindowWidth, 0.0f);
    // The "Elsewhere" options read as zero, yet the key exists after RegisterTuning, so
    // registering leaves the keys in the tuning.
    EXPECT_TRUE(tuning.HasValue("Elsewhere.EmitterAreaRadius"));
}

TEST_F(System, ShippedValuesKeepAFewHundredAlive)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadFromResource());
    PlanktonParticleSystem system;
    system.GetEmitter().SetDirection(0.0f, 0.0f, -1.0f);
    system.GetEmitter().SetSourceObject(&m_Source);
    system.RegisterTuning("Plankton", &tuning);
    // A fixed seed makes the counts and positions repeatable from run to run.
    srand(1);
    // The pre-warm: one-second steps each cross about 17 intervals.
    for (int i = 0; i < 20; ++i)
    {
        const size_t before = system.GetParticles().size();
        system.Update(1.0f);
        EXPECT_GE(system.GetParticles().size() - before, 14u);
        EXPECT_LE(system.GetParticles().size() - before, 20u);
        system.EraseDeadParticles();
    }
    // Thirty seconds at 60 updates a second, erasing the dead each frame, lets the population
    // settle.
    for (int frame = 0; frame < 60 * 30; ++frame)
    {
        system.Update(1.0f / 60.0f);
        system.EraseDeadParticles();
    }
    EXPECT_GT(system.GetParticles().size(), 150u);
    EXPECT_LT(system.GetParticles().size(), 300u);
    for (const TParticle& particle : system.GetParticles())
        for (int k = 0; k < 3; ++k)
        {
            // The camera at the origin and a window width of 400 put the cube at ±200. The extra
            // 50 leaves room for the noise wobble added to the wrapped position.
            EXPECT_GE(particle.m_DisplayedPosition[k], -200.0f - 50.0f);
            EXPECT_LE(particle.m_DisplayedPosition[k], 200.0f + 50.0f);
        }
}
