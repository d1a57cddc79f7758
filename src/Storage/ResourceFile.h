#pragma once
// One resource in the loaded program image, read in place: nothing is
// copied.

#include "MemoryFile.h"

#include <windows.h>

namespace Storage
{
class CResourceFile : public CMemoryFile
{
public:
    CResourceFile(HGLOBAL hResource, const void* pData, uint32_t size);
    ~CResourceFile() override;
    CResourceFile(const CResourceFile&) = delete;
    CResourceFile& operator=(const CResourceFile&) = delete;

private:
    HGLOBAL m_hResource;
};
}
