#pragma once
// Drops the largest mip levels of a DXT-compressed DDS file in memory, so
// that a texture asked for at a reduced size is neither decoded nor filtered
// at its full size.

#include <cstdint>
#include <vector>

// The file with up to `levels` top levels removed (header updated), or an
// empty vector when the data is to be used unchanged: not a DXT DDS file, a
// header that does not fit the data, nothing to drop, or a result that would
// be no more than the 128-byte header.
std::vector<uint8_t> DropDdsTopLevels(const void* pData, uint32_t size, int levels);
