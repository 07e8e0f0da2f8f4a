/*
 * Keeps texts in indexed slots, each a heap copy the owner frees with delete[]. Add appends an
 * entry and, when a hash index exists, registers its text under the new slot; Search asks the hash
 * if there is one and otherwise compares slots in order. Reset and the destructor delete the
 * entries before the index.
 */
#include "Script/StrTable.h"

#include <cstdlib>
#include <cstring>

static char* CopyText(const char* text)
{
    // Copies the terminator as well, hence n + 1 bytes; text must not be null.
    size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

cIDName::cIDName() : text(nullptr) {}

cIDName::~cIDName() { delete[] text; }

cStrTable::cStrTable() : cPtrArray<cIDName>(16, 16), hash(nullptr) {}

cStrTable::~cStrTable()
{
    DestroyEntries();
    delete hash;
}

void cStrTable::DestroyEntries()
{
    // last is the highest used slot, so 0..last is inclusive; a nulled slot gives a second pass
    // nothing to delete.
    for (int i = 0; i <= last; ++i) {
        delete items[i];
        items[i] = nullptr;
    }
}

int cStrTable::Add(const char* text)
{
    cIDName* entry = new cIDName;
    if (text && *text)
        entry->text = CopyText(text);
    int index = Append(entry);
    // An entry without text is never found, with or without the hash index.
    if (hash && entry->text)
        hash->Add(entry->text, index);
    return index;
}

int cStrTable::Search(const char* text)
{
    if (hash)
        return text ? hash->Find(text) : -1;
    if (!text)
        return -1;
    for (int i = 0; i <= last; ++i) {
        const char* t = items[i] ? items[i]->text : nullptr;
        if (t && std::strcmp(t, text) == 0)
            return i;
    }
    return -1;
}

void cStrTable::Reset()
{
    DestroyEntries();
    if (hash) {
        delete hash;
        // Only a table that already had an index gets a new one, and with 128 buckets rather than
        // AddHash's 256.
        hash = new cStrHash(128);
    }
    Clear();
}

void cStrTable::AddHash()
{
    delete hash;
    hash = new cStrHash(256);
}

const char* cStrTable::Text(int i) const
{
    cIDName* entry = Get(i);
    return entry ? entry->text : nullptr;
}

cExternLink::cExternLink() : unit(-1), operand(0), name(nullptr) {}

cExternLink::~cExternLink() { delete[] name; }

void cExternLink::SetName(const char* text)
{
    delete[] name;
    name = text ? CopyText(text) : nullptr;
}
