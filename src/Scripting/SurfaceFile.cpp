/*
 * Reads and writes surface files between a byte buffer or path and a RegularNet. Read refuses
 * through Refuse, which logs and empties the net, checking the head fields in file order. It then
 * sizes the grid from the cell counts, hands each complete record to AddNode, and builds links and
 * resets node use only after every node exists. Write assembles the whole file in memory in the
 * same layout and writes it with one call.
 */
#include "SurfaceFile.h"

#include "Scripting/RegularNet.h"
#include "Platform/Log.h"
#include "Platform/LogFile.h"

#include <cstring>
#include <fstream>
#include <vector>

const char* const SurfaceFile::kShortHead = "Error while loading surface, file is shorter than its header. \n";
const char* const SurfaceFile::kBadFormat = "Error while loading surface, bad surface format. \n";
const char* const SurfaceFile::kBadVersion = "Error while loading surface, bad surface file header version. \n";
const char* const SurfaceFile::kOtherObject =
    "Warning trying to load surface, while object (to generate surface from) is different from hashed. \n";
const char* const SurfaceFile::kBadGrid = "Error while loading surface, grid too large. \n";
const char* const SurfaceFile::kPartialRecord =
    "Warning while loading surface, the file ends inside a node record; the record is skipped. \n";
const char* const SurfaceFile::kRecordsOutsideGrid =
    "Warning while loading surface, %u node records outside the grid are skipped. \n";

namespace
{
constexpr int32_t kFormat = 0;
constexpr int32_t kVersion = 1;

template <typename T>
T ReadValue(const uint8_t* pData, size_t offset)
{
    // memcpy reads in host byte order at any alignment.
    T value;
    std::memcpy(&value, pData + offset, sizeof(T));
    return value;
}

template <typename T>
void AppendValue(std::vector<uint8_t>& bytes, T value)
{
    // Appends sizeof(T) host bytes, so the head stays 52 bytes only while each value written is 4
    // bytes wide.
    const uint8_t* pBytes = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), pBytes, pBytes + sizeof(T));
}

bool Refuse(const char* message, RegularNet* pNet)
{
    LogPrintf(&g_MainLog, "%s", message);
    pNet->Clear();
    return false;
}
}

bool SurfaceFile::Read(const uint8_t* pData, size_t size, const SurfaceSignature& signature, int expectedCellsX,
                       int expectedCellsY, RegularNet* pNet)
{
    // Emptied first, so the net never keeps an earlier surface whatever happens below.
    pNet->Clear();
    // The head's last field ends at byte 52, so this check covers every head read below.
    if (size < kHeadSize)
        return Refuse(kShortHead, pNet);
    if (ReadValue<int32_t>(pData, 0) != kFormat)
        return Refuse(kBadFormat, pNet);
    if (ReadValue<int32_t>(pData, 4) != kVersion)
        return Refuse(kBadVersion, pNet);
    const SurfaceSignature stored(ReadValue<uint32_t>(pData, 8), ReadValue<uint32_t>(pData, 12),
                                  ReadValue<uint32_t>(pData, 16));
    const float width = ReadValue<float>(pData, 20);
    const float height = ReadValue<float>(pData, 24);
    // Offsets 28 and 32, the stored cell sizes, are not read.
    const float originX = ReadValue<float>(pData, 36);
    const float originY = ReadValue<float>(pData, 40);
    const int32_t cellsX = ReadValue<int32_t>(pData, 44);
    const int32_t cellsY = ReadValue<int32_t>(pData, 48);
    if (stored != signature || (expectedCellsX != 0 && expectedCellsX != cellsX) ||
        (expectedCellsY != 0 && expectedCellsY != cellsY))
        return Refuse(kOtherObject, pNet);

    // The grid's size is held before it is allocated. Fewer than one cell
    // along an axis is an empty grid.
    if (cellsX > RegularNet::kMaxCells || cellsY > RegularNet::kMaxCells)
        return Refuse(kBadGrid, pNet);
    // Passes one more than the cell count per axis, as Write's inclusive loops also do: 4 by 3
    // cells give 5 by 4 nodes.
    pNet->SetupGrid(originX, originY, width, height, cellsX + 1, cellsY + 1);
    const size_t recordBytes = size - kHeadSize;
    // After a 52-byte head, 45 record bytes leave 5 over: two records are read and the remainder
    // is logged.
    if (recordBytes % kRecordSize != 0)
        LogPrintf(&g_MainLog, "%s", kPartialRecord);
    unsigned outside = 0;
    for (size_t offset = kHeadSize; offset + kRecordSize <= size; offset += kRecordSize)
    {
        const uint8_t* pRecord = pData + offset;
        // Row at 0, column at 4 and z at 16; x and y at 8 and 12 are not read.
        if (!pNet->AddNode(ReadValue<int32_t>(pRecord, 0), ReadValue<int32_t>(pRecord, 4),
                           ReadValue<float>(pRecord, 16)))
            ++outside;
    }
    if (outside > 0)
        LogPrintf(&g_MainLog, kRecordsOutsideGrid, outside);
    pNet->BuildLinks();
    pNet->ResetNodeUse();
    return true;
}

bool SurfaceFile::Write(const std::string& path, const SurfaceSignature& signature, const RegularNet& net)
{
    std::vector<uint8_t> bytes;
    AppendValue(bytes, kFormat);
    AppendValue(bytes, kVersion);
    AppendValue(bytes, signature.a);
    AppendValue(bytes, signature.b);
    AppendValue(bytes, signature.c);
    AppendValue(bytes, net.GetWidth());
    AppendValue(bytes, net.GetHeight());
    AppendValue(bytes, net.GetCellSizeX());
    AppendValue(bytes, net.GetCellSizeY());
    AppendValue(bytes, net.GetOriginX());
    AppendValue(bytes, net.GetOriginY());
    AppendValue(bytes, static_cast<int32_t>(net.GetCellsX()));
    AppendValue(bytes, static_cast<int32_t>(net.GetCellsY()));
    // Inclusive bounds cover the cells + 1 nodes per axis; absent nodes write no record.
    for (int column = 0; column <= net.GetCellsX(); ++column)
    {
        for (int row = 0; row <= net.GetCellsY(); ++row)
        {
            const NetNode* pNode = net.GetNode(row, column);
            if (!pNode)
                continue;
            AppendValue(bytes, static_cast<int32_t>(row));
            AppendValue(bytes, static_cast<int32_t>(column));
            AppendValue(bytes, pNode->m_Position.x);
            AppendValue(bytes, pNode->m_Position.y);
            AppendValue(bytes, pNode->m_Position.z);
        }
    }
    // Truncated, so a shorter surface leaves behind no old records that Read would take as nodes.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream's state after the write reports a failed write.
    return static_cast<bool>(file);
}
