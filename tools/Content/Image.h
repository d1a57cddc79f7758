#pragma once
// An RGBA picture of floats (0..1 per channel), the working form of every
// texture the generators paint before it is written in a file format.

#include <cstddef>
#include <vector>

struct Rgba
{
    float r = 0, g = 0, b = 0, a = 1;
};

Rgba Mix(const Rgba& a, const Rgba& b, float t);

class CImage
{
public:
    CImage() = default;
    CImage(int width, int height, const Rgba& fill = Rgba());

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    Rgba& At(int x, int y) { return m_Pixels[static_cast<size_t>(y) * m_Width + x]; }
    const Rgba& At(int x, int y) const { return m_Pixels[static_cast<size_t>(y) * m_Width + x]; }

    // Bilinear sample at u, v in 0..1, wrapping or clamping at the edges.
    Rgba Sample(float u, float v, bool wrap) const;

    // Half the size by averaging 2x2 blocks (at least 1 x 1): one mip level.
    CImage HalfSize() const;

    // Pixels copied into this picture at x, y; alpha blends over what is there.
    void Blit(const CImage& source, int x, int y);

    CImage Resized(int width, int height) const;

private:
    int m_Width = 0;
    int m_Height = 0;
    std::vector<Rgba> m_Pixels;
};
