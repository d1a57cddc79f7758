/*
 * Basic float RGBA image operations: linear colour mixing, bilinear sampling with wrap or clamp,
 * 2x2 box reduction, alpha-over blitting and resampling. Resized samples without prefiltering, so
 * callers that shrink a lot first halve with HalfSize, as the contact sheet does.
 */
#include "Image.h"

#include <algorithm>
#include <cmath>

Rgba Mix(const Rgba& a, const Rgba& b, float t)
{
    // t is not clamped, so values outside 0..1 extrapolate.
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

CImage::CImage(int width, int height, const Rgba& fill)
    : m_Width(width), m_Height(height), m_Pixels(static_cast<size_t>(width) * height, fill)
{
}

Rgba CImage::Sample(float u, float v, bool wrap) const
{
    // Pixel centres lie at (i + 0.5) / size. With width 4, u = 0.5 gives fx = 1.5, x0 = 1 and tx =
    // 0.5, an even mix of pixels 1 and 2.
    const float fx = u * m_Width - 0.5f;
    const float fy = v * m_Height - 0.5f;
    const int x0 = static_cast<int>(std::floor(fx));
    const int y0 = static_cast<int>(std::floor(fy));
    const float tx = fx - x0;
    const float ty = fy - y0;
    auto fetch = [&](int x, int y) -> const Rgba& {
        if (wrap)
        {
            // The double modulo also maps negative indices: x = -1 with width 4 becomes 3.
            x = ((x % m_Width) + m_Width) % m_Width;
            y = ((y % m_Height) + m_Height) % m_Height;
        }
        else
        {
            x = std::clamp(x, 0, m_Width - 1);
            y = std::clamp(y, 0, m_Height - 1);
        }
        return At(x, y);
    };
    const Rgba top = Mix(fetch(x0, y0), fetch(x0 + 1, y0), tx);
    const Rgba bottom = Mix(fetch(x0, y0 + 1), fetch(x0 + 1, y0 + 1), tx);
    return Mix(top, bottom, ty);
}

CImage CImage::HalfSize() const
{
    const int w = std::max(1, m_Width / 2);
    const int h = std::max(1, m_Height / 2);
    CImage half(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            Rgba sum{0, 0, 0, 0};
            int count = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                {
                    // Odd sizes drop the last row or column; width 5 gives 2 columns from pixels 0
                    // to 3. When a side is 1, the clamp reads the same pixel twice, so count is
                    // always 4.
                    const int sx = std::min(x * 2 + dx, m_Width - 1);
                    const int sy = std::min(y * 2 + dy, m_Height - 1);
                    const Rgba& p = At(sx, sy);
                    sum.r += p.r;
                    sum.g += p.g;
                    sum.b += p.b;
                    sum.a += p.a;
                    ++count;
                }
            half.At(x, y) = {sum.r / count, sum.g / count, sum.b / count, sum.a / count};
        }
    return half;
}

void CImage::Blit(const CImage& source, int x, int y)
{
    for (int sy = 0; sy < source.Height(); ++sy)
        for (int sx = 0; sx < source.Width(); ++sx)
        {
            const int dx = x + sx;
            const int dy = y + sy;
            if (dx < 0 || dy < 0 || dx >= m_Width || dy >= m_Height)
                continue;
            const Rgba& s = source.At(sx, sy);
            Rgba& d = At(dx, dy);
            // Source alpha sets the blend, and the destination alpha moves towards 1 by the same
            // share.
            d = Mix(d, Rgba{s.r, s.g, s.b, 1}, s.a);
        }
}

CImage CImage::Resized(int width, int height) const
{
    CImage out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.At(x, y) = Sample((x + 0.5f) / width, (y + 0.5f) / height, false);
    return out;
}
