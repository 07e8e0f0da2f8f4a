// Min-heap of element pointers ordered by the owner's compare function. Slots are 1-based:
// slot 1 is the first element, the children of slot h are 2h and 2h + 1. Elements are not owned.
#pragma once
#include <cstring>

template <class T>
class cPriorityQueue {
public:
    // Above 0 when *a must come after *b.
    typedef int (*tCompare)(T** a, T** b);

    T** items;
    tCompare compare;
    int capacity;  // slot 0 included
    int count;
    int grow;

    cPriorityQueue(int initialCapacity, int growStep, tCompare cmp)
        : items(nullptr), compare(cmp), capacity(initialCapacity > 0 ? initialCapacity : 0), count(0), grow(growStep)
    {
        if (capacity > 0)
            items = new T*[capacity];
    }
    virtual ~cPriorityQueue()
    {
        delete[] items;
        items = nullptr;
        capacity = count = grow = 0;
    }

    cPriorityQueue(const cPriorityQueue&) = delete;
    cPriorityQueue& operator=(const cPriorityQueue&) = delete;

    virtual void Move(int dst, int src) { items[dst] = items[src]; }
    virtual void Set(int index, T** element) { items[index] = *element; }
    virtual void OnRemove(int index) {}

    virtual void Remove(int i)
    {
        if (count == 0 || i < 1 || i > count)
            return;
        OnRemove(i);
        SiftDown(i);
    }

    void Push(T** element)
    {
        // Slot count + 1 must exist; a queue made with capacity 0 or 1 grows until it does.
        while (count >= capacity - 1) {
            int step = grow > 0 ? grow : 1;
            T** bigger = new T*[capacity + step];
            if (items)
                std::memcpy(bigger, items, sizeof(T*) * (count + 1));
            delete[] items;
            items = bigger;
            capacity += step;
        }
        int h = ++count;
        while (h > 1 && compare(&items[h / 2], element) > 0) {
            Move(h, h / 2);
            h /= 2;
        }
        Set(h, element);
    }

    // The first element, or null when empty.
    T* First() const { return count > 0 ? items[1] : nullptr; }

    T* Pop()
    {
        if (count == 0)
            return nullptr;
        OnRemove(1);
        T* taken = items[1];
        SiftDown(1);
        return taken;
    }

    int Count() const { return count; }

private:
    // The former last element fills the hole at slot h; count drops by one.
    void SiftDown(int h)
    {
        int from = count--;
        T** x = &items[from];  // never overwritten below: every slot written is at most count
        int hole = h;
        int c = 2 * hole;
        while (c <= count) {
            if (c < count && compare(&items[c + 1], &items[c]) < 0)
                ++c;
            if (compare(x, &items[c]) <= 0)
                break;
            Move(hole, c);
            hole = c;
            c = 2 * c;
        }
        // A hole taken from another subtree may need the element to rise instead.
        if (hole == h && hole <= count) {
            while (hole > 1 && compare(&items[hole / 2], x) > 0) {
                Move(hole, hole / 2);
                hole /= 2;
            }
        }
        if (hole != from)
            Move(hole, from);
    }
};
