/*
 * Implements the mesh file's low-level reads and writes. Every read of a count is checked against
 * one static bound, which cReadLimit sets in its constructor and restores in its destructor, so
 * limits must end in reverse order of their creation. Numbers are read and written byte by byte in
 * little-endian order whatever the host's byte order. Chunks are written with a provisional
 * header, which cChunkWriter::End later rewrites with the final size.
 */
#include "Mesh/MeshIO.h"

#include <cstring>

#include "Core/File.h"

// -1 means that no bound is set.
int64_t cReadLimit::current = -1;

cReadLimit::cReadLimit(cFile* file, int64_t end) : previous(current)
{
    // A nested bound never reaches past the outer one.
    current = (previous >= 0 && end > previous) ? previous : end;
}

cReadLimit::~cReadLimit()
{
    // Restores the enclosing bound, so the innermost limit must end first.
    current = previous;
}

int MeshFits(cFile* file, int64_t count, int64_t elemSize)
{
    if (count < 0 || elemSize < 0)
        return 0;
    int64_t pos = file->GetPos();
    int64_t end = file->GetSize();
    if (cReadLimit::End() >= 0 && cReadLimit::End() < end)
        end = cReadLimit::End();
    // int32 counts times small element sizes stay within 64 bits. Example: 10 elements of 4 bytes
    // with 36 bytes left return 0.
    return count * elemSize <= end - pos;
}

int MeshReadBytes(cFile* file, void* buffer, int count)
{
    if (count < 0)
        return 0;
    // A zero count succeeds without touching the file; a short read fails.
    return count == 0 || file->Read(buffer, count) == count;
}

int MeshReadI32(cFile* file, int32_t* value)
{
    uint8_t b[4];
    if (!MeshReadBytes(file, b, 4))
        return 0;
    *value = (int32_t)((uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24);
    return 1;
}

int MeshReadF32(cFile* file, float* value)
{
    int32_t v;
    if (!MeshReadI32(file, &v))
        return 0;
    // memcpy copies the four bytes into the float unchanged, without a pointer cast.
    std::memcpy(value, &v, 4);
    return 1;
}

int MeshReadHeader(cFile* file, tChunkHeader* h)
{
    return MeshReadBytes(file, h->tag, 4) && MeshReadI32(file, &h->kind) && MeshReadI32(file, &h->version) &&
           MeshReadI32(file, &h->size);
}

int MeshReadCounted(cFile* file, char** text)
{
    *text = nullptr;
    int32_t n;
    if (!MeshReadI32(file, &n))
        return 0;
    // A count of 0 or below stands for an absent string: the call succeeds and *text stays null.
    if (n < 1)
        return 1;
    if (!MeshFits(file, n, 1))
        return 0;
    char* buffer = new char[(size_t)n + 2];
    if (!MeshReadBytes(file, buffer, n)) {
        delete[] buffer;
        return 0;
    }
    buffer[n] = 0;
    *text = buffer;
    return 1;
}

int MeshWrite(FILE* f, const void* data, int count, int* size)
{
    // Fails on a negative count or a short write, and *size grows only when the write succeeds.
    if (count < 0 || (count && fwrite(data, 1, (size_t)count, f) != (size_t)count))
        return 0;
    if (size)
        *size += count;
    return 1;
}

int MeshWriteI32(FILE* f, int32_t value, int* size)
{
    uint8_t b[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)};
    return MeshWrite(f, b, 4, size);
}

int MeshWritePaddedBytes(FILE* f, const void* data, int count, int* size)
{
    if (!data || count < 1)
        return MeshWriteI32(f, 0, size);
    // Rounds up to a multiple of four. Example: 5 bytes are written as the count 8, then the 5
    // bytes, then 3 zeros.
    int padded = (count + 3) & ~3;
    static const uint8_t zeros[4] = {0, 0, 0, 0};
    return MeshWriteI32(f, padded, size) && MeshWrite(f, data, count, size) &&
           MeshWrite(f, zeros, padded - count, size);
}

int MeshWritePadded(FILE* f, const char* text, int* size)
{
    return MeshWritePaddedBytes(f, text, text ? (int)strlen(text) : 0, size);
}

static int WriteHeader(FILE* f, char second, int32_t kind, int32_t size)
{
    // The header is 16 bytes: the tag 'R' followed by the chunk letter and two zero bytes, then
    // kind, version 1 and size.
    uint8_t tag[4] = {'R', (uint8_t)second, 0, 0};
    return MeshWrite(f, tag, 4, nullptr) && MeshWriteI32(f, kind, nullptr) && MeshWriteI32(f, 1, nullptr) &&
           MeshWriteI32(f, size, nullptr);
}

// size starts at 16 to count the header just written; ok is 0 if the file position could not be
// read or the header write failed.
cChunkWriter::cChunkWriter(FILE* f, char s, int32_t k) : ok(0), size(16), file(f), start(ftell(f)), second(s), kind(k)
{
    ok = start >= 0 && WriteHeader(f, second, kind, 16);
}

int cChunkWriter::End(int* outer)
{
    // Seeks back to the chunk start, rewrites the header with the final size, then returns to the
    // end of the file so the next write appends.
    if (!ok || fseek(file, start, SEEK_SET) != 0 || !WriteHeader(file, second, kind, size) ||
        fseek(file, 0, SEEK_END) != 0)
        return 0;
    if (outer)
        *outer += size;
    return 1;
}

char* MeshStrDup(const char* text)
{
    // An empty string gives null, exactly as a null input does.
    if (!text || !*text)
        return nullptr;
    size_t n = strlen(text);
    char* copy = new char[n + 1];
    memcpy(copy, text, n + 1);
    return copy;
}
