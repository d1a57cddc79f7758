#pragma once
// An open file of a storage, with a read position. Sizes and positions are
// 32-bit: no file may exceed 2 GiB - 1 bytes.

#include <cstdint>

namespace Storage
{
class IStorageFile
{
public:
    virtual uint32_t GetSize() = 0;
    // Copies count bytes from the position and advances past what was
    // copied; false when fewer than count bytes were there.
    virtual bool Read(void* buffer, uint32_t count) = 0;
    virtual uint32_t Tell() = 0;
    // Always from the start of the file.
    virtual void Seek(uint32_t position) = 0;
    // count bytes from the position, which does not move; null when the file
    // holds fewer. The memory belongs to the file and stays valid until the
    // next GetData, ReleaseData or the file's end.
    virtual const void* GetData(uint32_t count) = 0;
    virtual void ReleaseData() = 0;
    virtual ~IStorageFile() = default;
};
}
