/*
 * Wraps an owned C stream as an IStorageFile. Reads advance the stream position. GetData reads a
 * copy into its own block and restores the position afterwards. The block lives until the next
 * GetData, ReleaseData or destruction.
 */
#include "DiskFile.h"

namespace Storage
{
CDiskFile::CDiskFile(FILE* pFile) : m_pFile(pFile)
{
}

CDiskFile::~CDiskFile()
{
    // The stream is owned, so it is closed with the file.
    fclose(m_pFile);
}

uint32_t CDiskFile::GetSize()
{
    // The end is found by seeking there, and the saved position is restored so that GetSize does
    // not move the reader.
    const long position = ftell(m_pFile);
    fseek(m_pFile, 0, SEEK_END);
    const long size = ftell(m_pFile);
    fseek(m_pFile, position, SEEK_SET);
    // ftell reports failure as -1, which becomes a size of 0.
    return size < 0 ? 0 : static_cast<uint32_t>(size);
}

bool CDiskFile::Read(void* buffer, uint32_t count)
{
    return fread(buffer, 1, count, m_pFile) == count;
}

uint32_t CDiskFile::Tell()
{
    const long position = ftell(m_pFile);
    return position < 0 ? 0 : static_cast<uint32_t>(position);
}

void CDiskFile::Seek(uint32_t position)
{
    fseek(m_pFile, static_cast<long>(position), SEEK_SET);
}

const void* CDiskFile::GetData(uint32_t count)
{
    // Any earlier block is freed first, so a pointer from the previous GetData becomes invalid.
    ReleaseData();
    // One byte more than asked so that a count of 0 still gives a block.
    std::unique_ptr<unsigned char[]> pData(new (std::nothrow) unsigned char[static_cast<size_t>(count) + 1]);
    if (!pData)
        return nullptr;
    const uint32_t position = Tell();
    const bool whole = Read(pData.get(), count);
    // The position is restored even after a short read.
    Seek(position);
    // A partial read yields no block at all, not a truncated one.
    if (!whole)
        return nullptr;
    m_pData = std::move(pData);
    return m_pData.get();
}

void CDiskFile::ReleaseData()
{
    m_pData.reset();
}
}
