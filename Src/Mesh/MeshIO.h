// Reading and writing the mesh file's little pieces: fixed-width values, counted strings, chunk
// headers, and the bound every count read from a file is checked against.
#pragma once
#include <cstdint>
#include <cstdio>

#include "Core/PtrArray.h"

class cFile;

enum eMeshChunk {
    CHUNK_MESH = 1,
    CHUNK_DUMMY = 2,
    CHUNK_BOUND = 4,
    CHUNK_OCT = 8,
    CHUNK_COL = 16,
    CHUNK_STATIC = 32,
    CHUNK_EDGES = 64,
    CHUNK_EXTRA = 128,
    CHUNK_ANIMS = 256,
    CHUNK_FLAGS = 512,
    CHUNK_ALL = 1023,
    CHUNK_DEVICE = 9,
};

// "0004" read as a little-endian word.
const int32_t MESH_VERSION = 0x34303030;

struct tChunkHeader {
    uint8_t tag[4];
    int32_t kind;
    int32_t version;
    int32_t size;
};

int MeshReadI32(cFile* file, int32_t* value);
int MeshReadF32(cFile* file, float* value);
int MeshReadBytes(cFile* file, void* buffer, int count);
int MeshReadHeader(cFile* file, tChunkHeader* header);

// The reader's bound: while one is set, a count of elements must fit in the bytes left before it.
class cReadLimit {
public:
    cReadLimit(cFile* file, int64_t end);
    ~cReadLimit();
    static int64_t End() { return current; }

private:
    int64_t previous;
    static int64_t current;
};
// 1 when count elements of elemSize bytes fit between the stream position and the bound (and
// the end of the stream).
int MeshFits(cFile* file, int64_t count, int64_t elemSize);

// A counted string: int32 count, that many bytes, then a terminator added here. *text gets a new
// heap text (delete[]) or null for a count below 1. Refuses counts beyond the bound.
int MeshReadCounted(cFile* file, char** text);

// Writes go through a buffered file; every writer adds its bytes to *size.
int MeshWrite(FILE* f, const void* data, int count, int* size);
int MeshWriteI32(FILE* f, int32_t value, int* size);
// Padded counted string: count including zero padding to a multiple of four; 0 for none.
int MeshWritePadded(FILE* f, const char* text, int* size);
int MeshWritePaddedBytes(FILE* f, const void* data, int count, int* size);

// A chunk being written: provisional header now, final size on End.
class cChunkWriter {
public:
    cChunkWriter(FILE* f, char second, int32_t kind);
    int ok;
    int size;  // header included
    // Back-patches the size; 1 on success. Adds the chunk's size to *outer when given.
    int End(int* outer = nullptr);

private:
    FILE* file;
    long start;
    char second;
    int32_t kind;
};

char* MeshStrDup(const char* text);

// The int32 count of a list (0 without one), then each element's own record.
template <class T>
int MeshSaveList(FILE* f, const cPtrArray<T>* list, int* size)
{
    int n = list ? list->Count() : 0;
    if (!MeshWriteI32(f, n, size))
        return 0;
    for (int i = 0; i < n; ++i)
        if (!list->Get(i)->Save(f, size))
            return 0;
    return 1;
}

// n new elements, each read by load(element) and appended; the first that fails is deleted and
// ends the list with 0.
template <class T, class Load>
int MeshLoadList(cPtrArray<T>* list, int n, Load load)
{
    for (int i = 0; i < n; ++i) {
        T* element = new T;
        if (!load(element)) {
            delete element;
            return 0;
        }
        list->Append(element);
    }
    return 1;
}
