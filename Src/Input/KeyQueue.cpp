/*
 * Keeps key codes in a fixed ring where newest counts from oldest, so each slot is (oldest +
 * newest) modulo capacity.
 */
#include "Input/KeyQueue.h"

void cKeyQueue::Push(uint8_t code, int shifted)
{
    ++newest;
    const int at = (oldest + newest) % capacity;
    storage[at] = code;
    shifts[at] = shifted ? 1 : 0;
    // When full, the code overwrote the oldest slot, so oldest steps past it.
    if (newest == capacity) {
        newest = capacity - 1;
        oldest = (oldest + 1) % capacity;
    }
}

int cKeyQueue::Peek(int* shifted) const
{
    if (newest < 0)
        return -1;
    if (shifted)
        *shifted = shifts[oldest];
    return storage[oldest];
}

int cKeyQueue::Pop(int* shifted)
{
    int code = Peek(shifted);
    if (code < 0)
        return -1;
    oldest = (oldest + 1) % capacity;
    --newest;
    return code;
}

void cKeyQueue::Clear()
{
    capacity = CAPACITY;
    newest = -1;
    oldest = 0;
}
