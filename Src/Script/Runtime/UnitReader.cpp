/*
 * Reads one chunk's fields from a file stream, keeping a position that is checked against the
 * chunk's end before any byte is read. Every read goes through Bytes, and the first failure reason
 * is kept for Why.
 */
#include "Script/Runtime/UnitReader.h"

#include "Core/File.h"

#include <cstdlib>

cChunkReader::cChunkReader(cFile* file, int32_t start, int32_t end)
    : file(file), position(start), end(end), why(nullptr)
{
}

bool cChunkReader::Fail(const char* reason)
{
    if (!why)
        why = reason;
    return false;
}

bool cChunkReader::Bytes(void* buffer, int32_t count)
{
    if (count < 0 || count > Remaining())
        return Fail("field past the chunk's end");
    if (count == 0)
        return true;
    if (file->Read(buffer, count) != count)
        return Fail("stream ends inside the chunk");
    position += count;
    return true;
}

bool cChunkReader::I32(int32_t& value)
{
    unsigned char b[4];
    if (!Bytes(b, 4))
        return false;
    // The first byte is the lowest: bytes 01 02 00 00 give 513.
    value = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

bool cChunkReader::U8(uint8_t& value)
{
    return Bytes(&value, 1);
}

bool cChunkReader::Skip(int32_t count)
{
    unsigned char scratch[64];
    while (count > 0) {
        int32_t n = count < 64 ? count : 64;
        if (!Bytes(scratch, n))
            return false;
        count -= n;
    }
    // A negative count never enters the loop and fails here.
    return count == 0 || Fail("negative length");
}

bool cChunkReader::Text(int32_t length, int32_t limit, char** text, const char* what)
{
    *text = nullptr;
    // The length is checked before malloc, so a huge length read from the file never allocates.
    if (length < 0 || length > limit)
        return Fail(what);
    if (length > Remaining())
        return Fail("text past the chunk's end");
    char* copy = static_cast<char*>(std::malloc(size_t(length) + 1));
    if (!copy)
        return Fail("out of memory");
    if (!Bytes(copy, length)) {
        std::free(copy);
        return false;
    }
    copy[length] = 0;
    *text = copy;
    return true;
}

bool cChunkReader::Fits(int32_t count, int32_t minBytes, const char* what)
{
    // The product is taken in 64 bits because 100000000 records of 40 bytes would overflow 32
    // bits.
    if (count < 0 || int64_t(count) * minBytes > Remaining())
        return Fail(what);
    return true;
}
