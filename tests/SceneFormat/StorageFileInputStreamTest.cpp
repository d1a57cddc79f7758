/*
 * Drives StorageFileInputStream over an in-memory CRepeatingFile to check its zero-copy stream
 * contract. Next hands out chunks of at most BUFFER_SIZE bytes from the start of one reused
 * buffer. BackUp returns bytes to be read again, and Skip moves the file position only while it
 * stays short of the end. ByteCount tracks the bytes handed out net of backups. Each case builds
 * its own file and stream, so nothing carries over between them.
 */
#include "RepeatingFile.h"
#include "StorageFileInputStream.h"

#include <gtest/gtest.h>

namespace
{
std::string Chunk(const void* data, int size)
{
    return std::string(static_cast<const char*>(data), size);
}

// 0, 1, 2 ... 250, 0, 1 ...: every byte tells where it came from.
std::string Counting(size_t size)
{
    // The period 251 is not a power of two, so bytes read from an offset that is wrong by 256 or
    // by any power of two differ from the expected ones.
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}
}

TEST(StorageFileInputStream, HandsOutLargeFileInBufferSizedChunks)
{
    // BUFFER_SIZE + 1234 forces exactly two chunks: one full buffer, then a 1234-byte tail.
    const uint32_t size = StorageFileInputStream::BUFFER_SIZE + 1234;
    const std::string content = Counting(size);
    CRepeatingFile file(content);
    StorageFileInputStream stream(&file);

    const void* data = nullptr;
    int n = 0;
    ASSERT_TRUE(stream.Next(&data, &n));
    EXPECT_EQ(n, static_cast<int>(StorageFileInputStream::BUFFER_SIZE));
    EXPECT_EQ(Chunk(data, 16), content.substr(0, 16));
    // The first chunk's pointer is kept to show that the second chunk reuses the same storage. The
    // first chunk's bytes are therefore overwritten by the second Next.
    const void* first = data;

    ASSERT_TRUE(stream.Next(&data, &n));
    EXPECT_EQ(n, 1234);
    EXPECT_EQ(data, first) << "every chunk starts at the buffer's start";
    EXPECT_EQ(Chunk(data, n), content.substr(StorageFileInputStream::BUFFER_SIZE));
    EXPECT_EQ(stream.ByteCount(), size);
    // Past the end Next fails and ByteCount stays at the file size instead of growing.
    EXPECT_FALSE(stream.Next(&data, &n));
    EXPECT_EQ(stream.ByteCount(), size);
}

TEST(StorageFileInputStream, BackUpRereadsTheLastBytes)
{
    const std::string content = Counting(100);
    CRepeatingFile file(content);
    StorageFileInputStream stream(&file);
    const void* data = nullptr;
    int n = 0;
    ASSERT_TRUE(stream.Next(&data, &n));
    ASSERT_EQ(n, 100);
    // BackUp(5) returns the last five bytes of the 100-byte chunk. ByteCount drops to 95, and the
    // next Next starts at byte 95 and yields only those five bytes.
    stream.BackUp(5);
    EXPECT_EQ(stream.ByteCount(), 95);
    ASSERT_TRUE(stream.Next(&data, &n));
    EXPECT_EQ(Chunk(data, n), content.substr(95));
    EXPECT_EQ(stream.ByteCount(), 100);
}

TEST(StorageFileInputStream, SkipStopsShortOfTheEnd)
{
    struct Case
    {
        int skip;
        bool skipped;
        int64_t byteCount; // after the skip
        uint32_t position;
    };
    // Skip succeeds only while the target stays strictly before the end. Skipping 99 of 100 bytes
    // works, while 100, 150 or -1 fail. A failed skip leaves both ByteCount and the file position
    // at 0.
    const Case cases[] = {
        {0, true, 0, 0},
        {10, true, 10, 10},
        {99, true, 99, 99},
        {100, false, 0, 0}, // exactly the bytes remaining
        {150, false, 0, 0},
        {-1, false, 0, 0},
    };
    const std::string content = Counting(100);
    for (const Case& c : cases)
    {
        CRepeatingFile file(content);
        StorageFileInputStream stream(&file);
        EXPECT_EQ(stream.Skip(c.skip), c.skipped) << c.skip;
        EXPECT_EQ(stream.ByteCount(), c.byteCount) << c.skip;
        EXPECT_EQ(file.Tell(), c.position) << c.skip;

        const void* data = nullptr;
        int n = 0;
        // Whatever Skip returned, the next chunk must begin at the recorded position, so a failed
        // skip loses no bytes.
        ASSERT_TRUE(stream.Next(&data, &n)) << c.skip;
        EXPECT_EQ(Chunk(data, n), content.substr(c.position)) << c.skip;
    }
}

TEST(StorageFileInputStream, FileEndingEarlyGivesOnlyWhatArrived)
{
    // A file that claims 50 bytes more than it holds: the chunk holds the
    // 100 bytes that arrived and nothing of what the buffer held before.
    const std::string content = Counting(100);
    CRepeatingFile file(content, 1, 50);
    StorageFileInputStream stream(&file);
    const void* data = nullptr;
    int n = 0;
    ASSERT_TRUE(stream.Next(&data, &n));
    EXPECT_EQ(Chunk(data, n), content);
    EXPECT_EQ(stream.ByteCount(), 100);
    EXPECT_FALSE(stream.Next(&data, &n));

    // An empty file that also claims extra bytes yields no chunk at all, and ByteCount stays 0.
    CRepeatingFile empty("", 1, 10);
    StorageFileInputStream emptyStream(&empty);
    EXPECT_FALSE(emptyStream.Next(&data, &n));
    EXPECT_EQ(emptyStream.ByteCount(), 0);
}
