/*
 * Draws the help sprites and the rendered underwater pictures on the CPU. The sprites are built
 * from signed-distance shapes: RoundRect and Segment give distances in picture units, Cover turns
 * a distance into soft coverage, and Sprite paints the result into a 64 x 64 image, folding alpha
 * into black when asked. Each Render function sets up one CSoftwareRenderer in a fixed order:
 * background first, then camera, light and fog, then meshes, then any glow. It then returns the
 * renderer's downsampled result. Textures are looked up by file name in the lists passed in.
 */
#include "Pictures.h"

#include "FishModel.h"
#include "FloorScene.h"
#include "Noise.h"
#include "Paint.h"
#include "Random.h"
#include "SoftwareRenderer.h"
#include "VelunarModel.h"
#include "World.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kPi = 3.14159265f;

// Signed distance to the rectangle from (x0, y0) to (x1, y1) with corners rounded by r: negative
// inside, zero on the edge. The box is shrunk by r and the result reduced by r, so r should be at
// most half the shorter side.
float RoundRect(float x, float y, float x0, float y0, float x1, float y1, float r)
{
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const float hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
    const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}

float Segment(float x, float y, float ax, float ay, float bx, float by)
{
    const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    // t is the point's projection onto the segment as a fraction of its length, clamped so points
    // beyond an end measure to that end; a and b must differ, or the division has a zero
    // denominator.
    const float t = Clamp01((px * dx + py * dy) / (dx * dx + dy * dy));
    return std::hypot(px - dx * t, py - dy * t);
}

// Coverage of a shape from its signed distance (in picture units).
float Cover(float distance)
{
    // The edges run high to low, so coverage is 1 once the point is 0.012 inside the shape, 0 once
    // it is 0.012 outside, and 0.5 on the edge; this band antialiases the outline.
    return Smoothstep(0.012f, -0.012f, distance);
}

CImage Sprite(bool alpha, const std::function<Rgba(float u, float v)>& shape)
{
    return Paint(64, 64, [&](float u, float v) {
        const Rgba c = shape(u, v);
        if (alpha)
            return c;
        // Without alpha the colour is premultiplied and made opaque, so uncovered pixels come out
        // black.
        return Rgba{c.r * c.a, c.g * c.a, c.b * c.a, 1};
    });
}

const CImage& Find(const std::vector<NamedTexture>& textures, const std::string& name)
{
    for (const NamedTexture& t : textures)
        if (t.name == name)
            return t.image;
    // An unknown name gives the list's first image instead of failing; the list must not be empty.
    return textures.front().image;
}

// Rotation about z by angle, uniform scale, then translation.
Matrix4 Place(const Vec3& position, float angle, float scale)
{
    // Scale is folded into the axis vectors; e.g. angle 0 and scale 2 give the axes (2, 0, 0), (0,
    // 2, 0) and (0, 0, 2).
    const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    return Matrix4::FromAxes(Vec3(c, s, 0), Vec3(-s, c, 0), Vec3(0, 0, scale), position);
}

Rgba Water(float v)
{
    // v = 0 gives the light surface blue and v = 1 the dark deep colour.
    return Mix(Rgba{0.30f, 0.62f, 0.72f, 1}, Rgba{0.02f, 0.13f, 0.2f, 1}, Smoothstep(0.0f, 1.0f, v));
}

Rgba SunShafts(float u, float v)
{
    // Two crossed sine waves, with negative parts cut to 0 and then cubed, leave narrow slanted
    // streaks; alpha is at most 0.35 at the top (v = 0) and fades to 0 at the bottom.
    const float shafts = std::pow(std::max(0.0f, std::sin(u * 23 + v * 4) * std::sin(u * 9 - v * 2 + 1)), 3.0f);
    return Rgba{0.6f, 0.85f, 0.9f, shafts * (1 - v) * 0.35f};
}
}

CImage MakeEnterSprite(bool alpha)
{
    return Sprite(alpha, [](float u, float v) {
        // The union (min) of a tall and a wide rounded rectangle makes the L-shaped key outline;
        // face is the same shape inset, used as the lighter key top.
        const float body = std::min(RoundRect(u, v, 0.32f, 0.1f, 0.88f, 0.9f, 0.08f),
                                    RoundRect(u, v, 0.1f, 0.1f, 0.88f, 0.52f, 0.08f));
        const float face = std::min(RoundRect(u, v, 0.38f, 0.14f, 0.82f, 0.8f, 0.06f),
                                    RoundRect(u, v, 0.16f, 0.14f, 0.82f, 0.44f, 0.06f));
        Rgba c = Mix(Rgba{0.52f, 0.55f, 0.6f, 1}, Rgba{0.9f, 0.92f, 0.95f, 1}, Cover(face) * (1 - v * 0.25f));
        // Four strokes make the return arrow: down from (0.66, 0.2), left to (0.28, 0.32), and two
        // barbs at its head; subtracting 0.025 gives the strokes that half-width.
        const float arrow =
            std::min({Segment(u, v, 0.66f, 0.2f, 0.66f, 0.32f), Segment(u, v, 0.66f, 0.32f, 0.28f, 0.32f),
                      Segment(u, v, 0.28f, 0.32f, 0.37f, 0.25f), Segment(u, v, 0.28f, 0.32f, 0.37f, 0.39f)});
        c = Mix(c, Rgba{0.15f, 0.18f, 0.22f, 1}, Cover(arrow - 0.025f));
        // Alpha comes from the outline alone, so the face and arrow only show inside it.
        c.a = Cover(body);
        return c;
    });
}

CImage MakeMouseSprite(bool alpha)
{
    return Sprite(alpha, [](float u, float v) {
        // Coordinates normalised to an ellipse centred at (0.5, 0.6) with radii 0.27 and 0.36; a
        // hypot below 1 lies inside.
        const float dx = (u - 0.5f) / 0.27f, dy = (v - 0.6f) / 0.36f;
        // Multiplying by the horizontal radius turns the normalised distance back into picture
        // units for Cover; this is exact only along the x axis.
        const float body = (std::hypot(dx, dy) - 1) * 0.27f;
        // The highlight is centred up and to the left of the body and fades the grey towards
        // white.
        const float shade = Clamp01(1 - std::hypot(dx + 0.35f, dy + 0.4f) * 0.45f);
        Rgba c = Mix(Rgba{0.5f, 0.53f, 0.58f, 1}, Rgba{0.95f, 0.96f, 0.98f, 1}, shade);
        // The left button is lit: that is the one to press.
        if (u < 0.5f && v < 0.47f)
            c = Mix(c, Rgba{0.45f, 0.78f, 0.95f, 1}, 0.75f);
        const float lines =
            std::min(Segment(u, v, 0.5f, 0.24f, 0.5f, 0.47f), Segment(u, v, 0.24f, 0.47f, 0.76f, 0.47f));
        // The button seams are multiplied by body cover so they stop at the outline.
        c = Mix(c, Rgba{0.25f, 0.27f, 0.3f, 1}, Cover(lines - 0.012f) * Cover(body));
        const float cable =
            std::min(Segment(u, v, 0.5f, 0.24f, 0.55f, 0.12f), Segment(u, v, 0.55f, 0.12f, 0.68f, 0.03f));
        // The cable shows only outside the body, and alpha takes the larger of the two covers so
        // both appear.
        const float cableCover = Cover(cable - 0.018f) * (1 - Cover(body));
        c = Mix(c, Rgba{0.35f, 0.38f, 0.42f, 1}, cableCover);
        c.a = std::max(Cover(body), cableCover);
        return c;
    });
}

CImage RenderUnderwaterView(int width, int height, const std::vector<NamedTexture>& unitTextures,
                            const std::vector<NamedTexture>& floorTextures)
{
    // The background goes first because it overwrites every pixel; the glow goes last so it
    // brightens everything already drawn.
    CSoftwareRenderer renderer(width, height);
    renderer.FillBackground([](float, float v) { return Water(v * 0.8f); });
    renderer.SetCamera(Vec3(-35, -105, -128), Vec3(0, 0, -145), 0.9f);
    renderer.SetLight(Vec3(0.3f, -0.4f, 1), Rgba{0.3f, 0.42f, 0.48f, 1});
    renderer.SetFog(Rgba{0.06f, 0.3f, 0.4f, 1}, 0.004f);

    CMeshBuilder bed;
    // A 60 x 60 grid spans -600 to 600 in x and y, its heights follow FloorHeight, and the sand
    // texture repeats every 90 units.
    bed.AddGrid(60, 60, [](float s, float t, MeshVertex& v) {
        const float x = (s * 2 - 1) * 600, y = (t * 2 - 1) * 600;
        v.position = Vec3(x, y, FloorHeight(x, y));
        v.u = x / 90;
        v.v = y / 90;
    });
    bed.ComputeNormals();
    renderer.Draw(bed, Matrix4(), Find(floorTextures, "Sand01.dds"), Rgba{1, 1, 1, 1});
    CNoise rockNoise(7);
    // Kelp and coral draw from this one generator, so the order in which they are built decides
    // their shapes, and reordering changes the picture.
    CRandom random(8);
    const struct
    {
        float x, y, radius;
    } rocks[] = {{70, 40, 22}, {-95, 60, 30}, {150, 190, 55}, {-40, 230, 40}};
    // Each rock sinks 15% of its radius into the floor below its centre.
    for (const auto& rock : rocks)
        renderer.Draw(BuildRock(rockNoise, rock.radius, rock.x),
                      Matrix4::Translation(Vec3(rock.x, rock.y, FloorHeight(rock.x, rock.y) - rock.radius * 0.15f)),
                      Find(floorTextures, "Rock01.dds"), Rgba{1, 1, 1, 1});
    for (const Vec3& at : {Vec3(60, 25, 0), Vec3(-80, 40, 0), Vec3(20, 140, 0), Vec3(-150, 120, 0)})
        renderer.Draw(BuildKelp(random), Matrix4::Translation(Vec3(at.x, at.y, FloorHeight(at.x, at.y))),
                      Find(floorTextures, "Kelp01.dds"), Rgba{1, 1, 1, 1});
    for (const Vec3& at : {Vec3(40, -5, 0), Vec3(-55, 15, 0)})
        renderer.Draw(BuildCoral(random), Matrix4::Translation(Vec3(at.x, at.y, FloorHeight(at.x, at.y))),
                      Find(floorTextures, "Coral01.dds"), Rgba{1, 1, 1, 1});

    // The mesh is built once and drawn three times, each with its own placement and skin.
    const CMeshBuilder velunar = BuildVelunarMesh();
    renderer.Draw(velunar, Place(Vec3(-5, -25, -138), 0.9f, 3.2f), Find(unitTextures, "VelunarSkin01.dds"),
                  Rgba{1, 1, 1, 1});
    renderer.Draw(velunar, Place(Vec3(60, 70, -118), 1.4f, 2.6f), Find(unitTextures, "VelunarSkin02.dds"),
                  Rgba{1, 1, 1, 1});
    renderer.Draw(velunar, Place(Vec3(-90, 110, -150), 0.3f, 2.8f), Find(unitTextures, "VelunarSkin03.dds"),
                  Rgba{1, 1, 1, 1});
    for (int i = 0; i < 7; ++i)
    {
        // The first four fish are kind 5 and the last three kind 0, each with its matching skin.
        // Example: i = 5 gives kind 0 at (-15, 2, -163), scale 4.
        const int kind = i < 4 ? 5 : 0;
        const CMeshBuilder fish = BuildFishMesh(kind, i * 4);
        renderer.Draw(fish, Place(Vec3(-50 + i * 7.0f, -10 + (i % 3) * 6.0f, -168 + (i % 2) * 5.0f), -1.2f, 4),
                      Find(unitTextures, kind == 5 ? "FishSkin06.dds" : "FishSkin01.dds"), Rgba{1, 1, 1, 1});
    }
    // Added after all meshes, the shafts brighten objects as well as the water, and no fog is
    // applied to them.
    renderer.AddGlow(SunShafts);
    return renderer.Result();
}

CImage RenderVelunar(int width, int height, const CImage& skin, bool threeQuarter)
{
    CSoftwareRenderer renderer(width, height);
    renderer.FillBackground([](float, float v) { return Water(0.2f + v * 0.5f); });
    const Vec3 eye = threeQuarter ? Vec3(-6.5f, -8.5f, 3.5f) : Vec3(-16, 0, 1);
    // The three-quarter view puts the eye closer, above and to the side, aimed slightly ahead of
    // the origin; the side view looks along +x from 16 units away.
    renderer.SetCamera(eye, Vec3(0, threeQuarter ? -0.5f : 0.0f, 0), threeQuarter ? 0.75f : 0.72f);
    renderer.SetLight(Vec3(-0.4f, -0.3f, 1), Rgba{0.35f, 0.42f, 0.45f, 1});
    renderer.Draw(BuildVelunarMesh(), Matrix4(), skin, Rgba{1, 1, 1, 1});
    return renderer.Result();
}

CImage RenderFish(int width, int height, int kind, const CImage& skin)
{
    CSoftwareRenderer renderer(width, height);
    renderer.FillBackground([](float, float v) { return Water(0.2f + v * 0.5f); });
    const float length = FishLength(kind);
    // The eye distance scales with FishLength so every kind fills the frame alike; e.g. length 10
    // puts the eye at (15, 3.5, 2.5).
    renderer.SetCamera(Vec3(length * 1.5f, length * 0.35f, length * 0.25f), Vec3(0, 0, 0), 0.75f);
    renderer.SetLight(Vec3(0.5f, 0.3f, 1), Rgba{0.35f, 0.42f, 0.45f, 1});
    renderer.Draw(BuildFishMesh(kind, 7), Matrix4(), skin, Rgba{1, 1, 1, 1});
    return renderer.Result();
}
