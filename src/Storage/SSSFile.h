#pragma once
// One entry of an indexed scene file, read whole into memory.

#include "MemoryFile.h"

#include <memory>

namespace Storage
{
class CSSSFile : public CMemoryFile
{
public:
    CSSSFile(std::unique_ptr<unsigned char[]> pData, uint32_t size);

private:
    std::unique_ptr<unsigned char[]> m_pData;
};
}
