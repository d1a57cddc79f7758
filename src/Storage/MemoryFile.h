#pragma once
// A file over bytes already in memory: reads copy out of them and GetData
// points straight at them. Nothing is read past the end.

#include "Storage/IStorageFile.h"

namespace Storage
{
class CMemoryFile : public IStorageFile
{
public:
    // The bytes must outlive the file.
    CMemoryFile(const void* pData, uint32_t size);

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
};
}
