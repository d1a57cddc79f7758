#pragma once
// A small depth-buffered rasteriser for pictures of the content made on the
// build machine: the loading picture, the settings preview and the contact
// sheet's views of the creatures. Perspective-correct texturing, one
// directional light, ambient and distance fog; renders at twice the size and
// averages down. Not a model of how the program draws.

#include "Image.h"
#include "Matrix4.h"
#include "MeshBuilder.h"

#include <functional>
#include <vector>

class CSoftwareRenderer
{
public:
    CSoftwareRenderer(int width, int height);

    void FillBackground(const std::function<Rgba(float u, float v)>& colour);
    void SetCamera(const Vec3& eye, const Vec3& target, float fovY);
    void SetLight(const Vec3& towardsLight, const Rgba& ambient);
    void SetFog(const Rgba& colour, float density);
    // Adds to what is drawn: colour = colour * alpha + what is there.
    void AddGlow(const std::function<Rgba(float u, float v)>& glow);
    void Draw(const CMeshBuilder& mesh, const Matrix4& world, const CImage& texture, const Rgba& tint);

    CImage Result() const;

private:
    int m_Width, m_Height;
    CImage m_Colour;
    std::vector<float> m_Depth;
    Vec3 m_Eye, m_Right, m_Up, m_Forward;
    float m_Focal = 1;
    Vec3 m_Light{0, 0, 1};
    Rgba m_Ambient{0.3f, 0.35f, 0.4f, 1};
    Rgba m_FogColour{0.1f, 0.3f, 0.4f, 1};
    float m_FogDensity = 0;
};
