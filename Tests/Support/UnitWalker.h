// Reads compiled units back chunk by chunk: checks every chunk's kind, order, version and
// length (each body must be read exactly to its end) and keeps what the chunks hold.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct tWalkEntry {
    int32_t a, b, c;
    bool operator==(const tWalkEntry& o) const { return a == o.a && b == o.b && c == o.c; }
};

struct tWalkFnc {
    int32_t returnType, entry, frameSize;
    std::string name;
    std::vector<int32_t> params;
};

struct tWalkVar {
    int32_t type, offset;
    std::string name;
};

struct tWalkState {
    int32_t type, slot;
    std::string name;
    std::vector<tWalkFnc> functions;
    std::vector<tWalkEntry> own, base;
};

struct tWalkClass {
    std::string name, parent;
    int32_t size, parentIndex, flags;
    uint8_t parentKind, nativeParent;
    std::vector<tWalkFnc> functions;
    std::vector<tWalkVar> vars;
    std::vector<tWalkState> states;
    std::vector<tWalkEntry> own, base;
};

struct tWalkLink {
    int32_t operand, unit;
    std::string name;
};

struct tWalkChunk {
    std::string letters;
    int kind, version;
    int32_t length;
    std::vector<unsigned char> bytes;  // the whole chunk, header included
};

struct tWalkUnit {
    std::vector<tWalkChunk> chunks;  // Info, Dependencies, Exp, ID, GlFnc, Cls, Str, Lnk, Cod
    std::vector<std::string> includes;
    int32_t expCount = 0, expFunctions = 0, expVariables = 0;
    std::vector<std::string> expNames;
    std::vector<tWalkFnc> functions;
    std::vector<tWalkClass> classes;
    std::vector<std::string> strings;
    std::vector<tWalkLink> links;
    std::vector<tWalkEntry> code;  // category, code, argument

    const tWalkChunk* Chunk(int kind) const;
    const tWalkClass* Class(const std::string& name) const;
};

// Walks a stream of units (a disk file holds several, a memory unit one). Returns false with
// why set at the first fault; the units read so far stay.
bool WalkUnits(const std::vector<unsigned char>& bytes, std::vector<tWalkUnit>& units, std::string& why);
// Letters of every chunk of the units, Info first: "RS" everywhere, or "RS" then "FS".
std::string ChunkLetters(const tWalkUnit& unit);
