/*
 * Lays pictures out left to right in rows of a fixed width, each scaled into a square box and
 * flattened over a checker board, then draws them into one image. Add only stores a fitted copy
 * and moves the cursor. Result sizes the sheet from the last row and paints the stored copies, so
 * every Add must come before Result.
 */
#include "ContactSheet.h"

#include <algorithm>

namespace
{
const int kGap = 8;

// Halves while more than twice too large, then resamples: keeps detail
// without shimmering.
CImage Fit(const CImage& image, int box)
{
    // The longer side fills the box: a 1024x512 picture in a box of 256 gets scale 0.25 and
    // becomes 256x128.
    const float scale = std::min(static_cast<float>(box) / image.Width(), static_cast<float>(box) / image.Height());
    const int w = std::max(1, static_cast<int>(image.Width() * scale));
    const int h = std::max(1, static_cast<int>(image.Height() * scale));
    CImage reduced = image;
    // For that example the loop halves to 512x256, then to 256x128, and stops because halving
    // again would go below the target.
    while (reduced.Width() >= w * 2 && reduced.Height() >= h * 2)
        reduced = reduced.HalfSize();
    CImage out = reduced.Resized(w, h);
    // Pictures with alpha are shown over a checker board.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            Rgba& p = out.At(x, y);
            const float checker = ((x / 8 + y / 8) % 2) ? 0.55f : 0.4f;
            // Mixing two opaque colours by the pixel's alpha makes every pixel of the result
            // opaque.
            p = Mix(Rgba{checker, checker, checker, 1}, Rgba{p.r, p.g, p.b, 1}, p.a);
        }
    return out;
}
}

// Placement starts one gap in from the top left corner.
CContactSheet::CContactSheet(int width) : m_Width(width), m_X(kGap), m_Y(kGap)
{
}

void CContactSheet::Add(const CImage& image, int box)
{
    CImage fitted = Fit(image, box);
    // A picture that would cross the right margin starts a new row, one gap below the tallest
    // picture of the current row.
    if (m_X + fitted.Width() + kGap > m_Width)
    {
        m_X = kGap;
        m_Y += m_RowHeight + kGap;
        m_RowHeight = 0;
    }
    m_Placed.push_back({fitted, m_X, m_Y});
    m_X += fitted.Width() + kGap;
    m_RowHeight = std::max(m_RowHeight, fitted.Height());
}

void CContactSheet::AddCube(const CImage faces[6], int faceSize)
{
    // Cross: up (+y, the world's up) on top, then -x, +z, +x, -z, and down.
    CImage cross(faceSize * 4, faceSize * 3, Rgba{0, 0, 0, 0});
    // Column and row in faces: face 2 goes on top, face 3 at the bottom, and faces 1, 4, 0, 5 run
    // across the middle from left to right. The empty cells stay transparent and show the checker
    // board after Fit.
    const int cells[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};
    for (int face = 0; face < 6; ++face)
        cross.Blit(faces[face].Resized(faceSize, faceSize), cells[face][0] * faceSize, cells[face][1] * faceSize);
    // The box equals the cross's width, so Fit computes scale 1 and keeps faceSize per face.
    Add(cross, faceSize * 4);
}

CImage CContactSheet::Result() const
{
    // The height covers the last row plus the bottom gap, and the dark fill shows between
    // pictures.
    CImage sheet(m_Width, m_Y + m_RowHeight + kGap, Rgba{0.12f, 0.13f, 0.15f, 1});
    for (const Placed& placed : m_Placed)
        sheet.Blit(placed.image, placed.x, placed.y);
    return sheet;
}
