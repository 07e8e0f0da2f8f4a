// Builds compiled units byte by byte: every chunk kind with explicit fields, so tests
// make good units and corrupt ones without the compiler.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Script/Instructions.h"
#include "Script/ScriptTypes.h"

class cMemFile;

// Exp chunk record.
struct tUnitExp {
    tUnitExp(int32_t kind, std::string name, int32_t flags = 0) : kind(kind), name(std::move(name)), flags(flags) {}
    int32_t kind;  // 1 class, 3 function, 4 variable, 8 constant
    std::string name;
    int32_t flags = 0;
    int32_t fncCount = 0, varCount = 0, size = 0;
};

struct tUnitFnc {
    tUnitFnc(std::string name, int32_t entry = 0) : name(std::move(name)), entry(entry) {}
    std::string name;
    int32_t entry = 0;  // global: first instruction in the unit; member: own-table position
    int32_t localsSize = 0;
    int32_t returnType = TYPE_VOID;
    std::vector<int32_t> params;
};

struct tUnitVar {
    tUnitVar(std::string name, int32_t offset = 0) : name(std::move(name)), offset(offset) {}
    std::string name;
    int32_t offset = 0;
    int32_t type = TYPE_INT;
};

struct tUnitEntry {
    int32_t entry, frameWords, link;
};

struct tUnitState {
    std::string name;
    std::vector<tUnitFnc> functions;
    std::vector<tUnitEntry> own, base;
    int32_t type = 0, slot = 0;
};

struct tUnitClass {
    std::string name;
    std::string parent;  // a script parent's name
    int32_t size = 0;
    uint8_t parentKind = 1;
    int32_t nativeParent = -1;
    uint8_t parentIsNative = 0;
    int32_t flags = 0;
    std::vector<tUnitVar> vars;
    std::vector<tUnitFnc> functions;
    std::vector<tUnitState> states;
    std::vector<tUnitEntry> own, base;
};

struct tUnitLink {
    tUnitLink(int32_t operand, std::string name) : operand(operand), name(std::move(name)) {}
    int32_t operand;
    std::string name;
    int32_t unit = 0;
};

// One unit: written as Info, Dependencies, Exp, ID, GlFnc, Cls, Str, Lnk, Cod.
struct tUnit {
    std::vector<std::string> includes;
    std::vector<tUnitExp> exports;
    std::vector<tUnitFnc> functions;
    std::vector<tUnitClass> classes;
    std::vector<std::string> strings;
    std::vector<tUnitLink> links;
    std::vector<tInstruction> code;
    bool withLinks = true;  // false: no Lnk chunk at all
};

class cUnitBuilder {
public:
    // Raw pieces.
    void I32(int32_t v);
    void U8(uint8_t v);
    void Text(const std::string& s);
    // A chunk: the header with length 8, then the body; End patches the length to the
    // chunk's size, or to the given value.
    void Begin(int kind, const char* letters = "RS", int version = 1);
    void End();
    void EndWithLength(int32_t length);

    void Info();
    void Dependencies(const std::vector<std::string>& names);
    void Exp(const std::vector<tUnitExp>& records);
    void ID();
    void GlFnc(const std::vector<tUnitFnc>& functions);
    void Cls(const std::vector<tUnitClass>& classes);
    void Str(const std::vector<std::string>& texts);
    void Lnk(const std::vector<tUnitLink>& links);
    void Cod(const std::vector<tInstruction>& code);
    void ClsInf(const std::vector<std::string>& names);
    void Unit(const tUnit& unit);

    // A memory file over a copy of the bytes (or of their first n); the caller deletes it.
    cMemFile* Stream() const { return Stream(bytes.size()); }
    cMemFile* Stream(size_t n) const;

    std::vector<unsigned char> bytes;
    std::vector<size_t> chunkStarts;  // offset of every chunk begun

private:
    void Function(const tUnitFnc& f);
    void Entries(const std::vector<tUnitEntry>& entries);
    void Table(const std::vector<std::string>& texts);
    size_t open = 0;
};

// The exports the runtime tests' registry offers: "cBaseClass", "cBaseEntity", then the
// first global function and variable of the export lists when the test made them.
std::vector<tUnitExp> RootExports();
// The code prologue every compiled project begins with.
std::vector<tInstruction> Prologue();
