/*
 * Presents the entries of an indexed scene file, opened through another storage, as separate
 * files. Load opens the container, and ReadIndex copies its index into memory and walks it with
 * CIndexReader, filing each entry in m_Entries under the key KeyOf builds. Open seeks to an
 * entry's block, reads its length and copies the data into a CSSSFile that owns it. The container
 * stays open in m_pFile until Unload closes it through the same source that opened it.
 */
#include "Storage/SSSFileStorage.h"

#include "NamePattern.h"
#include "SSSFile.h"

#include <cstring>
#include <new>

namespace Storage
{
namespace
{
// Walks the index copy; every read fails once the bytes run out.
class CIndexReader
{
public:
    CIndexReader(const std::vector<unsigned char>& bytes) : m_Bytes(bytes) {}

    template <typename T>
    bool Number(T& value)
    {
        // Checking against Remaining avoids an overflowing position sum. Bytes are assembled
        // little-endian, so 0x34 0x12 read as uint16_t gives 0x1234.
        if (sizeof(T) > Remaining())
            return false;
        value = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<T>(m_Bytes[m_Position + i]) << (8 * i);
        m_Position += sizeof(T);
        return true;
    }

    // A 16-bit length, then that many bytes.
    bool Text(std::string& text)
    {
        uint16_t length = 0;
        if (!Number(length) || length > Remaining())
            return false;
        text.assign(reinterpret_cast<const char*>(m_Bytes.data()) + m_Position, length);
        m_Position += length;
        return true;
    }

private:
    size_t Remaining() const { return m_Bytes.size() - m_Position; }

    const std::vector<unsigned char>& m_Bytes;
    size_t m_Position = 0;
};

std::string KeyOf(const std::string& name, const std::string& type)
{
    static const std::pair<const char*, const char*> TYPE_WORDS[] = {
        {"GO", "object"}, {"C", "camera"}, {"L", "light"}, {"M", "material"}, {"Env", "environment"},
    };
    // For example, name "Box" of type "GO" gives "Box+object". The type must match exactly, case
    // included.
    for (const auto& word : TYPE_WORDS)
    {
        if (type == word.first)
            return name + "+" + word.second;
    }
    return name;
}

bool ReadNumber(IStorageFile* file, uint32_t& value)
{
    unsigned char bytes[4];
    if (!file->Read(bytes, sizeof(bytes)))
        return false;
    // The top byte is widened to uint32_t before its shift, so it lands in an unsigned value.
    value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return true;
}
}

CSSSFileStorage::~CSSSFileStorage()
{
    Unload();
}

bool CSSSFileStorage::Load(IStorage* source, const std::string& fileName)
{
    Unload();
    m_pSource = source;
    m_pFile = source->Open(fileName);
    if (!m_pFile)
        return false;
    ReadIndex();
    return true;
}

void CSSSFileStorage::Unload()
{
    if (m_pFile && m_pSource)
        m_pSource->Close(m_pFile);
    m_pFile = nullptr;
    m_pSource = nullptr;
    m_Entries.clear();
}

void CSSSFileStorage::ReadIndex()
{
    uint32_t indexSize = 0;
    // The index must fit in what follows the size field; otherwise no entries are read.
    if (!ReadNumber(m_pFile, indexSize) || indexSize > m_pFile->GetSize() - m_pFile->Tell())
        return;
    std::vector<unsigned char> index(indexSize);
    if (!m_pFile->Read(index.data(), indexSize))
        return;
    CIndexReader reader(index);
    uint16_t count = 0;
    if (!reader.Number(count))
        return;
    // A read that runs out stops the loop and keeps the entries already filed. A later entry with
    // the same key replaces an earlier one.
    for (uint16_t i = 0; i < count; ++i)
    {
        TIndexEntry entry;
        if (!reader.Text(entry.name) || !reader.Text(entry.type) || !reader.Number(entry.offset))
            return;
        m_Entries[KeyOf(entry.name, entry.type)] = entry;
    }
}

IStorageFile* CSSSFileStorage::Open(const std::string& key)
{
    auto entry = m_Entries.find(key);
    if (entry == m_Entries.end())
        return nullptr;
    const uint64_t fileSize = m_pFile->GetSize();
    const uint64_t offset = entry->second.offset;
    // The block's 4-byte length must lie inside the file. With fileSize 100, offset 97 is refused
    // because only 3 bytes remain.
    if (offset > fileSize || fileSize - offset < 4)
        return nullptr;
    // Here offset is at most the 32-bit file size, so the cast keeps its value.
    m_pFile->Seek(static_cast<uint32_t>(offset));
    uint32_t size = 0;
    if (!ReadNumber(m_pFile, size) || size > fileSize - offset - 4)
        return nullptr;
    // One byte beyond size is allocated and left unset. Nothrow turns an allocation failure into a
    // null file.
    std::unique_ptr<unsigned char[]> pData(new (std::nothrow) unsigned char[size + 1ull]);
    if (!pData || !m_pFile->Read(pData.get(), size))
        return nullptr;
    return new CSSSFile(std::move(pData), size);
}

void CSSSFileStorage::Close(IStorageFile* file)
{
    delete file;
}

bool CSSSFileStorage::Find(const std::string& pattern, std::vector<std::string>& list)
{
    const CNamePattern namePattern(pattern);
    bool found = false;
    for (const auto& entry : m_Entries)
    {
        if (namePattern.Matches(entry.first))
        {
            list.push_back(entry.first);
            found = true;
        }
    }
    return found;
}
}
