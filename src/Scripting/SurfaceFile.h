#pragma once
// The surface file of a walkable surface, little-endian without padding: a
// 52-byte head (format 0, version 1, the three signature words of the
// object the surface was made from, then width, height, cell size x and y,
// origin x and y as floats and cells x and y as int32) and one 20-byte
// record per node (row, column as int32; x, y, z as floats), written column
// by column, each column row by row, to the end of the file. The file holds
// no record count; the stored cell sizes and node x, y are informative, the
// grid recomputes them.
//
// Read checks the head before it allocates anything: a file shorter than
// the head, of another format or version, or claiming a grid larger than a
// net may hold is refused with a logged message and leaves the net empty. A
// file for another signature, or for other cell counts than expected, is
// refused with the warning the surface's callers know. Of the records, every
// complete one inside the grid makes its node; a trailing part of a record
// and records outside the grid are logged and skipped. Main thread only (it
// logs).

#include "Scripting/SurfaceSignature.h"

#include <cstddef>
#include <cstdint>
#include <string>

class RegularNet;

class SurfaceFile
{
public:
    static constexpr size_t kHeadSize = 52;
    static constexpr size_t kRecordSize = 20;

    static const char* const kShortHead;
    static const char* const kBadFormat;
    static const char* const kBadVersion;
    static const char* const kOtherObject;
    static const char* const kBadGrid;
    static const char* const kPartialRecord;
    // A format: the number of records skipped.
    static const char* const kRecordsOutsideGrid;

    // Fills the net (grid, nodes, links, node list with zero use counts)
    // from the file's bytes when they were written for the signature and,
    // for each expected count that is not 0, for that many cells.
    static bool Read(const uint8_t* pData, size_t size, const SurfaceSignature& signature, int expectedCellsX,
                     int expectedCellsY, RegularNet* pNet);
    // False when the file cannot be created or written.
    static bool Write(const std::string& path, const SurfaceSignature& signature, const RegularNet& net);
};
