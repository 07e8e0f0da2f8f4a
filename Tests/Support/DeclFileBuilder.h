// Builds native export declaration files byte by byte, with fields that can be
// forced to hostile values, and the standard fixture the compiler tests use.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct tDeclVar {
    int32_t type;
    std::string name;
    int32_t index;
    std::vector<int32_t> values;  // one value: a constant
    std::optional<int32_t> nameLength, valueCount;  // forced fields
};

struct tDeclFnc {
    int32_t returnType;
    std::string name;
    int32_t baseId;
    int32_t index;
    int32_t latent;
    std::vector<int32_t> params;
    std::optional<int32_t> nameLength, paramCount;
};

struct tDeclClass {
    std::string name;
    int32_t size;
    int32_t parent;
    std::vector<tDeclVar> vars;
    std::vector<tDeclFnc> fncs;
    std::optional<int32_t> nameLength, fncCount, varCount;
};

struct tDeclFile {
    std::vector<tDeclClass> classes;  // the root class first
    std::vector<tDeclVar> vars;
    std::vector<tDeclFnc> fncs;
    std::optional<int32_t> classCount, fncCount, varCount;

    std::vector<unsigned char> Bytes() const;
};

// The root class "cBaseClass" (11 base functions, Pause latent, m_lifeTime at byte 4),
// "cBaseEntity" based on it, "cObjTarget" based on cBaseEntity, "cLoner" without a parent;
// the globals "g_detail" (variable), "MAX_SHIPS" = 32 and "HALF" = 0.5f (constants),
// "Print" (string) and "Random" (int, int) -> int.
tDeclFile MakeDeclFixture();

// Byte offsets of the fixture's own header fields, for patching.
enum {
    DECL_CLASS_COUNT_AT = 0,
    DECL_ROOT_FNC_COUNT_AT = 4,
    DECL_ROOT_VAR_COUNT_AT = 8,
    DECL_ROOT_NAME_LENGTH_AT = 12,
    DECL_ROOT_PARENT_AT = 20
};

void PutInt32(std::vector<unsigned char>& bytes, size_t at, int32_t value);
