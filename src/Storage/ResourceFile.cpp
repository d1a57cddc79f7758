#include "Storage/ResourceFile.h"

#include <algorithm>
#include <cstring>

namespace Storage
{
CResourceFile::CResourceFile(HGLOBAL hResource, const void* pData, uint32_t size)
    : m_pData(static_cast<const unsigned char*>(pData)), m_Size(size), m_hResource(hResource)
{
}

CResourceFile::~CResourceFile()
{
    FreeResource(m_hResource);
}

bool CResourceFile::Read(void* buffer, uint32_t count)
{
    // Never past the resource's end: the image holds other data there.
    const uint32_t copied = std::min(count, Remaining());
    if (copied > 0)
        memcpy(buffer, m_pData + m_Position, copied);
    m_Position += copied;
    return copied == count;
}

const void* CResourceFile::GetData(uint32_t count)
{
    if (count > Remaining())
        return nullptr;
    return m_pData + m_Position;
}
}
