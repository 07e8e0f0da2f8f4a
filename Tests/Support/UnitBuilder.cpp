/*
 * Writes compiled-unit bytes chunk by chunk into the public byte vector. Each chunk begins with an
 * 8-byte header whose length field End patches once the body is written. Unit writes the chunks in
 * their fixed order, and Stream copies the bytes into a memory file for a loader to read. Only one
 * chunk is open at a time: Begin overwrites the open offset, so chunks cannot nest.
 */
#include "Support/UnitBuilder.h"

#include "Core/File.h"

#include <cstdlib>
#include <cstring>

void cUnitBuilder::I32(int32_t v)
{
    // Words go out little-endian via an unsigned copy; for example 0x01020304 is written as 04 03
    // 02 01, and -1 as four FF bytes.
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<unsigned char>(u >> (8 * i)));
}

void cUnitBuilder::U8(uint8_t v)
{
    bytes.push_back(v);
}

void cUnitBuilder::Text(const std::string& s)
{
    bytes.insert(bytes.end(), s.begin(), s.end());
}

void cUnitBuilder::Begin(int kind, const char* letters, int version)
{
    open = bytes.size();
    chunkStarts.push_back(open);
    // Header: two letters, the kind byte, the version byte, then a length word.
    U8(static_cast<uint8_t>(letters[0]));
    U8(static_cast<uint8_t>(letters[1]));
    U8(static_cast<uint8_t>(kind));
    U8(static_cast<uint8_t>(version));
    // The length 8 covers the header alone, so a chunk with no body, such as ID, is already
    // correct before End.
    I32(8);
}

void cUnitBuilder::EndWithLength(int32_t length)
{
    uint32_t u = static_cast<uint32_t>(length);
    for (int i = 0; i < 4; ++i)
        bytes[open + 4 + i] = static_cast<unsigned char>(u >> (8 * i));
}

void cUnitBuilder::End()
{
    // The length counts the header too; for example, Info's chunk is 8 + 2 = 10 bytes.
    EndWithLength(static_cast<int32_t>(bytes.size() - open));
}

void cUnitBuilder::Info()
{
    Begin(1);
    U8(1);
    U8(1);
    End();
}

void cUnitBuilder::Table(const std::vector<std::string>& texts)
{
    // Table layout: the count, every length, then the texts back to back without terminators.
    I32(static_cast<int32_t>(texts.size()));
    for (const std::string& t : texts)
        I32(static_cast<int32_t>(t.size()));
    for (const std::string& t : texts)
        Text(t);
}

void cUnitBuilder::Dependencies(const std::vector<std::string>& names)
{
    Begin(9);
    Table(names);
    End();
}

void cUnitBuilder::Exp(const std::vector<tUnitExp>& records)
{
    int32_t functions = 0, variables = 0;
    for (const tUnitExp& r : records) {
        // Kind 3 counts as a function and kinds 4 and 8 as variables; the other kinds are only in
        // the total record count.
        functions += r.kind == 3;
        variables += r.kind == 4 || r.kind == 8;
    }
    Begin(2);
    I32(static_cast<int32_t>(records.size()));
    I32(functions);
    I32(variables);
    for (const tUnitExp& r : records) {
        I32(r.fncCount);
        I32(r.varCount);
        I32(r.kind);
        I32(static_cast<int32_t>(r.name.size()));
        I32(r.size);
        I32(r.flags);
        Text(r.name);
    }
    End();
}

void cUnitBuilder::ID()
{
    Begin(5);
    End();
}

void cUnitBuilder::Function(const tUnitFnc& f)
{
    I32(f.returnType);
    I32(static_cast<int32_t>(f.params.size()));
    I32(static_cast<int32_t>(f.name.size()));
    I32(f.entry);
    I32(f.localsSize);
    // A reserved word, always written as zero.
    I32(0);
    Text(f.name);
    for (int32_t p : f.params)
        I32(p);
}

void cUnitBuilder::Entries(const std::vector<tUnitEntry>& entries)
{
    for (const tUnitEntry& e : entries) {
        I32(e.entry);
        I32(e.frameWords);
        I32(e.link);
    }
}

void cUnitBuilder::GlFnc(const std::vector<tUnitFnc>& functions)
{
    Begin(3);
    I32(static_cast<int32_t>(functions.size()));
    for (const tUnitFnc& f : functions)
        Function(f);
    End();
}

void cUnitBuilder::Cls(const std::vector<tUnitClass>& classes)
{
    Begin(4);
    I32(static_cast<int32_t>(classes.size()));
    for (const tUnitClass& c : classes) {
        I32(static_cast<int32_t>(c.name.size()));
        I32(static_cast<int32_t>(c.parent.size()));
        I32(c.size);
        // Each byte field is padded with three zero bytes so that the following words stay 4-byte
        // aligned.
        U8(c.parentKind);
        U8(0);
        U8(0);
        U8(0);
        I32(c.nativeParent);
        U8(c.parentIsNative);
        U8(0);
        U8(0);
        U8(0);
        I32(static_cast<int32_t>(c.vars.size()));
        I32(static_cast<int32_t>(c.functions.size()));
        I32(static_cast<int32_t>(c.states.size()));
        I32(static_cast<int32_t>(c.own.size()));
        I32(static_cast<int32_t>(c.base.size()));
        I32(c.flags);
        Text(c.name);
        Text(c.parent);
        // Within a class the order is functions, variables, states, then the own and base entry
        // tables, matching the counts written above.
        for (const tUnitFnc& f : c.functions)
            Function(f);
        for (const tUnitVar& v : c.vars) {
            I32(v.type);
            I32(static_cast<int32_t>(v.name.size()));
            I32(v.offset);
            I32(0);
            Text(v.name);
        }
        for (const tUnitState& s : c.states) {
            I32(s.type);
            I32(static_cast<int32_t>(s.name.size()));
            I32(s.slot);
            I32(0);
            I32(static_cast<int32_t>(s.functions.size()));
            I32(static_cast<int32_t>(s.own.size()));
            I32(static_cast<int32_t>(s.base.size()));
            Text(s.name);
            for (const tUnitFnc& f : s.functions)
                Function(f);
            Entries(s.own);
            Entries(s.base);
        }
        Entries(c.own);
        Entries(c.base);
    }
    End();
}

void cUnitBuilder::Str(const std::vector<std::string>& texts)
{
    Begin(6);
    Table(texts);
    End();
}

void cUnitBuilder::Lnk(const std::vector<tUnitLink>& links)
{
    Begin(10);
    I32(static_cast<int32_t>(links.size()));
    for (const tUnitLink& l : links) {
        I32(l.operand);
        I32(l.unit);
        I32(static_cast<int32_t>(l.name.size()));
        Text(l.name);
    }
    End();
}

void cUnitBuilder::Cod(const std::vector<tInstruction>& code)
{
    Begin(7);
    I32(static_cast<int32_t>(code.size()));
    for (const tInstruction& ins : code) {
        I32(ins.category);
        I32(ins.code);
        I32(ins.argument);
    }
    End();
}

void cUnitBuilder::ClsInf(const std::vector<std::string>& names)
{
    Begin(8);
    Table(names);
    End();
}

void cUnitBuilder::Unit(const tUnit& unit)
{
    Info();
    Dependencies(unit.includes);
    Exp(unit.exports);
    ID();
    GlFnc(unit.functions);
    Cls(unit.classes);
    Str(unit.strings);
    // With withLinks false the Lnk chunk is left out entirely, not written empty.
    if (unit.withLinks)
        Lnk(unit.links);
    Cod(unit.code);
}

cMemFile* cUnitBuilder::Stream(size_t n) const
{
    // n is clamped to the bytes written, so Stream of a larger n copies everything.
    if (n > bytes.size())
        n = bytes.size();
    // At least one byte is allocated, so an empty stream still gets a real block.
    char* block = static_cast<char*>(std::malloc(n ? n : 1));
    if (n)
        std::memcpy(block, bytes.data(), n);
    cMemFile* file = new cMemFile;
    file->Open(block, static_cast<int>(n));
    return file;
}

std::vector<tUnitExp> RootExports()
{
    // Each record is kind 1 (a class) with flags 1.
    return {{1, "cBaseClass", 1}, {1, "cBaseEntity", 1}};
}

std::vector<tInstruction> Prologue()
{
    return {{CAT_SYS, OP_NPP, 0}, {CAT_SYS, OP_PESA, 0}, {CAT_SYS, OP_NPP, 0}, {CAT_SYS, OP_PPSA, 0}};
}
