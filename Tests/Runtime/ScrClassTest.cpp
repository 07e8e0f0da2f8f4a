/*
 * Checks cScrClass lookups on a class built by hand. Function and variable searches match names
 * exactly and stop at the variable count. GetAtb picks the class's base table or a state's by
 * index, and the state hash maps names to indices. A second test checks that a new tFncHandle is
 * empty. It also checks that a key made with the state bucket count matches the key a hash of that
 * size gives for the same name.
 */
#include "Core/StrHash.h"
#include "Script/Runtime/ScrClass.h"

#include <gtest/gtest.h>

namespace {

template <class T>
T* Named(const char* name)
{
    T* r = new T;
    r->name = ScrCopyText(name);
    return r;
}

// Entry numbers count up from firstEntry, so Table(11, 200 + 100 * 1) gives the Attack state
// entries 300 to 310, and its entry 3 is 303.
tFncEntry* Table(int entries, int firstEntry)
{
    tFncEntry* t = new tFncEntry[entries];
    for (int i = 0; i < entries; ++i)
        t[i] = tFncEntry{firstEntry + i, 4, 0};
    return t;
}

}  // namespace

// A class of two functions, three variables of which two are counted, and two states.
TEST(ScrClass, SearchesAndTablesOfAClass)
{
    cScrClass c;
    EXPECT_EQ(c.SearchFnc("Fire", 0), -1);  // no functions at all
    EXPECT_EQ(c.SearchVar("health", 0), -1);

    c.name = ScrCopyText("cMyShip");
    c.functions = new cPtrArray<cFncClass>(2, 1);
    c.functions->Append(Named<cFncClass>("Fire"));
    c.functions->Append(Named<cFncClass>("Fire"));
    c.functions->items[1]->paramTypes = new int32_t[2];
    c.variables = new cPtrArray<cVarClass>(3, 1);
    // Only the first two of the three variables are counted by searches.
    c.varCount = 2;
    for (const char* v : {"health", "Armor", "hidden"})
        c.variables->Append(Named<cVarClass>(v));
    c.baseTable = Table(11, 100);
    c.states = new cPtrArray<cStaClass>(2, 1);
    c.stateHash = new cStrHash(SCRCLASS_STATE_BUCKETS);
    for (int s = 0; s < 2; ++s) {
        cStaClass* st = Named<cStaClass>(s ? "Attack" : "Idle");
        st->baseTable = Table(11, 200 + 100 * s);
        st->functions = new cPtrArray<cFncClass>(1, 1);
        st->functions->Append(Named<cFncClass>("Fire"));
        st->fncHash = new cStrHash(SCRCLASS_STATE_BUCKETS);
        st->fncHash->Add("Fire", 0);
        // Append returns the new index, so the hash stores Idle as 0 and Attack as 1.
        c.stateHash->Add(st->name, c.states->Append(st));
    }

    EXPECT_EQ(c.SearchFnc("Fire", 0), 0);  // the first of equal names
    EXPECT_EQ(c.SearchFnc("fire", 0), -1);
    EXPECT_EQ(c.SearchVar("Armor", 0), 1);
    EXPECT_EQ(c.SearchVar("armor", 0), -1);
    EXPECT_EQ(c.SearchVar("hidden", 0), -1);  // beyond the variable count
    EXPECT_EQ(c.GetAtb(-1)[0].entry, 100);
    EXPECT_EQ(c.GetAtb(1)[3].entry, 303);
    EXPECT_EQ(c.GetAtb(0)[0].entry, 200);
    EXPECT_EQ(c.GetAtb(2), nullptr);
    EXPECT_EQ(c.stateHash->Find("Attack"), 1);
}

TEST(ScrClass, NewHandleIsEmpty)
{
    tFncHandle h;
    EXPECT_EQ(h.classIndex, -1);
    EXPECT_EQ(h.name, nullptr);
    EXPECT_EQ(h.entry, 0);
    EXPECT_EQ(h.native, 0);
    h.name = ScrCopyText("Update");
    h.nameKey = cStrHash::GetKey(h.name, SCRCLASS_STATE_BUCKETS);
    cStrHash stateFunctions(SCRCLASS_STATE_BUCKETS);
    EXPECT_EQ(stateFunctions.Key(h.name), h.nameKey);
}
