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
