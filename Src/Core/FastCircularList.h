// A ring of the last few vectors, indexed with a mask so that adding never allocates or
// divides. Keeps at most capacity - 1 entries: the slot after the newest stays free.
#pragma once
#include "Core/Vector.h"

class cFastCircularList {
public:
    // The capacity must be a power of two; anything else is a fatal error.
    explicit cFastCircularList(int capacity);
    ~cFastCircularList();
    cFastCircularList(const cFastCircularList&) = delete;
    cFastCircularList& operator=(const cFastCircularList&) = delete;

    void Append(const tVector3& v);
    void Clear() { count = head = 0; }
    // The mean of the kept entries; zero when there are none.
    tVector3 Average() const;
    int Count() const { return count; }
    int Capacity() const { return capacity; }

private:
    tVector3* buffer;
    int capacity;
    int count;
    int head;  // the oldest entry
    int mask;
};
