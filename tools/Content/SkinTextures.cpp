/*
 * Paints the creature skins and their normal maps procedurally. Each velunar variant and fish kind
 * indexes a table of colours and pattern settings. A per-texel lambda passed to Paint layers a
 * base gradient, a pattern, fine detail and the face features. Bump maps paint a grey height image
 * from their own noise seed and convert it with NormalMapFromHeight. Variant and kind must lie
 * within the table sizes, and nothing checks them.
 */
#include "SkinTextures.h"

#include "Noise.h"
#include "Paint.h"

#include <cmath>

namespace
{
const float kPi = 3.14159265f;

struct VelunarLook
{
    // Colours from the back over the flank to the belly, then the colour of the marks.
    Rgba back, flank, belly, marks;
    // markScale sets the number of noise cells across the texture; markAmount sets the strongest
    // mix towards the mark colour.
    float markScale;
    float markAmount;
};

const VelunarLook kVelunarLooks[kVelunarSkins] = {
    {{0.10f, 0.26f, 0.38f, 1}, {0.30f, 0.52f, 0.60f, 1}, {0.82f, 0.86f, 0.82f, 1}, {0.70f, 0.88f, 0.92f, 1}, 7, 0.5f},
    {{0.20f, 0.14f, 0.34f, 1}, {0.38f, 0.30f, 0.55f, 1}, {0.80f, 0.76f, 0.84f, 1}, {0.35f, 0.95f, 0.95f, 1}, 4, 0.8f},
    {{0.18f, 0.28f, 0.22f, 1}, {0.42f, 0.48f, 0.36f, 1}, {0.92f, 0.78f, 0.62f, 1}, {0.10f, 0.16f, 0.12f, 1}, 10, 0.6f},
};

// Back to belly: 0 on the back, 1 on the belly.
float BellyAmount(float u)
{
    // A cosine around the body, so it wraps without a seam at u = 0 and 1; e.g. u = 0 gives 0, u =
    // 0.25 gives 0.5 and u = 0.5 gives 1.
    return 0.5f - 0.5f * std::cos(2 * kPi * u);
}

float VelunarHeight(const CNoise& noise, int variant, float u, float v)
{
    // Height mixes fine wrinkles, belly grooves and raised patches where the cell value n1 is
    // small. The grooves need BellyAmount above 0.75, which means u between 1/3 and 2/3. The 0.3
    // power keeps |sin| near 1 except in narrow valleys every 1/80 of the way around.
    const float wrinkles = noise.Fbm(u * 16, v * 8, 16, 3) * 0.5f;
    // Lengthwise grooves on the belly, from the chin to mid-body.
    const float grooves =
        BellyAmount(u) > 0.75f && v < 0.55f ? std::pow(std::fabs(std::sin(u * 2 * kPi * 40)), 0.3f) : 1;
    float n1, s1;
    noise.Cells(u * 12, v * 6, 12, variant * 1.3f, n1, s1);
    return wrinkles * 0.6f + grooves * 0.25f + Smoothstep(0.25f, 0.1f, n1) * 0.3f;
}
}

CImage MakeVelunarSkin(int variant)
{
    const VelunarLook& look = kVelunarLooks[variant];
    CNoise noise(100 + variant);
    CNoise detail(110 + variant);
    return Paint(512, 256, [&](float u, float v) {
        // Noise wobbles the border between back and belly; Smoothstep then maps 0.3..0.75 onto
        // 0..1.
        const float belly = Smoothstep(0.3f, 0.75f, BellyAmount(u) + noise.Tiled(u * 8, v * 4, 8) * 0.08f);
        // Two-part gradient: belly 0..0.5 runs from back to flank, and 0.5..1 from flank to belly;
        // e.g. belly 0.25 lies halfway between back and flank.
        Rgba c = belly < 0.5f ? Mix(look.back, look.flank, belly * 2) : Mix(look.flank, look.belly, belly * 2 - 1);
        // Marks on the back and flanks: spots (0), glowing bands (1), mottling (2).
        const float scale = look.markScale;
        float mark = 0;
        // Bands repeat nine times from nose to tail, wobbled by noise, and only sine values above
        // 0.82 show. The cell cases use a small n for spots, or the gap s - n for mottling.
        if (variant == 1)
            mark = Smoothstep(0.82f, 0.95f,
                              std::sin((v * 9 + noise.Tiled(u * 4, v * 4, 4) * 0.6f) * 2 * kPi) * 0.5f + 0.5f);
        else
        {
            float n, s;
            noise.Cells(u * scale * 2, v * scale, static_cast<int>(scale * 2), 0.7f, n, s);
            mark = variant == 0 ? Smoothstep(0.2f, 0.1f, n) : Smoothstep(0.05f, 0.25f, s - n) * 0.8f;
        }
        // Marks fade on the belly: at belly 1 only 15% of markAmount remains.
        mark *= look.markAmount * (1 - belly * 0.85f);
        c = Mix(c, look.marks, mark);
        // Fine skin detail and a sheen that changes along the body.
        const float grain = detail.Fbm(u * 32, v * 16, 32, 3) * 0.08f;
        // Grain and a slow sine shimmer scale the brightness by a few percent either way.
        c = Scale(c, 1 + grain + 0.05f * std::sin(v * 7 + u * 3));
        // Eyes on both flanks near the nose, with a light catch.
        for (float side : {0.25f, 0.75f})
        {
            // u = 0.25 and 0.75 are the two flanks and v = 0.085 is near the nose. r reaches 1 at
            // a distance of 0.025, which gives a dark disc, an amber ring for r between about 0.2
            // and 0.75, and an offset white catch.
            const float du = (u - side) * 2.2f;
            const float dv = (v - 0.085f);
            const float r = std::hypot(du, dv) * 40;
            c = Mix(c, Rgba{0.03f, 0.04f, 0.05f, 1}, Smoothstep(1.0f, 0.8f, r));
            c = Mix(c, Rgba{0.85f, 0.72f, 0.35f, 1}, Smoothstep(0.75f, 0.55f, r) * Smoothstep(0.2f, 0.35f, r) * 0.8f);
            c = Mix(c, Rgba{1, 1, 1, 1}, Smoothstep(0.25f, 0.1f, std::hypot(du + 0.003f, dv + 0.004f) * 40));
        }
        // The mouth line.
        const float mouth = std::fabs(BellyAmount(u) - 0.62f);
        // BellyAmount equals 0.62 at two values of u, one on either side of the belly centre, so
        // this single term draws the mouth on both sides; it fades out by v = 0.16.
        c = Mix(c, Rgba{0.08f, 0.06f, 0.07f, 1}, Smoothstep(0.03f, 0.0f, mouth) * Smoothstep(0.16f, 0.1f, v));
        // Skins are always opaque.
        c.a = 1;
        return c;
    });
}

CImage MakeVelunarBump(int variant)
{
    // Uses a seed separate from the colour noise.
    CNoise noise(120 + variant);
    const CImage height = Paint(512, 256, [&](float u, float v) {
        const float h = VelunarHeight(noise, variant, u, v);
        return Rgba{h, h, h, 1};
    });
    return NormalMapFromHeight(height, 3.0f, true);
}

namespace
{
struct FishLook
{
    Rgba back, belly, accent;
    // pattern picks the case in MakeFishSkin; each table row uses its own index, and 8 falls to
    // the default cell spots.
    int pattern;
};

const FishLook kFishLooks[kFishKinds] = {
    {{0.95f, 0.78f, 0.10f, 1}, {1.00f, 0.92f, 0.45f, 1}, {0.98f, 0.98f, 0.95f, 1}, 0}, // yellow, pale tail
    {{0.95f, 0.42f, 0.08f, 1}, {1.00f, 0.60f, 0.25f, 1}, {0.98f, 0.98f, 0.98f, 1}, 1}, // orange, white bands
    {{0.08f, 0.28f, 0.85f, 1}, {0.20f, 0.50f, 0.95f, 1}, {1.00f, 0.85f, 0.10f, 1}, 2}, // blue, yellow tail
    {{0.55f, 0.62f, 0.58f, 1}, {0.92f, 0.92f, 0.80f, 1}, {0.08f, 0.10f, 0.12f, 1}, 3}, // pale, dark bars
    {{0.10f, 0.20f, 0.55f, 1}, {0.95f, 0.80f, 0.20f, 1}, {0.35f, 0.75f, 0.95f, 1}, 4}, // blue and yellow, wavy lines
    {{0.30f, 0.42f, 0.55f, 1}, {0.90f, 0.93f, 0.95f, 1}, {0.55f, 0.65f, 0.75f, 1}, 5}, // silver schooling fish
    {{0.80f, 0.18f, 0.20f, 1}, {0.98f, 0.65f, 0.60f, 1}, {0.95f, 0.85f, 0.80f, 1}, 6}, // red
    {{0.10f, 0.60f, 0.55f, 1}, {0.45f, 0.85f, 0.70f, 1}, {0.95f, 0.50f, 0.65f, 1}, 7}, // green with pink scale edges
    {{0.38f, 0.30f, 0.22f, 1}, {0.68f, 0.60f, 0.48f, 1}, {0.15f, 0.10f, 0.08f, 1}, 8}, // brown, dark spots
};

// Scale pattern: 0 at the centre of a scale, 1 at its rim.
float ScaleRim(const CNoise& noise, float u, float v)
{
    // 40 columns of scales run along the body and 20 rows across it; odd columns shift by half a
    // row so the scales stagger.
    const float x = u * 40;
    const float y = v * 20 + (static_cast<int>(std::floor(x)) % 2) * 0.5f;
    const float fx = x - std::floor(x) - 0.5f;
    const float fy = y - std::floor(y) - 0.5f;
    // Stretching fx by 1.3 makes the scales a little narrower along the body, and doubling the
    // distance reaches 1 at the middle of a cell's top and bottom edges; e.g. fx = 0 and fy = 0.5
    // give 1 before noise.
    return Clamp01(std::hypot(fx * 1.3f, fy) * 2 + noise.Tiled(u * 64, v * 32, 64) * 0.1f);
}
}

CImage MakeFishSkin(int kind)
{
    const FishLook& look = kFishLooks[kind];
    CNoise noise(200 + kind);
    return Paint(256, 128, [&](float u, float v) {
        // Back colour down to v = 0.25, belly colour from v = 0.8 on.
        Rgba c = Mix(look.back, look.belly, Smoothstep(0.25f, 0.8f, v));
        float accent = 0;
        switch (look.pattern)
        {
        case 0:
            accent = Smoothstep(0.86f, 0.9f, u);
            break;
        case 1:
        {
            const float bands[] = {0.2f, 0.48f, 0.82f};
            for (float b : bands)
            {
                // Distance from each band's centre, with its edge wobbled by noise along v.
                const float d = std::fabs(u - b - noise.Tiled(v * 4, b * 9, 8) * 0.02f);
                // The band is white out to about 0.05 from its centre, and the dark mix peaks
                // between 0.055 and 0.06 to outline it; e.g. d = 0.06 gives accent 0 and a fully
                // dark edge.
                accent = std::max(accent, Smoothstep(0.055f, 0.045f, d));
                c = Mix(c, Rgba{0.05f, 0.04f, 0.04f, 1}, Smoothstep(0.07f, 0.06f, d) * Smoothstep(0.045f, 0.055f, d));
            }
            break;
        }
        case 2:
            accent = Smoothstep(0.78f, 0.84f, u);
            break;
        case 3:
            // 5.5 sine periods from nose to tail give vertical bars that fade out towards the
            // belly.
            accent = Smoothstep(0.3f, 0.7f, std::sin(u * 2 * kPi * 5.5f)) * Smoothstep(0.9f, 0.6f, v);
            break;
        case 4:
            // Seven lines from back to belly, bent by a sine along the body.
            accent = Smoothstep(0.7f, 0.95f, std::sin((v * 7 + std::sin(u * 14) * 0.3f) * 2 * kPi));
            break;
        case 5:
            // A thin line along v = 0.45 that has no accent once it is 0.02 away.
            accent = Smoothstep(0.02f, 0.0f, std::fabs(v - 0.45f)) * 0.8f;
            break;
        case 6:
            accent = Smoothstep(0.6f, 0.9f, v) * 0.5f;
            break;
        case 7:
            accent = Smoothstep(0.75f, 0.95f, ScaleRim(noise, u, v)) * 0.8f;
            break;
        default:
        {
            float n, s;
            noise.Cells(u * 12, v * 6, 12, 0.4f, n, s);
            accent = Smoothstep(0.22f, 0.12f, n) * 0.85f;
            break;
        }
        }
        c = Mix(c, look.accent, accent);
        // Scales catch the light at their rims; the belly shines silvery.
        const float rim = ScaleRim(noise, u, v);
        // Brightness runs from 0.9 at the scale rims up to 1.02 at their centres.
        c = Scale(c, 0.9f + 0.12f * (1 - rim));
        c = Mix(c, Rgba{1, 1, 1, 1}, Smoothstep(0.7f, 1.0f, v) * 0.15f);
        // Eye, gill line and mouth near the nose.
        const float eye = std::hypot((u - 0.1f) * 2, v - 0.4f) * 14;
        c = Mix(c, Rgba{0.02f, 0.02f, 0.03f, 1}, Smoothstep(1.0f, 0.85f, eye));
        c = Mix(c, Rgba{0.9f, 0.85f, 0.6f, 1}, Smoothstep(0.85f, 0.7f, eye) * Smoothstep(0.45f, 0.6f, eye));
        c = Mix(c, Rgba{1, 1, 1, 1}, Smoothstep(0.25f, 0.1f, std::hypot((u - 0.097f) * 2, v - 0.39f) * 14));
        // The gill line, u = 0.2 + 0.3 (v - 0.5)^2, curves towards the tail above and below
        // mid-height, and it darkens by up to 35% only between v 0.1 and 0.9.
        const float gill = std::fabs(u - 0.2f - std::pow(std::fabs(v - 0.5f), 2.0f) * 0.3f);
        c = Scale(c,
                  1 - Smoothstep(0.012f, 0.0f, gill) * Smoothstep(0.1f, 0.3f, v) * Smoothstep(0.9f, 0.7f, v) * 0.35f);
        // Fins at the tail end are paler and translucent looking.
        c = Mix(c, Mix(c, Rgba{0.9f, 0.95f, 1.0f, 1}, 0.35f), Smoothstep(0.88f, 1.0f, u));
        c.a = 1;
        return c;
    });
}

CImage MakeFishBump(int kind)
{
    CNoise noise(220 + kind);
    const CImage height = Paint(256, 128, [&](float u, float v) {
        // Height is 1 at the scale centres and 0.4 at the rims, plus a faint Fbm ripple, so the
        // normal map turns each scale into a dome.
        const float h = 1 - ScaleRim(noise, u, v) * 0.6f + noise.Fbm(u * 16, v * 8, 16, 2) * 0.1f;
        return Rgba{h, h, h, 1};
    });
    return NormalMapFromHeight(height, 2.5f, true);
}
