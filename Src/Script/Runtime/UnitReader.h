// Bounded reading of one chunk of a compiled unit: every field is read little-endian
// through the stream, and nothing is read past the chunk's end, so a length or count
// from the file can never run a loader outside its chunk.
#pragma once
#include <cstdint>

class cFile;

// Limits of the texts a unit may carry.
enum {
    UNIT_NAME_LIMIT = 259,   // names of exports, classes, functions, variables, states, links
    UNIT_TEXT_LIMIT = 1279,  // string constants and include names
    UNIT_FILE_LIMIT = 255,   // class names of the class-file registry
    CHUNK_HEADER_SIZE = 8
};

class cChunkReader {
public:
    // Reads from the stream's current position up to the absolute position end.
    cChunkReader(cFile* file, int32_t start, int32_t end);

    bool I32(int32_t& value);
    bool U8(uint8_t& value);
    bool Skip(int32_t count);
    // A terminated malloc'd copy of the next length bytes; length 0 gives an empty text.
    // Fails for a negative length, one above limit or one past the chunk's end.
    bool Text(int32_t length, int32_t limit, char** text, const char* what);
    // count records of at least minBytes each still fit in the chunk.
    bool Fits(int32_t count, int32_t minBytes, const char* what);
    int32_t Remaining() const { return end - position; }
    int32_t Position() const { return position; }

    // Notes why the chunk is bad (the first reason stays); always false.
    bool Fail(const char* why);
    const char* Why() const { return why; }

private:
    bool Bytes(void* buffer, int32_t count);

    cFile* file;
    int32_t position;
    int32_t end;
    const char* why;
};
