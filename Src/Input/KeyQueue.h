// The ring of released keys: the keyboard pushes the scan code of every key it reads released, the console
// takes them oldest first. A full ring drops its oldest code.
#pragma once
#include <cstdint>

class cKeyQueue {
public:
    enum { CAPACITY = 1024 };

    cKeyQueue() { Clear(); }

    // The code with whether a shift was down when its key went down.
    void Push(uint8_t code, int shifted = 0);
    // The oldest code, or -1 when the ring is empty; its shift into *shifted when given.
    int Pop(int* shifted = nullptr);
    // The oldest code without taking it, or -1.
    int Peek(int* shifted = nullptr) const;
    void Clear();
    int Count() const { return newest + 1; }

    uint8_t storage[CAPACITY];
    int32_t capacity;
    int32_t newest; // index of the newest code counted from the oldest; -1 when empty
    int32_t oldest; // ring position of the oldest code
    // Beside storage, slot for slot: 1 where the code's key was typed shifted.
    uint8_t shifts[CAPACITY];
};
