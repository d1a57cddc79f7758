/*
 * Pairs a loaded resource's handle with the in-place memory file and frees that handle when the
 * file is destroyed.
 */
#include "ResourceFile.h"

namespace Storage
{
CResourceFile::CResourceFile(HGLOBAL hResource, const void* pData, uint32_t size)
    : CMemoryFile(pData, size), m_hResource(hResource)
{
}

CResourceFile::~CResourceFile()
{
    FreeResource(m_hResource);
}
}
