/*
 * Unit tests for four containers. cPtrArray is a pointer array with a capacity, a grow step and a
 * last index. cPriorityQueue is a 1-based min-heap whose Move, Set and OnRemove hooks let an owner
 * track positions. cIndexHeap is an int min-heap that returns -1 when empty. cStrHash maps names
 * to values in bucket chains keyed by byte sums. The randomised tests drive each container from a
 * fixed-seed tLcg and check it step by step against a std::multiset model.
 */
#include "Core/IndexHeap.h"
#include "Core/PriorityQueue.h"
#include "Core/PtrArray.h"
#include "Core/StrHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Small fixed-seed generator for the randomised checks.
struct tLcg {
    uint32_t state;
    // Unsigned arithmetic wraps modulo 2^32. Dropping the low 8 bits avoids the LCG's short
    // low-bit cycles. range must not be 0, so callers pass Count() only when it is positive.
    uint32_t Next(uint32_t range)
    {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % range;
    }
};

}  // namespace

// ---- cPtrArray

TEST(PtrArray, GrowsByTheStepOnlyWhenEverySlotIsTaken)
{
    int v[6];
    // Capacity 4 with a grow step of 3.
    cPtrArray<int> a(4, 3);
    int** first = a.items;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a.Append(&v[i]), i);
    EXPECT_EQ(a.capacity, 4);
    EXPECT_EQ(a.items, first);
    // The fifth append finds every slot taken and grows 4 + 3 = 7. last is the index of the last
    // element, not a count.
    EXPECT_EQ(a.Append(&v[4]), 4);
    EXPECT_EQ(a.capacity, 7);
    EXPECT_EQ(a.last, 4);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a[i], &v[i]);
}

TEST(PtrArray, RemoveSwapsInTheLastElement)
{
    int v[3];
    cPtrArray<int> a(4, 4);
    for (int& x : v)
        a.Append(&x);

    // Indices outside 0..last are ignored.
    a.Remove(3);  // beyond the last: nothing
    a.Remove(-1);
    EXPECT_EQ(a.Count(), 3);

    // Removing slot 0 moves the last pointer, v[2], into it, so Remove does not keep order.
    a.Remove(0);
    ASSERT_EQ(a.last, 1);
    EXPECT_EQ(a[0], &v[2]);
    EXPECT_EQ(a[1], &v[1]);

    a.Remove(1);  // the last one only lowers last
    ASSERT_EQ(a.last, 0);
    EXPECT_EQ(a[0], &v[2]);
}

TEST(PtrArray, ClearKeepsTheSlots)
{
    int v[5];
    cPtrArray<int> a(2, 2);
    for (int& x : v)
        a.Append(&x);
    int** slots = a.items;
    int capacity = a.capacity;
    // Clear resets last to -1 but keeps the buffer and capacity, so a later append reuses the same
    // slots.
    a.Clear();
    EXPECT_EQ(a.last, -1);
    // Get past last returns nullptr instead of a stale slot.
    EXPECT_EQ(a.Get(0), nullptr);
    EXPECT_EQ(a.Append(&v[3]), 0);
    EXPECT_EQ(a.items, slots);
    EXPECT_EQ(a.capacity, capacity);
}

TEST(PtrArray, FreedArrayIsEmptyAndSafe)
{
    int v[2];
    cPtrArray<int> a(1, 1);
    a.Append(&v[0]);
    a.Append(&v[1]);
    // Free releases the buffer and zeroes capacity and grow. Get, Remove and Count must then cope
    // with a null array.
    a.Free();
    EXPECT_EQ(a.items, nullptr);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.grow, 0);
    EXPECT_EQ(a.last, -1);  // empty, not "one element"
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Get(0), nullptr);
    a.Remove(0);
    EXPECT_EQ(a.last, -1);
    // A careless append after Free must not write into a null array.
    EXPECT_EQ(a.Append(&v[1]), 0);
    EXPECT_EQ(a[0], &v[1]);
    EXPECT_GE(a.capacity, 1);
}

TEST(PtrArray, ZeroGrowStepStillTakesElements)
{
    int v[3];
    // With a grow step of 0, appends past capacity 1 still succeed, so growth takes at least one
    // slot.
    cPtrArray<int> a(1, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a.Append(&v[i]), i);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a[i], &v[i]);
}

// ---- cPriorityQueue

namespace {

struct tItem {
    int key;
    int slot;  // kept up to date by the queue's hooks
};

// Returns a negative value when a's key is smaller. The subtraction stays in range for the small
// keys used here.
int CompareItems(tItem** a, tItem** b)
{
    return (*a)->key - (*b)->key;
}

// Tracks every element's slot through the hooks, as owners that remove by position do.
class cTrackedQueue : public cPriorityQueue<tItem> {
public:
    cTrackedQueue(int capacity, int grow) : cPriorityQueue<tItem>(capacity, grow, CompareItems) {}
    void Move(int dst, int src) override
    {
        cPriorityQueue<tItem>::Move(dst, src);
        items[dst]->slot = dst;
    }
    void Set(int index, tItem** element) override
    {
        cPriorityQueue<tItem>::Set(index, element);
        items[index]->slot = index;
    }
    // Runs while the element is still at index, before it leaves the heap.
    void OnRemove(int index) override
    {
        removed.push_back(index);
        items[index]->slot = -1;
    }
    // Push takes a pointer to the element pointer, hence &item.
    void Add(tItem* item) { Push(&item); }

    // Heap order and the slot each element believes it is in.
    ::testing::AssertionResult Valid() const
    {
        for (int i = 1; i <= count; ++i) {
            if (items[i]->slot != i)
                return ::testing::AssertionFailure() << "slot " << i << " holds an element at " << items[i]->slot;
            if (i > 1 && items[i / 2]->key > items[i]->key)
                return ::testing::AssertionFailure() << "slot " << i << " is above its parent";
        }
        return ::testing::AssertionSuccess();
    }
    std::vector<int> removed;
};

}  // namespace

TEST(PriorityQueue, CapacitySixteenHoldsFifteenBeforeGrowing)
{
    // Capacity 16 with 1-based slots holds 15 elements. The 16th push grows it by the step to 32.
    std::vector<tItem> v(17);
    cTrackedQueue q(16, 16);
    for (int i = 0; i < 15; ++i) {
        v[i].key = 15 - i;
        q.Add(&v[i]);
    }
    EXPECT_EQ(q.capacity, 16);
    v[15].key = 0;
    q.Add(&v[15]);
    EXPECT_EQ(q.capacity, 32);
    EXPECT_EQ(q.Count(), 16);
    EXPECT_TRUE(q.Valid());
    // Keys went in as 15..1 and then 0, and come out ascending. Pop on an empty queue returns
    // nullptr.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(q.Pop()->key, k);
    EXPECT_EQ(q.Pop(), nullptr);
}

TEST(PriorityQueue, SingleElementPopAndRemoveEmpty)
{
    tItem a{3, 0};
    cTrackedQueue q(4, 4);
    q.Add(&a);
    EXPECT_EQ(q.Pop(), &a);
    EXPECT_EQ(q.Count(), 0);
    EXPECT_EQ(q.First(), nullptr);
    // Pop reports removing slot 1 through OnRemove.
    EXPECT_EQ(q.removed, std::vector<int>{1});

    q.Add(&a);
    q.Remove(1);
    EXPECT_EQ(q.Count(), 0);

    q.removed.clear();
    q.Remove(1);  // nothing left: the hook is not called
    q.Add(&a);
    // With one element, slots 0 and 2 are out of range: nothing is removed and no hook runs.
    q.Remove(0);
    q.Remove(2);
    EXPECT_TRUE(q.removed.empty());
    EXPECT_EQ(q.Count(), 1);
}

TEST(PriorityQueue, ZeroCapacityAndStepStillHold)
{
    // Run under valgrind: the first push must not write past a one-slot array.
    std::vector<tItem> v(3);
    // With capacity and step both 0, the queue must still grow before every push.
    cTrackedQueue q(0, 0);
    for (int i = 0; i < 3; ++i) {
        v[i].key = 3 - i;
        q.Add(&v[i]);
    }
    EXPECT_GT(q.capacity, q.Count());
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(q.Pop()->key, k);
    EXPECT_EQ(q.Pop(), nullptr);
}

TEST(PriorityQueue, TieRules)
{
    // An equal element pushed stays below its parent.
    tItem a{1, 0}, b{5, 0}, c{5, 0}, d{5, 0}, e{9, 0};
    // b and c sit under a. d goes to slot 4 under b (4 / 2 = 2) and stays there because its key
    // equals b's.
    cTrackedQueue q(8, 8);
    q.Add(&a);
    q.Add(&b);
    q.Add(&c);
    EXPECT_EQ(q.items[2], &b);
    EXPECT_EQ(q.items[3], &c);
    q.Add(&d);
    EXPECT_EQ(q.items[4], &d);

    // The former last element stops above a child equal to it.
    EXPECT_EQ(q.Pop(), &a);
    EXPECT_EQ(q.First(), &d);
    EXPECT_TRUE(q.Valid());

    // Among equal children the left one moves up.
    cTrackedQueue r(8, 8);
    r.Add(&a);
    r.Add(&b);
    r.Add(&c);
    r.Add(&e);
    EXPECT_EQ(r.Pop(), &a);
    EXPECT_EQ(r.First(), &b);
    EXPECT_EQ(r.items[2], &e);
    EXPECT_EQ(r.items[3], &c);

    // Equal keys come out together, before any later key.
    std::vector<int> keys;
    while (tItem* x = r.Pop())
        keys.push_back(x->key);
    EXPECT_EQ(keys, (std::vector<int>{5, 5, 9}));
}

TEST(PriorityQueue, RemovedSlotFilledFromAnotherSubtreeRises)
{
    // The pushes build 1 at the root, 10 and 2 below it, 11 and 12 under 10, and 3 and 4 under 2.
    // This leaves 11 in slot 4 and 4 last in slot 7.
    int keys[] = {1, 10, 2, 11, 12, 3, 4};
    std::vector<tItem> v;
    for (int k : keys)
        v.push_back({k, 0});
    cTrackedQueue q(4, 4);
    for (tItem& x : v)
        q.Add(&x);
    ASSERT_EQ(q.items[4]->key, 11);
    q.Remove(4);  // the last element (4) lands under 10 and must rise above it
    EXPECT_TRUE(q.Valid());
    std::vector<int> out;
    while (tItem* x = q.Pop())
        out.push_back(x->key);
    EXPECT_EQ(out, (std::vector<int>{1, 2, 3, 4, 10, 12}));
}

TEST(PriorityQueue, RandomPushRemovePopKeepsOrder)
{
    tLcg rng{7};
    std::vector<tItem> pool(400);
    std::multiset<int> model;
    // Small capacity and step force many regrowths during the run.
    cTrackedQueue q(2, 3);
    size_t used = 0;
    for (int step = 0; step < 2000; ++step) {
        // 0-4 push while the pool lasts, 5-7 remove a random slot, 8-9 pop. When the pool is used
        // up, a push roll falls through to a remove.
        uint32_t op = rng.Next(10);
        if (op < 5 && used < pool.size()) {
            tItem* x = &pool[used++];
            x->key = static_cast<int>(rng.Next(50));
            q.Add(x);
            model.insert(x->key);
        } else if (op < 8 && q.Count() > 0) {
            // A random occupied slot in 1..Count(). The key is read first so the model can erase
            // one copy of it.
            int i = 1 + static_cast<int>(rng.Next(q.Count()));
            int key = q.items[i]->key;
            q.Remove(i);
            model.erase(model.find(key));
        } else if (q.Count() > 0) {
            tItem* x = q.Pop();
            ASSERT_EQ(x->key, *model.begin());
            // OnRemove marks the popped element as out of the heap.
            EXPECT_EQ(x->slot, -1);
            model.erase(model.begin());
        }
        ASSERT_EQ(q.Count(), static_cast<int>(model.size()));
        ASSERT_TRUE(q.Valid()) << "step " << step;
    }
}

// ---- cIndexHeap

TEST(IndexHeap, SmallestFirstWithDuplicates)
{
    cIndexHeap h(16, 16);
    // Pop on an empty heap returns -1. Duplicate values are kept and come out side by side.
    EXPECT_EQ(h.Pop(), -1);
    for (int i : {5, 2, 9, 2})
        h.Push(i);
    std::vector<int> out;
    for (int i = 0; i < 5; ++i)
        out.push_back(h.Pop());
    EXPECT_EQ(out, (std::vector<int>{2, 2, 5, 9, -1}));
}

TEST(IndexHeap, GrowthPointAndRandomOrder)
{
    cIndexHeap h(16, 16);
    // Same growth point as the queue: 15 values fit in capacity 16, and the 16th doubles it.
    for (int i = 0; i < 15; ++i)
        h.Push(100 - i);
    EXPECT_EQ(h.capacity, 16);
    h.Push(0);
    EXPECT_EQ(h.capacity, 32);
    for (int i = 0; i < 16; ++i)
        h.Pop();
    EXPECT_EQ(h.Count(), 0);

    tLcg rng{11};
    std::multiset<int> model;
    for (int step = 0; step < 3000; ++step) {
        // About two pushes for every pop. Each pop must return the model's smallest value, or -1
        // when it is empty.
        if (rng.Next(3) != 0) {
            int v = static_cast<int>(rng.Next(200));
            h.Push(v);
            model.insert(v);
        } else {
            int expected = model.empty() ? -1 : *model.begin();
            ASSERT_EQ(h.Pop(), expected) << "step " << step;
            if (!model.empty())
                model.erase(model.begin());
        }
    }
}

TEST(IndexHeap, ZeroCapacityAndStepStillHold)
{
    cIndexHeap h(0, 0);
    for (int i : {3, 1, 2})
        h.Push(i);
    EXPECT_EQ(h.Pop(), 1);
    EXPECT_EQ(h.Pop(), 2);
    EXPECT_EQ(h.Pop(), 3);
    EXPECT_EQ(h.Pop(), -1);
}

// ---- cStrHash

TEST(StrHash, KeysSumSignedBytesUpToNulOrBlank)
{
    // The key is the sum of the name's chars up to the first NUL or blank, modulo buckets. "Speed"
    // gives 497 % 64 = 49, and " abc" stops at once with 0.
    struct {
        const char* name;
        int buckets;
        int key;
    } cases[] = {
        {"", 10, 0},
        {" abc", 10, 0},
        {"ab", 10, (97 + 98) % 10},
        {"ab cd", 10, (97 + 98) % 10},
        {"Speed", 64, (83 + 112 + 101 + 101 + 100) % 64},
        {"cBaseClass", 128, (99 + 66 + 97 + 115 + 101 + 67 + 108 + 97 + 115 + 115) % 128},
        {"abc", 1, 0},
    };
    for (const auto& c : cases) {
        cStrHash h(c.buckets);
        EXPECT_EQ(h.Key(c.name), c.key) << c.name;
        // The static GetKey agrees with the member Key.
        EXPECT_EQ(cStrHash::GetKey(c.name, c.buckets), c.key) << c.name;
    }
}

TEST(StrHash, HighBytesStayInRange)
{
    // Bytes above 127 count as negative: these sums are below zero.
    const char* names[] = {"\xff", "\x80\x80\x80", "a\xe9\xe9\xe9", "\xc3\xa9t\xc3\xa9"};
    for (int buckets : {1, 7, 32, 128}) {
        cStrHash h(buckets);
        for (int i = 0; i < 4; ++i) {
            int key = h.Key(names[i]);
            EXPECT_GE(key, 0);
            EXPECT_LT(key, buckets);
            // Adding and finding in the same loop shows that every key stays a valid bucket index.
            h.Add(names[i], i);
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(h.Find(names[i]), i) << buckets;
    }
    // -1 % 7 would be -1: folded into the last bucket.
    EXPECT_EQ(cStrHash::GetKey("\xff", 7), 6);
}

TEST(StrHash, NamesMatchUpToTheirFirstBlank)
{
    // Both the stored name and the query are compared only up to their first blank, and case
    // matters. A leading blank, an empty string or a null query finds nothing.
    cStrHash h(16);
    h.Add("Fire", 1);
    h.Add("Move ahead", 2);
    struct {
        const char* query;
        int value;
    } cases[] = {
        {"Fire", 1},     {"Fire at will", 1}, {"Fir", -1},     {"Fires", -1}, {"fire", -1},
        {"Move", 2},     {"Move back", 2},    {"Moves", -1},   {"", -1},      {" Fire", -1},
        {nullptr, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(h.Find(c.query), c.value) << (c.query ? c.query : "(null)");
}

TEST(StrHash, DuplicatesAndDeletion)
{
    cStrHash h(1);  // one chain: entries in the order added
    h.Add("alpha one", 10);
    h.Add("alpha two", 11);
    h.Add("beta", 12);
    // A null name is still added as an entry with value 13, at the end of the chain.
    h.Add(nullptr, 13);
    EXPECT_EQ(h.Find("alpha"), 10);
    EXPECT_EQ(h.Find("alpha two"), 10);  // same identity as the first

    h.Delete(99);  // held by no entry
    h.Delete(-1);  // the head's value: heads are never removed
    EXPECT_EQ(h.Find("alpha"), 10);
    EXPECT_EQ(h.Find("beta"), 12);
    EXPECT_EQ(h.buckets[0]->value, -1);

    // Removing value 10 removes "alpha one", so "alpha" now finds "alpha two" with 11.
    h.Delete(10);
    EXPECT_EQ(h.Find("alpha"), 11);
    h.Delete(h.buckets[0]);  // the head node stays
    EXPECT_EQ(h.Find("beta"), 12);

    // The chain is now head, "alpha two", "beta" and then the null-named entry.
    cHNod* beta = h.buckets[0]->next->next;
    ASSERT_EQ(beta->value, 12);
    h.Delete(beta);
    EXPECT_EQ(h.Find("beta"), -1);
    EXPECT_EQ(h.Find("alpha"), 11);
}

TEST(StrHash, DeleteByValueTakesTheFirstInBucketOrder)
{
    cStrHash h(4);
    h.Add("b", 5);  // bucket 98 % 4 = 2
    h.Add("a", 5);  // bucket 97 % 4 = 1
    // Bucket 1 is scanned before bucket 2, so "a" is the entry removed.
    h.Delete(5);
    EXPECT_EQ(h.Find("a"), -1);
    EXPECT_EQ(h.Find("b"), 5);
}

TEST(StrHash, EmptyThenReuse)
{
    cStrHash h(8);
    std::map<std::string, int> names;
    for (int i = 0; i < 50; ++i) {
        std::string n = "name" + std::to_string(i);
        h.Add(n.c_str(), i);
        names[n] = i;
    }
    for (const auto& kv : names)
        ASSERT_EQ(h.Find(kv.first.c_str()), kv.second);
    // Empty drops every entry but keeps all 8 bucket heads, each with no next node, so the table
    // can be reused.
    h.Empty();
    EXPECT_EQ(h.count, 8);
    for (const auto& kv : names)
        EXPECT_EQ(h.Find(kv.first.c_str()), -1);
    for (int i = 0; i < 8; ++i) {
        ASSERT_NE(h.buckets[i], nullptr);
        EXPECT_EQ(h.buckets[i]->next, nullptr);
    }
    h.Add("name3", 30);
    EXPECT_EQ(h.Find("name3"), 30);
}

TEST(StrHash, NoBucketsMeansOne)
{
    // A bucket count of 0 is treated as 1, both in GetKey and in the constructor.
    EXPECT_EQ(cStrHash::GetKey("abc", 0), 0);
    cStrHash h(0);
    EXPECT_EQ(h.count, 1);
    h.Add("abc", 4);
    EXPECT_EQ(h.Find("abc"), 4);
}
