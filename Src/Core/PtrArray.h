// Growable array of element pointers. The array owns its slot array, never the elements.
#pragma once
#include <cstring>

template <class T = void>
class cPtrArray {
public:
    T** items;
    int capacity;
    int last;  // index of the last element, -1 when empty
    int grow;

    cPtrArray(int initialCapacity, int growStep)
        : items(nullptr), capacity(initialCapacity > 0 ? initialCapacity : 0), last(-1), grow(growStep)
    {
        if (capacity > 0)
            items = new T*[capacity];
    }
    // Virtual so that owners holding a derived table through this type release it whole.
    virtual ~cPtrArray() { Free(); }

    cPtrArray(const cPtrArray&) = delete;
    cPtrArray& operator=(const cPtrArray&) = delete;

    virtual void Clear() { last = -1; }

    // Returns the new element's index; grows by the step once every slot is taken.
    int Append(T* element)
    {
        if (capacity - last < 2) {
            // A step of 0 (or an array that was freed) still grows, one slot at a time.
            int step = grow > 0 ? grow : 1;
            T** bigger = new T*[capacity + step];
            if (last >= 0)
                std::memcpy(bigger, items, sizeof(T*) * (last + 1));
            delete[] items;
            items = bigger;
            capacity += step;
        }
        items[++last] = element;
        return last;
    }

    // Moves the last element into slot i: the order is not kept.
    void Remove(int i)
    {
        if (i < 0 || i > last)
            return;
        if (i < last)
            items[i] = items[last];
        --last;
    }

    void Free()
    {
        delete[] items;
        items = nullptr;
        capacity = 0;
        last = -1;
        grow = 0;
    }

    int Count() const { return last + 1; }
    // Null outside the elements.
    T* Get(int i) const { return i >= 0 && i <= last ? items[i] : nullptr; }
    T*& operator[](int i) { return items[i]; }
    T* operator[](int i) const { return items[i]; }
};
