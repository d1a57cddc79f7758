/*
 * Rasterises textured meshes on the CPU into a colour image and a depth buffer, both kSupersample
 * times the requested size. The setters store the camera, light and fog that each Draw reads.
 * FillBackground writes colour without touching depth, so it must come before any Draw, while
 * AddGlow adds light over whatever is already there. Draw projects the vertices, fills triangles
 * behind a depth test and shades them, and Result halves the image back to the requested size.
 */
#include "SoftwareRenderer.h"

#include <algorithm>
#include <cmath>

namespace
{
const int kSupersample = 2;
// Vertices closer than this along the view axis count as behind the camera.
const float kNear = 0.05f;

struct Projected
{
    float x, y, invZ;
    Vec3 normal;
    float u, v;
    // Distance from the eye, interpolated per pixel for fog.
    float distance;
};
}

// Depth starts at 1e30, so any drawn pixel is nearer; the default camera sits 10 units along -y,
// looking at the origin.
CSoftwareRenderer::CSoftwareRenderer(int width, int height)
    : m_Width(width * kSupersample), m_Height(height * kSupersample), m_Colour(m_Width, m_Height),
      m_Depth(static_cast<size_t>(m_Width) * m_Height, 1e30f)
{
    SetCamera(Vec3(0, -10, 0), Vec3(0, 0, 0), 1.0f);
}

void CSoftwareRenderer::FillBackground(const std::function<Rgba(float u, float v)>& colour)
{
    // u and v are pixel centres in 0..1, with the top row near v = 0.
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
            m_Colour.At(x, y) = colour((x + 0.5f) / m_Width, (y + 0.5f) / m_Height);
}

void CSoftwareRenderer::SetCamera(const Vec3& eye, const Vec3& target, float fovY)
{
    m_Eye = eye;
    m_Forward = (target - eye).Normalized();
    // Right is forward crossed with +z and up completes the frame, so the view stays level; eye
    // and target must not be vertically aligned, or right has zero length.
    m_Right = m_Forward.Cross(Vec3(0, 0, 1)).Normalized();
    m_Up = m_Right.Cross(m_Forward);
    // Focal length in supersampled pixels; e.g. fovY of 90 degrees on a 600-pixel-high buffer
    // gives 300.
    m_Focal = 1.0f / std::tan(fovY * 0.5f) * m_Height * 0.5f;
}

void CSoftwareRenderer::SetLight(const Vec3& towardsLight, const Rgba& ambient)
{
    m_Light = towardsLight.Normalized();
    m_Ambient = ambient;
}

void CSoftwareRenderer::SetFog(const Rgba& colour, float density)
{
    m_FogColour = colour;
    m_FogDensity = density;
}

void CSoftwareRenderer::AddGlow(const std::function<Rgba(float u, float v)>& glow)
{
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
        {
            // Glow alpha only scales what is added, and the sums can exceed 1.
            const Rgba g = glow((x + 0.5f) / m_Width, (y + 0.5f) / m_Height);
            Rgba& c = m_Colour.At(x, y);
            c.r += g.r * g.a;
            c.g += g.g * g.a;
            c.b += g.b * g.a;
        }
}

void CSoftwareRenderer::Draw(const CMeshBuilder& mesh, const Matrix4& world, const CImage& texture, const Rgba& tint)
{
    std::vector<Projected> points;
    std::vector<bool> inFront;
    for (const MeshVertex& vertex : mesh.Vertices())
    {
        const Vec3 p = world.TransformPoint(vertex.position);
        const Vec3 d = p - m_Eye;
        const float z = d.Dot(m_Forward);
        // Vertices behind the near plane are still projected, with z clamped, so indices stay
        // aligned; triangles that use them are dropped below.
        inFront.push_back(z > kNear);
        const float invZ = 1.0f / std::max(z, kNear);
        points.push_back({m_Width * 0.5f + d.Dot(m_Right) * invZ * m_Focal,
                          m_Height * 0.5f - d.Dot(m_Up) * invZ * m_Focal, invZ,
                          world.TransformNormal(vertex.normal).Normalized(), vertex.u, vertex.v, d.Length()});
    }
    // Indices are 16-bit, so one mesh addresses at most 65536 vertices.
    const std::vector<uint16_t>& indices = mesh.Indices();
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        const int ia = indices[i], ib = indices[i + 1], ic = indices[i + 2];
        // No clipping is done: a triangle that crosses the near plane is skipped whole.
        if (!inFront[ia] || !inFront[ib] || !inFront[ic])
            continue;
        const Projected& a = points[ia];
        const Projected& b = points[ib];
        const Projected& c = points[ic];
        // Twice the signed area. Both windings are drawn because the weights are divided by it, so
        // there is no back-face culling. Near-zero areas are skipped.
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (std::fabs(area) < 1e-6f)
            continue;
        // The triangle's bounding box, clamped to the buffer.
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min(m_Width - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min(m_Height - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
            {
                const float px = x + 0.5f, py = y + 0.5f;
                // Barycentric weights from edge functions at the pixel centre; a pixel is covered
                // only when all three are non-negative.
                float wa = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
                float wb = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
                float wc = 1 - wa - wb;
                if (wa < 0 || wb < 0 || wc < 0)
                    continue;
                // 1/z varies linearly across the screen, so interpolating it and inverting gives
                // the true depth.
                const float invZ = wa * a.invZ + wb * b.invZ + wc * c.invZ;
                const float depth = 1.0f / invZ;
                float& stored = m_Depth[static_cast<size_t>(y) * m_Width + x];
                // The nearer surface wins; at equal depth the earlier draw stays.
                if (depth >= stored)
                    continue;
                stored = depth;
                // Perspective-correct weights.
                wa *= a.invZ * depth;
                wb *= b.invZ * depth;
                wc *= c.invZ * depth;
                const float u = wa * a.u + wb * b.u + wc * c.u;
                const float v = wa * a.v + wb * b.v + wc * c.v;
                Vec3 n = (a.normal * wa + b.normal * wb + c.normal * wc).Normalized();
                const Vec3 toEye = -m_Forward;
                // The normal is turned to face the camera, so both sides of thin surfaces are lit;
                // toEye is the view axis, not the ray through each pixel.
                if (n.Dot(toEye) < 0)
                    n = -n;
                const float light = std::max(0.0f, n.Dot(m_Light));
                // Rim light grows as the surface turns edge-on: n · toEye = 0 gives 0.25, and 0.5
                // gives about 0.03.
                const float rim = std::pow(1 - std::max(0.0f, n.Dot(toEye)), 3.0f) * 0.25f;
                const Rgba t = texture.Sample(u, v, true);
                const float distance = wa * a.distance + wb * b.distance + wc * c.distance;
                // Exponential fog by distance; e.g. 100 units at density 0.004 mixes in about 33%
                // fog colour.
                const float fog = 1 - std::exp(-distance * m_FogDensity);
                Rgba shaded{t.r * tint.r * (m_Ambient.r + light) + rim, t.g * tint.g * (m_Ambient.g + light) + rim,
                            t.b * tint.b * (m_Ambient.b + light) + rim, 1};
                m_Colour.At(x, y) = Mix(shaded, m_FogColour, fog);
            }
    }
}

CImage CSoftwareRenderer::Result() const
{
    CImage out = m_Colour;
    // One halving per doubling: kSupersample 2 halves once, and 4 would halve twice.
    for (int i = 1; i < kSupersample; i *= 2)
        out = out.HalfSize();
    return out;
}
