// The queue of released keys: the keyboard appends the scan code of every key it reports
// released, the console takes them oldest first.
#pragma once
#include <cstdint>

class cKeyQueue {
public:
    enum { CAPACITY = 1024 };

    cKeyQueue() { Clear(); }

    // Appends a scan code; a full ring drops its oldest code.
    void Push(uint8_t code);
    // The oldest code, or -1 when the queue is empty.
    int Pop();
    void Clear();
    int Count() const { return last + 1; }

    int32_t capacity;
    int32_t last;  // index of the newest code counted from read; -1 when empty
    int32_t read;  // ring position of the oldest code

private:
    uint8_t ring[CAPACITY];
};
