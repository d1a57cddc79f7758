/*
 * Serves reads from a caller-owned byte block. Reads stop at the end and report a short read;
 * GetData hands out pointers into the block without moving the position.
 */
#include "MemoryFile.h"

#include <algorithm>
#include <cstring>

namespace Storage
{
CMemoryFile::CMemoryFile(const void* pData, uint32_t size) : m_pData(static_cast<const unsigned char*>(pData)), m_Size(size)
{
}

bool CMemoryFile::Read(void* buffer, uint32_t count)
{
    // With size 10, position 8 and count 4, two bytes are copied, the position becomes 10 and the
    // read returns false. A Seek past the end makes Remaining 0.
    const uint32_t copied = std::min(count, Remaining());
    if (copied > 0)
        memcpy(buffer, m_pData + m_Position, copied);
    m_Position += copied;
    return copied == count;
}

const void* CMemoryFile::GetData(uint32_t count)
{
    if (count > Remaining())
        return nullptr;
    // No copy: the pointer stays valid as long as the caller's bytes do.
    return m_pData + m_Position;
}
}
