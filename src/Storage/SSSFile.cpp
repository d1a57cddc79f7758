#include "SSSFile.h"

namespace Storage
{
// The base takes the pointer before the member takes the block over.
CSSSFile::CSSSFile(std::unique_ptr<unsigned char[]> pData, uint32_t size) : CMemoryFile(pData.get(), size), m_pData(std::move(pData))
{
}
}
