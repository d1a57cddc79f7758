#include "MonitorCopy.h"

#include <gtest/gtest.h>

TEST(MonitorCopy, CropsTheSourceCentredToTheTargetAspect)
{
    struct Case
    {
        UINT sw, sh, dw, dh;
        RECT expected;
    };
    const Case cases[] = {
        // Same aspect: the whole source.
        {1920, 1080, 1280, 720, {0, 0, 1920, 1080}},
        // Wide source onto a 4:3 monitor: sides cut.
        {1920, 1080, 1024, 768, {240, 0, 1680, 1080}},
        // 4:3 source onto a wide monitor: top and bottom cut.
        {1024, 768, 1920, 1080, {0, 96, 1024, 672}},
        // Portrait target.
        {1600, 900, 900, 1600, {546, 0, 1052, 900}},
        // A target without size keeps the whole source.
        {800, 600, 0, 0, {0, 0, 800, 600}},
    };
    for (const Case& c : cases)
    {
        RECT rc = GetCenteredSourceRect(c.sw, c.sh, c.dw, c.dh);
        EXPECT_EQ(rc.left, c.expected.left) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
        EXPECT_EQ(rc.top, c.expected.top) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
        EXPECT_EQ(rc.right, c.expected.right) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
        EXPECT_EQ(rc.bottom, c.expected.bottom) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
    }
}
