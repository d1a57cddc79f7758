#pragma once
// A read-only view of one resource in the loaded program image: nothing is
// copied, GetData points straight into the image.

#include "Storage/IStorageFile.h"

#include <windows.h>

namespace Storage
{
class CResourceFile : public IStorageFile
{
public:
    CResourceFile(HGLOBAL hResource, const void* pData, uint32_t size);
    ~CResourceFile() override;
    CResourceFile(const CResourceFile&) = delete;
    CResourceFile& operator=(const CResourceFile&) = delete;

    uint32_t GetSize() override { return m_Size; }
    bool Read(void* buffer, uint32_t count) override;
    uint32_t Tell() override { return m_Position; }
    void Seek(uint32_t position) override { m_Position = position; }
    const void* GetData(uint32_t count) override;
    void ReleaseData() override {}

private:
    uint32_t Remaining() const { return m_Position < m_Size ? m_Size - m_Position : 0; }

    const unsigned char* m_pData;
    uint32_t m_Position = 0;
    uint32_t m_Size;
    HGLOBAL m_hResource;
};
}
