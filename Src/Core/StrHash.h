// Name to 32-bit value table with a fixed number of buckets. Names compare up to their
// first NUL or blank, so "name and more words" finds the entry of "name".
#pragma once
#include <cstring>

class cHNod {
public:
    cHNod(cHNod* next, const char* name, int value);
    virtual ~cHNod();

    cHNod(const cHNod&) = delete;
    cHNod& operator=(const cHNod&) = delete;

    cHNod* next;
    char* name;  // owned copy
    int value;
};

class cStrHash {
public:
    explicit cStrHash(int bucketCount);
    virtual ~cStrHash();

    cStrHash(const cStrHash&) = delete;
    cStrHash& operator=(const cStrHash&) = delete;

    int Key(const char* name) const;
    static int GetKey(const char* name, int bucketCount);

    // Appends without looking for an existing entry: the first one added is the one found.
    void Add(const char* name, int value);
    // Value of the first entry of that name, or -1.
    int Find(const char* name) const
    {
        if (!name)
            return -1;
        for (cHNod* n = buckets[Key(name)]->next; n; n = n->next)
            if (SameName(n->name, name))
                return n->value;
        return -1;
    }
    // The same, but only a whole-name match counts: "tex a" and "tex b" stay apart. The bucket
    // is still chosen by the text before the first blank.
    int FindExact(const char* name) const
    {
        if (!name)
            return -1;
        for (cHNod* n = buckets[Key(name)]->next; n; n = n->next)
            if (std::strcmp(n->name, name) == 0)
                return n->value;
        return -1;
    }
    // Removes the first entry holding the value, buckets and chains in order.
    void Delete(int value);
    void Delete(cHNod* node);
    // Removes every entry; the bucket count stays.
    void Empty();

    // Equal up to the first NUL or blank of each.
    static bool SameName(const char* stored, const char* query)
    {
        for (int i = 0;; ++i) {
            bool storedEnds = stored[i] == 0 || stored[i] == ' ';
            bool queryEnds = query[i] == 0 || query[i] == ' ';
            if (storedEnds || queryEnds)
                return storedEnds && queryEnds;
            if (stored[i] != query[i])
                return false;
        }
    }

    cHNod** buckets;  // each bucket starts with a head node ("", -1) that is never matched
    int count;

private:
    void MakeHeads();
    void DestroyChains();
};
