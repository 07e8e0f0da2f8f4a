/*
 * Implements a chained hash table whose every bucket begins with a head node, so insertion and
 * removal always have a predecessor to relink. Keys are the sum of a name's bytes, read as signed,
 * up to its first NUL or blank, modulo the bucket count; Add appends at a chain's end and lookups
 * walk from the head's successor.
 */
#include "Core/StrHash.h"

#include "Core/Exceptions.h"

#include <cstring>

cHNod::cHNod(cHNod* n, const char* text, int v)
{
    TRACE_BEGIN("cHNod::cHNod");
    next = n;
    value = v;
    // A null text is stored as an empty name.
    size_t len = text ? std::strlen(text) : 0;
    name = new char[len + 1];
    if (len)
        std::memcpy(name, text, len);
    name[len] = 0;
    TRACE_END;
}

cHNod::~cHNod()
{
    TRACE_BEGIN("cHNod::~cHNod");
    delete[] name;
    TRACE_END;
}

cStrHash::cStrHash(int bucketCount)
{
    TRACE_BEGIN("cStrHash::cStrHash");
    // Keys are remainders by the count: a table needs at least one bucket.
    count = bucketCount > 0 ? bucketCount : 1;
    buckets = new cHNod*[count];
    MakeHeads();
    TRACE_END;
}

cStrHash::~cStrHash()
{
    TRACE_BEGIN("cStrHash::~cStrHash");
    DestroyChains();
    delete[] buckets;
    buckets = nullptr;
    TRACE_END;
}

void cStrHash::MakeHeads()
{
    for (int i = 0; i < count; ++i)
        buckets[i] = new cHNod(nullptr, "", -1);
}

void cStrHash::DestroyChains()
{
    for (int i = 0; i < count; ++i) {
        cHNod* n = buckets[i];
        while (n) {
            cHNod* next = n->next;
            delete n;
            n = next;
        }
        buckets[i] = nullptr;
    }
}

int cStrHash::GetKey(const char* name, int bucketCount)
{
    TRACE_BEGIN("cStrHash::GetKey");
    if (!name || bucketCount <= 0)
        return 0;
    long long sum = 0;
    for (const char* p = name; *p && *p != ' '; ++p)
        sum += static_cast<signed char>(*p);
    int key = static_cast<int>(sum % bucketCount);
    // Bytes above 127 count negative; fold a negative remainder back into range
    // (ASCII names never get here, so their buckets stay as they always were).
    if (key < 0)
        key += bucketCount;
    return key;
    TRACE_END;
}

int cStrHash::Key(const char* name) const
{
    TRACE_BEGIN("cStrHash::Key");
    return GetKey(name, count);
    TRACE_END;
}

void cStrHash::Add(const char* name, int value)
{
    TRACE_BEGIN("cStrHash::Add");
    if (!name)
        return;
    cHNod* n = buckets[Key(name)];
    // Appending at the tail keeps entries in insertion order within a chain.
    while (n->next)
        n = n->next;
    n->next = new cHNod(nullptr, name, value);
    TRACE_END;
}

void cStrHash::Delete(int value)
{
    TRACE_BEGIN("cStrHash::Delete");
    for (int i = 0; i < count; ++i)
        for (cHNod* n = buckets[i]->next; n; n = n->next)
            if (n->value == value) {
                Delete(n);
                return;
            }
    TRACE_END;
}

void cStrHash::Delete(cHNod* node)
{
    TRACE_BEGIN("cStrHash::Delete");
    if (!node)
        return;
    // The predecessor is sought in the bucket of the node's own name; a node not in that chain is
    // left alone.
    for (cHNod* prev = buckets[Key(node->name)]; prev->next; prev = prev->next)
        if (prev->next == node) {
            prev->next = node->next;
            delete node;
            return;
        }
    TRACE_END;
}

void cStrHash::Empty()
{
    TRACE_BEGIN("cStrHash::Empty");
    DestroyChains();
    // Fresh heads keep Add and Find usable after emptying.
    MakeHeads();
    TRACE_END;
}
