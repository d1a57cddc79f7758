/*
 * Checks that scene-file messages become D3DX values. Matrix messages fill row by row from at most
 * sixteen floats, and colour messages copy r, g, b and a unchanged.
 */
#include "SceneFormat/SceneMessages.h"

#include <gtest/gtest.h>

TEST(SceneMessages, MatricesTakeAtMostSixteenValuesRowByRow)
{
    struct Case
    {
        int count;
        float expectedLast; // entry 15 afterwards
    };
    // Fewer values leave the rest as it was; more are ignored.
    const Case cases[] = {{16, 15.0f}, {4, -1.0f}, {40, 15.0f}};
    for (const Case& c : cases)
    {
        ScenePack::Matrix message;
        for (int i = 0; i < c.count; ++i)
            message.add_values(static_cast<float>(i));
        D3DXMATRIX m;
        for (int i = 0; i < 16; ++i)
            m[i] = -1.0f;
        MatrixFromMessage(m, message);
        EXPECT_EQ(m._11, 0.0f);
        EXPECT_EQ(m._14, 3.0f);
        EXPECT_EQ(m._44, c.expectedLast) << c.count;
    }
}

TEST(SceneMessages, ColoursCopyAllFourChannels)
{
    ScenePack::Color message;
    message.set_r(0.25f);
    message.set_g(0.5f);
    message.set_b(0.75f);
    message.set_a(1.0f);
    const D3DXCOLOR color = ColorFromMessage(message);
    EXPECT_EQ(color, D3DXCOLOR(0.25f, 0.5f, 0.75f, 1.0f));
}
