#pragma once
// One picture of all content for a person to look at: every texture (cube
// maps unfolded as a cross), the sprites and pictures, and views of the
// velunar and of each fish. Pictures are laid out in rows.

#include "Image.h"

#include <vector>

class CContactSheet
{
public:
    explicit CContactSheet(int width);

    // Adds a picture scaled to fit a box of the given size.
    void Add(const CImage& image, int box);
    // Adds the six faces of a cube as a cross (+z up).
    void AddCube(const CImage faces[6], int faceSize);

    CImage Result() const;

private:
    struct Placed
    {
        CImage image;
        int x, y;
    };

    int m_Width;
    int m_X = 0, m_Y = 0, m_RowHeight = 0;
    std::vector<Placed> m_Placed;
};
