#include "StorageFileInputStream.h"

#include <algorithm>

StorageFileInputStream::StorageFileInputStream(Storage::IStorageFile* pFile)
    : m_pFile(pFile), m_nRemaining(pFile->GetSize())
{
    // A chunk never exceeds what the file holds.
    m_Buffer.resize(std::min(BUFFER_SIZE, m_nRemaining));
}

bool StorageFileInputStream::Next(const void** data, int* size)
{
    if (m_nRemaining == 0)
        return false;
    uint32_t count = std::min(BUFFER_SIZE, m_nRemaining);
    uint32_t start = m_pFile->Tell();
    if (!m_pFile->Read(m_Buffer.data(), count))
    {
        // The file ended before its size said: hand out only what arrived,
        // never stale bytes of an earlier chunk, and nothing after it.
        count = m_pFile->Tell() - start;
        m_nRemaining = count;
    }
    if (count == 0)
        return false;
    *data = m_Buffer.data();
    *size = static_cast<int>(count);
    m_nByteCount += count;
    m_nRemaining -= count;
    return true;
}

void StorageFileInputStream::BackUp(int count)
{
    m_pFile->Seek(m_pFile->Tell() - count);
    m_nByteCount -= count;
    m_nRemaining += count;
}

bool StorageFileInputStream::Skip(int count)
{
    if (count < 0 || static_cast<uint32_t>(count) >= m_nRemaining)
        return false;
    m_pFile->Seek(m_pFile->Tell() + count);
    m_nByteCount += count;
    m_nRemaining -= count;
    return true;
}

int64_t StorageFileInputStream::ByteCount() const
{
    return m_nByteCount;
}
