#pragma once
// The protobuf input stream over a storage file, through which scene files
// are parsed. The file must be at its start when the stream is built; the
// stream never closes it.

#include "Storage/IStorageFile.h"

#include <google/protobuf/io/zero_copy_stream.h>

#include <cstdint>
#include <vector>

class StorageFileInputStream : public google::protobuf::io::ZeroCopyInputStream
{
public:
    // Scene files are large: they are read in chunks of this size (or the
    // whole file, when smaller) into one buffer that lives as long as the
    // stream.
    static constexpr uint32_t BUFFER_SIZE = 10485760;

    explicit StorageFileInputStream(Storage::IStorageFile* pFile);

    // Each chunk starts at the buffer's start and stays valid only until
    // the next call.
    bool Next(const void** data, int* size) override;
    void BackUp(int count) override;
    // False, moving nothing, when count reaches or passes the end.
    bool Skip(int count) override;
    int64_t ByteCount() const override;

private:
    Storage::IStorageFile* m_pFile;
    std::vector<char> m_Buffer;
    uint32_t m_nByteCount = 0;
    uint32_t m_nRemaining;
};
