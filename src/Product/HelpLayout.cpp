/*
 * Scales the help pictures' rectangles from 800 x 600 to the back buffer.
 */
#include "HelpLayout.h"

namespace
{
RECT SpriteRect(float sx, float sy, float c, float left, float top, float width, float bottom)
{
    RECT rect;
    rect.left = static_cast<LONG>(sx * left);
    rect.top = static_cast<LONG>(sy * top);
    // Right is left plus the scaled width over c; bottom is a position, not a height. At 1600 x
    // 900 with aspect 16/9, the Enter picture spans x 1168..1220 and y 690..757.
    rect.right = static_cast<LONG>(sx * width / c + static_cast<float>(rect.left));
    rect.bottom = static_cast<LONG>(sy * bottom);
    return rect;
}
} // namespace

THelpLayout HelpLayoutFor(UINT nWidth, UINT nHeight, float fAspectRatio)
{
    const float sx = static_cast<float>(nWidth) / 800.0f;
    const float sy = static_cast<float>(nHeight) / 600.0f;
    const float c = 0.75f * fAspectRatio;
    return {SpriteRect(sx, sy, c, 584.0f, 460.0f, 35.0f, 505.0f), SpriteRect(sx, sy, c, 592.0f, 533.0f, 26.0f, 578.0f)};
}

bool AreHelpTextsShown(UINT nWidth)
{
    return nWidth >= 800;
}
