// Min-heap of free indices, so that the smallest free index is handed out first.
#pragma once

class cIndexHeap {
public:
    int* items;  // 1-based slots, slot 0 unused
    int capacity;
    int count;
    int grow;

    cIndexHeap(int initialCapacity, int growStep);
    virtual ~cIndexHeap();

    cIndexHeap(const cIndexHeap&) = delete;
    cIndexHeap& operator=(const cIndexHeap&) = delete;

    void Push(int index);
    // The smallest index held, or -1 when empty.
    int Pop();
    int Count() const { return count; }
};
