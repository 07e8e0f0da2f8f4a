// Indexed, optionally hashed tables of texts (the compiler's identifiers and string
// constants, the machine's dependency and class-file lists) and the extern links of a
// unit, which the compiler writes and the machine resolves.
#pragma once
#include "Core/PtrArray.h"
#include "Core/StrHash.h"

// One entry of a cStrTable.
class cIDName {
public:
    cIDName();
    virtual ~cIDName();

    cIDName(const cIDName&) = delete;
    cIDName& operator=(const cIDName&) = delete;

    char* text;  // owned copy; null for an entry added with a null or empty text
};

// Indexed table of texts; the index of an entry is its slot. Owns its entries.
class cStrTable : public cPtrArray<cIDName> {
public:
    cStrTable();
    virtual ~cStrTable();

    // Appends a new entry (never looks for an equal text) and returns its index.
    virtual int Add(const char* text);
    // Index of the first entry with that text, or -1.
    virtual int Search(const char* text);
    // Destroys every entry; a hashed table gets a fresh 128-bucket index. The slots stay.
    virtual void Reset();
    // Replaces the hash index by an empty one of 256 buckets: call it while the table is empty.
    virtual void AddHash();

    // Text of entry i; null for an entry without text or an index outside the table.
    const char* Text(int i) const;
    int Count() const { return last + 1; }

    cStrHash* hash;  // owned; null when the table has none

private:
    void DestroyEntries();
};

// A reference from one unit's code to a class or global function that another unit defines.
class cExternLink {
public:
    cExternLink();
    virtual ~cExternLink();

    cExternLink(const cExternLink&) = delete;
    cExternLink& operator=(const cExternLink&) = delete;

    void SetName(const char* text);

    // Operand forms: -(index) - 0x10000 for a class definition, -(index) - 1 for a global function.
    static int ClassOperand(int index) { return -index - 0x10000; }
    static int FunctionOperand(int index) { return -index - 1; }

    int unit;     // -1
    int operand;  // 0
    char* name;   // owned
};
