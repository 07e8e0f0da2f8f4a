/*
 * Keeps free indices in a binary min-heap stored from slot 1, growing its array by the grow step
 * when full; Push sifts a new index up and Pop moves the last index down from the root.
 */
#include "Core/IndexHeap.h"

#include <cstring>

cIndexHeap::cIndexHeap(int initialCapacity, int growStep)
    : items(nullptr), capacity(initialCapacity > 0 ? initialCapacity : 0), count(0), grow(growStep)
{
    if (capacity > 0)
        items = new int[capacity];
}

cIndexHeap::~cIndexHeap()
{
    delete[] items;
    items = nullptr;
    capacity = count = grow = 0;
}

void cIndexHeap::Push(int index)
{
    // Slot count + 1 must exist; a heap made with capacity 0 or 1 grows until it does.
    while (count >= capacity - 1) {
        // With capacity 0 and step 0, each pass adds one slot: capacity 1, then 2, so slot 1
        // exists.
        int step = grow > 0 ? grow : 1;
        int* bigger = new int[capacity + step];
        if (items)
            std::memcpy(bigger, items, sizeof(int) * (count + 1));
        delete[] items;
        items = bigger;
        capacity += step;
    }
    // An index equal to its parent stays below it.
    int h = ++count;
    while (h > 1 && items[h / 2] > index) {
        items[h] = items[h / 2];
        h /= 2;
    }
    items[h] = index;
}

int cIndexHeap::Pop()
{
    if (count == 0)
        return -1;
    // Example: heap 1,3,2 pops 1, then 2 fills the root since it is not above the child 3.
    int top = items[1];
    int x = items[count--];
    int hole = 1;
    int c = 2;
    while (c <= count) {
        if (c < count && items[c + 1] < items[c])
            ++c;
        if (x <= items[c])
            break;
        items[hole] = items[c];
        hole = c;
        c *= 2;
    }
    items[hole] = x;
    return top;
}
