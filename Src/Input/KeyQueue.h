// The ring of released keys: the keyboard pushes the scan code of every key it reads released, the console
// takes them oldest first. A full ring drops its oldest code.
#pragma once
#include <cstdint>

class cKeyQueue {
public:
    enum { CAPACITY = 1024 };

    cKeyQueue() { Clear(); }

    void Push(uint8_t code);
    // The oldest code, or -1 when the ring is empty.
    int Pop();
    void Clear();
    int Count() const { return newest + 1; }

    uint8_t storage[CAPACITY];
    int32_t capacity;
    int32_t newest; // index of the newest code counted from the oldest; -1 when empty
    int32_t oldest; // ring position of the oldest code
};
