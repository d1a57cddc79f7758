/*
 * Checks SurfaceFile::Read, which turns a byte buffer holding a head and a run of node records
 * into a RegularNet. Each test builds its bytes with SurfaceBytes from a SurfaceHead and a record
 * list, reads them through the local Read helper, and inspects the net and the lines caught by
 * LogCapture. A fault in the head refuses the whole file, leaving the net empty with one logged
 * message. Faulty records are only skipped with a warning, and the read still succeeds.
 */
#include "SurfaceFile.h"

#include "Scripting/RegularNet.h"
#include "TestSupport/LogCapture.h"

#include "NetMaps.h"
#include "SurfaceFileBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Three nodes of a 4 x 3 grid over (-4, -3) .. (4, 3); the stored x and y
// are deliberately wrong.
const std::vector<SurfaceRecord> kRecords = {{0, 0, 99, 99, 1.5f}, {3, 0, 99, 99, -2}, {1, 4, 0, 0, 0.25f}};

// Passes the string's bytes and length with SurfaceSignature(). The expected counts default to
// zero, which the last test shows accept a grid of any size.
bool Read(const std::string& bytes, RegularNet& net, int expectedCellsX = 0, int expectedCellsY = 0)
{
    return SurfaceFile::Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), SurfaceSignature(),
                             expectedCellsX, expectedCellsY, &net);
}
}

TEST(SurfaceFile, NodesTakeTheirPlaceFromTheGridAndTheirHeightFromTheRecord)
{
    SurfaceHead head;
    // Informative only: the grid divides width and height by the counts.
    head.cellSizeX = 5;
    head.cellSizeY = 7;
    RegularNet net;
    ASSERT_TRUE(Read(SurfaceBytes(head, kRecords), net));
    // Cell sizes come from the grid's extent divided by the counts, 8 / 4 and 6 / 3, not from the
    // 5 and 7 stored in the head.
    EXPECT_EQ(net.GetCellSizeX(), 2.0f);
    EXPECT_EQ(net.GetCellSizeY(), 2.0f);
    EXPECT_EQ(net.GetCellsX(), 4);
    EXPECT_EQ(net.GetCellsY(), 3);
    EXPECT_EQ(net.GetNodeCount(), 3u);
    ASSERT_NE(net.GetNode(3, 0), nullptr);
    EXPECT_EQ(net.GetNode(0, 0)->m_Position, D3DXVECTOR3(-4, -3, 1.5f));
    // Records give row then column. {3, 0} lands at x = -4 + 0 * 2 = -4, y = -3 + 3 * 2 = 3, and
    // {1, 4} lands at x = -4 + 4 * 2 = 4, y = -3 + 1 * 2 = -1. The stored 99s play no part.
    EXPECT_EQ(net.GetNode(3, 0)->m_Position, D3DXVECTOR3(-4, 3, -2));
    EXPECT_EQ(net.GetNode(1, 4)->m_Position, D3DXVECTOR3(4, -1, 0.25f));
    EXPECT_EQ(net.GetMinHeight(), -2.0f);
    EXPECT_EQ(net.GetMaxHeight(), 1.5f);
    // The node list is built and the use counters zeroed.
    EXPECT_EQ(net.GetNodes()[0]->m_fUseCounter, 0.0f);

    // Links are built: a full 2 x 2 grid links every node to the others.
    SurfaceHead square;
    square.cellsX = square.cellsY = 1;
    ASSERT_TRUE(Read(SurfaceBytes(square, {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {1, 1, 0, 0, 0}}), net));
    // One cell each way gives 2 x 2 points, so each of the four nodes links to the other three,
    // the diagonal one included.
    EXPECT_EQ(net.GetNode(0, 0)->GetLinkCount(), 3);

    // Fewer than one cell along an axis: an empty grid, still a good file.
    SurfaceHead flat;
    flat.cellsY = 0;
    ASSERT_TRUE(Read(SurfaceBytes(flat, {}), net));
    EXPECT_EQ(net.GetNodeCount(), 0u);
    EXPECT_EQ(net.GetCellsY(), 0);
}

TEST(SurfaceFile, EveryCheckOfTheHeadRefusesWithItsMessage)
{
    // The default head has 4 x 3 cells, so the cases asking for 20 columns or 4 rows refuse this
    // file as another object.
    const std::string good = SurfaceBytes(SurfaceHead(), kRecords);
    const struct
    {
        const char* name;
        std::function<std::string()> bytes;
        int expectedCellsX, expectedCellsY;
        const char* message;
    } cases[] = {
        {"empty", [] { return std::string(); }, 0, 0, SurfaceFile::kShortHead},
        {"short head", [&] { return good.substr(0, SurfaceFile::kHeadSize - 1); }, 0, 0, SurfaceFile::kShortHead},
        {"format and version wrong",
         [] {
             SurfaceHead head;
             // With both format and version wrong, only kBadFormat is logged, so the format is
             // checked before the version.
             head.format = 1;
             head.version = 2;
             return SurfaceBytes(head, kRecords);
         },
         0, 0, SurfaceFile::kBadFormat},
        {"version",
         [] {
             SurfaceHead head;
             head.version = 2;
             return SurfaceBytes(head, kRecords);
         },
         0, 0, SurfaceFile::kBadVersion},
        {"signature",
         [] {
             SurfaceHead head;
             // Changing one bit of c is enough for the head to count as another object.
             head.c ^= 1;
             return SurfaceBytes(head, kRecords);
         },
         0, 0, SurfaceFile::kOtherObject},
        {"other cells x", [&] { return good; }, 20, 0, SurfaceFile::kOtherObject},
        {"other cells y", [&] { return good; }, 0, 4, SurfaceFile::kOtherObject},
        {"grid too wide",
         [] {
             SurfaceHead head;
             head.cellsX = RegularNet::kMaxCells + 1;
             return SurfaceBytes(head, {});
         },
         0, 0, SurfaceFile::kBadGrid},
        {"grid past the int range",
         [] {
             SurfaceHead head;
             head.cellsY = INT_MAX;
             return SurfaceBytes(head, {});
         },
         0, 0, SurfaceFile::kBadGrid},
    };
    for (const auto& c : cases)
    {
        // A net already filled is left empty.
        RegularNet net;
        // Filling the net first shows that a refused read clears what was there rather than
        // leaving it untouched.
        DrawNet(net, {"##", "##"});
        LogCapture log;
        EXPECT_FALSE(Read(c.bytes(), net, c.expectedCellsX, c.expectedCellsY)) << c.name;
        // Its own message and nothing else.
        const std::string message = c.message;
        // Each message constant ends with one character more than its logged line, and substr
        // drops it.
        EXPECT_EQ(log.Lines(), std::vector<std::string>{message.substr(0, message.size() - 1)}) << c.name;
        EXPECT_EQ(net.GetNode(0, 0), nullptr) << c.name;
        EXPECT_EQ(net.GetNodeCount(), 0u) << c.name;
        EXPECT_EQ(net.GetCellsX(), 0) << c.name;
    }
}

// Every complete record inside the grid makes its node, a later record for
// the same place replacing the earlier; the rest is logged and skipped.
TEST(SurfaceFile, EveryCompleteRecordInsideTheGridIsRead)
{
    const std::string good = SurfaceBytes(SurfaceHead(), kRecords);
    SurfaceHead square;
    // Five records on this 2 x 2 point grid, the fifth repeating place 0,0, are all read without a
    // log line.
    square.cellsX = square.cellsY = 1;
    SurfaceHead noCells;
    noCells.cellsX = 0;
    // Seven spare bytes after the three records are too few for another record and only warn.
    // Dropping the last byte leaves {1, 4} incomplete, so only two nodes are read.
    const std::string partial = std::string(SurfaceFile::kPartialRecord);
    // On the default 4 x 3 grid, rows run 0 to 3 and columns 0 to 4, one point more than cells.
    // Rows -1 and 4, columns 5 and INT_MIN, and any record on a grid of no cells all fall outside.
    const std::string outside = "Warning while loading surface, 2 node records outside the grid are skipped. ";
    const struct
    {
        const char* name;
        std::string bytes;
        std::vector<std::string> places;
        std::string logLine;
    } cases[] = {
        {"part of a record", good + std::string(7, '\0'), {"0,0", "1,4", "3,0"}, partial.substr(0, partial.size() - 1)},
        {"record cut short", good.substr(0, good.size() - 1), {"0,0", "3,0"}, partial.substr(0, partial.size() - 1)},
        {"more records than grid points",
         SurfaceBytes(square, {{0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 7}}),
         {"0,0", "0,1", "1,0", "1,1"},
         ""},
        {"records on a grid of no cells", SurfaceBytes(noCells, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}), {}, outside},
        {"rows and columns outside the grid",
         SurfaceBytes(SurfaceHead(), {{-1, 0, 0, 0, 0}, {0, 0, 0, 0, 1.5f}, {4, 0, 0, 0, 0}}),
         {"0,0"},
         outside},
        {"columns outside the grid",
         SurfaceBytes(SurfaceHead(), {{0, 5, 0, 0, 0}, {0, INT_MIN, 0, 0, 0}, {3, 4, 0, 0, 2}}),
         {"3,4"},
         outside},
    };
    for (const auto& c : cases)
    {
        RegularNet net;
        LogCapture log;
        EXPECT_TRUE(Read(c.bytes, net)) << c.name;
        std::vector<std::string> places;
        for (const NetNode* pNode : net.GetNodes())
            places.push_back(Places(net, {const_cast<NetNode*>(pNode)}));
        std::sort(places.begin(), places.end());
        EXPECT_EQ(places, c.places) << c.name;
        EXPECT_EQ(log.Lines(), c.logLine.empty() ? std::vector<std::string>() : std::vector<std::string>{c.logLine})
            << c.name;
    }
    // The later record of a place wins.
    RegularNet net;
    ASSERT_TRUE(Read(SurfaceBytes(square, {{0, 0, 0, 0, 3}, {0, 0, 0, 0, 7}}), net));
    EXPECT_EQ(net.GetNode(0, 0)->m_Position.z, 7.0f);
    EXPECT_EQ(net.GetNodeCount(), 1u);
}

TEST(SurfaceFile, ExpectedCountsOfZeroAcceptAnyGrid)
{
    const std::string bytes = SurfaceBytes(SurfaceHead(), kRecords);
    const struct
    {
        int x, y;
    } accepted[] = {{0, 0}, {4, 0}, {0, 3}, {4, 3}};
    // Zero on an axis leaves that axis unchecked, so one count can be matched while the other is
    // ignored.
    for (const auto& counts : accepted)
    {
        RegularNet net;
        EXPECT_TRUE(Read(bytes, net, counts.x, counts.y)) << counts.x << "," << counts.y;
    }
}
