#pragma once
// A storage file whose content is one block repeated, made as it is read:
// a small file in memory (the block once) or a huge one that never exists
// whole. It may claim a larger size than it holds, as a file that ends early.

#include "Storage/IStorageFile.h"

#include <algorithm>
#include <string>

class CRepeatingFile : public Storage::IStorageFile
{
public:
    explicit CRepeatingFile(std::string block, uint32_t repeat = 1, uint32_t missing = 0)
        : m_Block(std::move(block)), m_nSize(static_cast<uint32_t>(m_Block.size()) * repeat), m_nMissing(missing)
    {
    }

    uint32_t GetSize() override { return m_nSize + m_nMissing; }
    bool Read(void* buffer, uint32_t count) override
    {
        uint32_t available = std::min(count, m_nSize - std::min(m_nPosition, m_nSize));
        char* out = static_cast<char*>(buffer);
        for (uint32_t done = 0; done < available;)
        {
            uint32_t offset = (m_nPosition + done) % m_Block.size();
            uint32_t n = std::min<uint32_t>(available - done, static_cast<uint32_t>(m_Block.size()) - offset);
            std::copy_n(m_Block.data() + offset, n, out + done);
            done += n;
        }
        m_nPosition += available;
        return available == count;
    }
    uint32_t Tell() override { return m_nPosition; }
    void Seek(uint32_t position) override { m_nPosition = position; }
    const void* GetData(uint32_t count) override
    {
        m_Data.assign(count, '\0');
        uint32_t position = m_nPosition;
        bool bWhole = Read(&m_Data[0], count);
        m_nPosition = position;
        return bWhole ? m_Data.data() : nullptr;
    }
    void ReleaseData() override { m_Data.clear(); }

private:
    std::string m_Block;
    uint32_t m_nSize;
    uint32_t m_nMissing;
    uint32_t m_nPosition = 0;
    std::string m_Data;
};
