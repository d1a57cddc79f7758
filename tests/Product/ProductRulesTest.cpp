// The product's decisions that need no device: quality flags, fog states,
// the fade-in, colour packing, the help layout, the tuning dispatch, the
// clip planes and the handler shapes.

#include "ClipPlanes.h"
#include "ColorPacking.h"
#include "FadeIn.h"
#include "FogStates.h"
#include "HelpLayout.h"
#include "QualityFlags.h"
#include "TuningBindings.h"
#include "TuningBranch.h"
#include "Graphics/DiffuseMap.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/NoiseTranslation.h"
#include "TestSupport/DebugTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Render states travel as DWORDs, and for fog start, end and density the DWORD holds the float's
// bits, so the test copies the bits back out with memcpy rather than converting the integer's
// value.
float FloatOf(DWORD bits)
{
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}
} // namespace

// Each row pins one quality and shader figure. Textures come from quality 2 and plankton from
// quality 1. Effects need 20 rather than 14 at qualities 2 and 4. Glow appears only at quality 4
// with 20, and not at quality 3 even with 30.
TEST(ProductRules, QualityFlagsFollowQualityAndPixelShaders)
{
    struct Case
    {
        int nQuality;
        unsigned nShaders;
        TQualityFlags expected;
    };
    const Case cases[] = {
        // Textures, effects and water, glow, plankton.
        {0, 30, {false, false, false, false}}, {1, 30, {false, false, false, true}},
        {2, 20, {true, true, false, true}},    {2, 14, {true, false, false, true}},
        {3, 30, {true, true, false, true}},    {4, 14, {true, false, false, true}},
        {4, 20, {true, true, true, true}},
    };
    for (const Case& c : cases)
    {
        const TQualityFlags flags = QualityFlagsFor(c.nQuality, c.nShaders);
        SCOPED_TRACE(testing::Message() << "quality " << c.nQuality << ", shaders " << c.nShaders);
        EXPECT_EQ(flags.bHighQualityTextures, c.expected.bHighQualityTextures);
        EXPECT_EQ(flags.bHighQualityEffects, c.expected.bHighQualityEffects);
        EXPECT_EQ(flags.bGlow, c.expected.bGlow);
        EXPECT_EQ(flags.bPlankton, c.expected.bPlankton);
    }
}

TEST(ProductRules, FogSendsStartAndEndForLinearFogAndTheDensityOtherwise)
{
    const float kStart = 100.0f, kEnd = 1500.0f, kDensity = 0.0025f;
    struct Case
    {
        float fMode;
        DWORD nMode;
        bool bLinear;
    };
    // A mode beyond the device's four is held within them; NaN is no fog.
    for (const Case& c :
         {Case{0.0f, 0, false}, Case{2.0f, 2, false}, Case{3.0f, 3, true}, Case{1.0f, 1, false}, Case{3.9f, 3, true},
          Case{1e20f, 3, true}, Case{-2.0f, 0, false}, Case{std::nanf(""), 0, false}})
    {
        // The fields are the fog colour fractions, the mode, the density, the start and the end.
        // The float mode is truncated and held to 0..3, so 3.9 and 1e20 give 3, while -2 and NaN
        // give 0.
        const auto states = FogStates({0.06f, 0.3f, 0.4f, c.fMode, kDensity, kStart, kEnd});
        SCOPED_TRACE(c.fMode);
        // Only mode 3 is linear and appends start and end; every other mode, including 0 with fog
        // off, appends the density instead.
        ASSERT_EQ(states.size(), c.bLinear ? 5u : 4u);
        // Fog is enabled exactly when the held mode is nonzero.
        EXPECT_EQ(states[0], std::make_pair(D3DRS_FOGENABLE, static_cast<DWORD>(c.nMode != 0)));
        // The colour is the truncated packing of 0.06, 0.3 and 0.4: 15.3, 76.5 and 102 out of 255
        // give 0x0F, 0x4C and 0x66, the value the colour test also expects.
        EXPECT_EQ(states[1], std::make_pair(D3DRS_FOGCOLOR, static_cast<DWORD>(0xFF0F4C66)));
        EXPECT_EQ(states[2], std::make_pair(D3DRS_FOGVERTEXMODE, c.nMode));
        if (c.bLinear)
        {
            EXPECT_EQ(states[3].first, D3DRS_FOGSTART);
            EXPECT_EQ(FloatOf(states[3].second), kStart);
            EXPECT_EQ(states[4].first, D3DRS_FOGEND);
            EXPECT_EQ(FloatOf(states[4].second), kEnd);
        }
        else
        {
            EXPECT_EQ(states[3].first, D3DRS_FOGDENSITY);
            EXPECT_EQ(FloatOf(states[3].second), kDensity);
        }
    }
}

TEST(ProductRules, TheFirstThreeSecondsFadePictureSoundsAndMusicIn)
{
    const TFadeIn start = FadeInAt(0.0, 50);
    EXPECT_EQ(start.fFade, 0.0f);
    EXPECT_EQ(start.nSoundsPercent, 0);
    EXPECT_EQ(start.nMusicVolume, 0);

    const TFadeIn half = FadeInAt(1.5, 100);
    EXPECT_TRUE(half.bRunning);
    // Halfway through the three seconds, the picture fade is the square root of the elapsed
    // fraction, while the sounds follow the fraction itself at 50 percent.
    EXPECT_NEAR(half.fFade, std::sqrt(0.5f), 1e-5f);
    EXPECT_EQ(half.nSoundsPercent, 50);
    // The music volumes match the setting times the picture fade, truncated: 0.7071 × 100 gives
    // 70, and × 50 gives 35.
    EXPECT_EQ(half.nMusicVolume, 70);
    EXPECT_EQ(FadeInAt(1.5, 50).nMusicVolume, 35);

    // From three seconds on, the fade has ended and holds, so a long-past time such as 40 gives
    // the same full values as 3.
    for (double t : {3.0, 40.0})
    {
        const TFadeIn full = FadeInAt(t, 50);
        EXPECT_FALSE(full.bRunning);
        EXPECT_EQ(full.fFade, 1.0f);
        EXPECT_EQ(full.nSoundsPercent, 100);
        EXPECT_EQ(full.nMusicVolume, 50);
    }
}

TEST(ProductRules, ColoursPackFromFractions)
{
    struct Case
    {
        float r, g, b;
        D3DCOLOR truncated, rounded;
    };
    const Case cases[] = {
        {0.0f, 0.5f, 1.0f, 0xFF007FFF, 0xFF0080FF},
        // Beyond the range: the low byte of the truncation, the clamp of the rounding.
        {1.2f, 0.5f, -0.1f, 0xFF327FE7, 0xFFFF8000},
        {0.06f, 0.3f, 0.4f, 0xFF0F4C66, 0xFF0F4D66},
    };
    for (const Case& c : cases)
    {
        // Truncation keeps the low byte of each channel times 255: 1.2 gives 306, byte 0x32, and
        // -0.1 gives -25, byte 0xE7. Rounding clamps these to 255 and 0 and turns 127.5 into 0x80.
        EXPECT_EQ(PackTruncatedColor(c.r, c.g, c.b), c.truncated) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(PackRoundedColor(c.r, c.g, c.b, 1.0f), c.rounded) << c.r << " " << c.g << " " << c.b;
    }
    // Fractions no int holds and NaN: the low byte of the saturated truncation, and 0.
    EXPECT_EQ(PackTruncatedColor(1e20f, -1e20f, std::nanf("")), 0xFFFF0000u);
}

TEST(ProductRules, HelpPicturesScaleWithTheScreenAndNarrowOnWideScreens)
{
    const THelpLayout small = HelpLayoutFor(800, 600, 4.0f / 3.0f);
    // At 800 by 600, the enter picture is 35 by 45 pixels and the mouse picture 26 by 45, both
    // placed near the bottom right.
    EXPECT_EQ(small.enter.left, 584);
    EXPECT_EQ(small.enter.top, 460);
    EXPECT_EQ(small.enter.right, 619);
    EXPECT_EQ(small.enter.bottom, 505);
    EXPECT_EQ(small.mouse.left, 592);
    EXPECT_EQ(small.mouse.top, 533);
    EXPECT_EQ(small.mouse.right, 618);
    EXPECT_EQ(small.mouse.bottom, 578);

    const THelpLayout wide = HelpLayoutFor(1920, 1080, 16.0f / 9.0f);
    // At 1920 wide the scale is 1920 / 800 = 2.4.
    EXPECT_EQ(wide.enter.left, 1401);
    // 2.4 x 35 would be 84 pixels; the 16:9 display gets three quarters of that.
    EXPECT_EQ(wide.enter.right - wide.enter.left, 63);
    // The mouse picture narrows the same way: 2.4 × 26 × 0.75 = 46.8, kept as 46.
    EXPECT_EQ(wide.mouse.right - wide.mouse.left, 46);

    // The help texts are off on a screen 799 pixels wide and on at 800.
    EXPECT_FALSE(AreHelpTextsShown(799));
    EXPECT_TRUE(AreHelpTextsShown(800));
}

TEST(ProductRules, AnEditedValueReachesTheGroupOfItsPrefix)
{
    const struct
    {
        const char* pszName;
        ETuningBranch branch;
    } cases[] = {
        {"Camera.BlackTime", ETuningBranch::Camera},
        // Only the first six letters count, and they win over the later prefixes.
        {"Cameraman.x", ETuningBranch::Camera},
        {"CameraSounds", ETuningBranch::Camera},
        {"Light.Omni01.Color.r", ETuningBranch::Light},
        {"Light", ETuningBranch::None},
        {"Velunarss.Graphics.2.NumVelunars", ETuningBranch::Velunars},
        {"Velunars.x", ETuningBranch::None},
        {"Boids.Fish01.NumBoids_3", ETuningBranch::Fish},
        {"Sounds.Ambient.MaxVolume", ETuningBranch::Sounds},
        {"SoundsAnything", ETuningBranch::Sounds},
        {"Fog.ColorR", ETuningBranch::None},
        {"camera.x", ETuningBranch::None},
        {"", ETuningBranch::None},
    };
    // Matching is case-sensitive, so camera.x belongs to no group. An empty name, a bare Light,
    // Velunars.x and the Fog names all fall to None.
    for (const auto& c : cases)
        EXPECT_EQ(TuningBranchOf(c.pszName), c.branch) << c.pszName;
}

class ClipPlanesTest : public DebugTimerTest
{
};

TEST_F(ClipPlanesTest, OnlyUsablePlanesReplaceTheCamerasOwn)
{
    const struct
    {
        float fNear, fFar;
        bool bTaken;
    } cases[] = {
        {5.0f, 4000.0f, true},  {0.0f, 0.0f, false},   {5.0f, 0.0f, false},
        {0.0f, 4000.0f, false}, {-1.0f, 10.0f, false}, {10.0f, 10.0f, false},
    };
    // A pair is taken only when the near plane is positive and the far plane lies beyond it. Zero,
    // negative or equal planes leave the camera's own 2 and 900 in place.
    for (const auto& c : cases)
    {
        // A fresh camera for each case, so a plane taken in one case cannot carry into the next.
        Camera camera("Camera01");
        camera.SetNearPlane(2.0f);
        camera.SetFarPlane(900.0f);
        ApplyClipPlanes(camera, c.fNear, c.fFar);
        SCOPED_TRACE(testing::Message() << c.fNear << " to " << c.fFar);
        EXPECT_EQ(camera.GetNearPlane(), c.bTaken ? c.fNear : 2.0f);
        EXPECT_EQ(camera.GetFarPlane(), c.bTaken ? c.fFar : 900.0f);
        // A usable projection: depth runs from 0 at the near plane to 1 at the far one.
        const D3DXMATRIX& p = camera.GetProjectionMatrix();
        EXPECT_TRUE(std::isfinite(p._33) && std::isfinite(p._43));
        EXPECT_GT(p._33, 0.0f);
    }
}

class HandlerShapesTest : public DebugTimerTest
{
};

TEST_F(HandlerShapesTest, ObjectColourClampsAndRounds)
{
    GeomObject object("Velunar01");
    // The handler packs rounded and clamped values, giving 0xFFFF8000 for 1.2, 0.5 and -0.1 as
    // PackRoundedColor does, not the truncated 0xFF327FE7.
    ObjectColorHandler(&object, &GeomObject::SetAmbient)(1.2f, 0.5f, -0.1f);
    EXPECT_EQ(object.GetAmbient(), 0xFFFF8000u);
}

TEST_F(HandlerShapesTest, NoiseTriplesPassTheirValuesScaled)
{
    CNoiseTranslation noise;
    // The third argument scales each value, so 0.5 × (2, 4, 6) gives (1, 2, 3). Without it, the
    // values pass unchanged.
    NoiseTripleHandler(&noise, &CNoiseCoord::SetStrength, 0.5f)(2.0f, 4.0f, 6.0f);
    EXPECT_EQ(noise.GetStrength(), D3DXVECTOR3(1.0f, 2.0f, 3.0f));
    NoiseTripleHandler(&noise, &CNoiseCoord::SetStrength)(2.0f, 4.0f, 6.0f);
    EXPECT_EQ(noise.GetStrength(), D3DXVECTOR3(2.0f, 4.0f, 6.0f));
    NoiseTripleHandler(&noise, &CNoiseCoord::SetFrequency)(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(noise.GetFrequency(), D3DXVECTOR3(0.1f, 0.2f, 0.3f));
}

TEST_F(HandlerShapesTest, MapHandlersSetFrameRateAndScrolling)
{
    DiffuseMap map;
    // The single-value map handler sets the frame rate. The pair handler sets only the U and V
    // scroll speeds, leaving scale at 1 and rotation at 0.
    MapFloatHandler (&map)(24.0f);
    EXPECT_EQ(map.GetFrameRate(), 24.0f);
    MapPairHandler (&map)(0.25f, -0.5f);
    const TextureTransformAnimation animation = map.GetTransformAnimation();
    EXPECT_EQ(animation.moveSpeedU, 0.25f);
    EXPECT_EQ(animation.moveSpeedV, -0.5f);
    EXPECT_EQ(animation.scaleU, 1.0f);
    EXPECT_EQ(animation.scaleV, 1.0f);
    EXPECT_EQ(animation.rotationSpeed, 0.0f);
}

TEST(HandlerShapes, MemberHandlersPassTheValuesInKeyOrder)
{
    // Each setter records exactly the floats it received, so the checks below show each handler
    // shape passing its values in their order.
    struct Target
    {
        void One(float x) { values = {x}; }
        void Two(float x, float y) { values = {x, y}; }
        void Three(float x, float y, float z) { values = {x, y, z}; }
        std::vector<float> values;
    } target;
    MemberHandler(&target, &Target::One)(1.0f);
    EXPECT_EQ(target.values, std::vector<float>({1.0f}));
    MemberHandler(&target, &Target::Two)(1.0f, 2.0f);
    EXPECT_EQ(target.values, std::vector<float>({1.0f, 2.0f}));
    MemberHandler(&target, &Target::Three)(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(target.values, std::vector<float>({1.0f, 2.0f, 3.0f}));
}
