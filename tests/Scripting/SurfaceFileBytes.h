#pragma once
// Surface files built byte by byte for the tests: a head and node records
// as the file lays them out.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct SurfaceHead
{
    int32_t format = 0;
    int32_t version = 1;
    uint32_t a = 0xAAAAAAAAu, b = 0xBBBBBBBBu, c = 0xCCCCCCCCu;
    float width = 8.0f, height = 6.0f;
    float cellSizeX = 2.0f, cellSizeY = 2.0f;
    float originX = -4.0f, originY = -3.0f;
    int32_t cellsX = 4, cellsY = 3;
};

struct SurfaceRecord
{
    int32_t row, column;
    float x, y, z;
};

template <typename T>
void AppendBytes(std::string& bytes, T value)
{
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.append(raw, sizeof(T));
}

inline std::string SurfaceBytes(const SurfaceHead& head, const std::vector<SurfaceRecord>& records)
{
    std::string bytes;
    AppendBytes(bytes, head.format);
    AppendBytes(bytes, head.version);
    AppendBytes(bytes, head.a);
    AppendBytes(bytes, head.b);
    AppendBytes(bytes, head.c);
    for (float value : {head.width, head.height, head.cellSizeX, head.cellSizeY, head.originX, head.originY})
        AppendBytes(bytes, value);
    AppendBytes(bytes, head.cellsX);
    AppendBytes(bytes, head.cellsY);
    for (const SurfaceRecord& record : records)
    {
        AppendBytes(bytes, record.row);
        AppendBytes(bytes, record.column);
        AppendBytes(bytes, record.x);
        AppendBytes(bytes, record.y);
        AppendBytes(bytes, record.z);
    }
    return bytes;
}

// The surface file of a net drawn as text (NetMaps.h: one string per row,
// row 0 first, '#' a node, '.' a hole); the grid starts at the origin,
// every node at the given height.
inline std::string MapSurfaceBytes(const std::vector<std::string>& rows, float fCellSize = 1.0f, float fHeight = 0.0f)
{
    SurfaceHead head;
    head.cellsX = static_cast<int32_t>(rows[0].size()) - 1;
    head.cellsY = static_cast<int32_t>(rows.size()) - 1;
    head.width = head.cellsX * fCellSize;
    head.height = head.cellsY * fCellSize;
    head.cellSizeX = head.cellSizeY = fCellSize;
    head.originX = head.originY = 0.0f;
    std::vector<SurfaceRecord> records;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
    {
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c)
        {
            if (rows[r][c] == '#')
                records.push_back({r, c, 0.0f, 0.0f, fHeight});
        }
    }
    return SurfaceBytes(head, records);
}
