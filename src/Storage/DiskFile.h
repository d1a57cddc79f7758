#pragma once
// A file on disk, read with the C run time.

#include "Storage/IStorageFile.h"

#include <cstdio>
#include <memory>

namespace Storage
{
class CDiskFile : public IStorageFile
{
public:
    // Takes over the stream, opened for binary reading.
    explicit CDiskFile(FILE* pFile);
    ~CDiskFile() override;
    CDiskFile(const CDiskFile&) = delete;
    CDiskFile& operator=(const CDiskFile&) = delete;

    uint32_t GetSize() override;
    bool Read(void* buffer, uint32_t count) override;
    uint32_t Tell() override;
    void Seek(uint32_t position) override;
    // Reads into a block of its own; the position stays where it was.
    const void* GetData(uint32_t count) override;
    void ReleaseData() override;

private:
    FILE* m_pFile;
    std::unique_ptr<unsigned char[]> m_pData;
};
}
