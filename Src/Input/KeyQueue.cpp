#include "Input/KeyQueue.h"

void cKeyQueue::Push(uint8_t code)
{
    ++newest;
    storage[(oldest + newest) % capacity] = code;
    if (newest == capacity) {
        newest = capacity - 1;
        oldest = (oldest + 1) % capacity;
    }
}

int cKeyQueue::Pop()
{
    if (newest < 0)
        return -1;
    int code = storage[oldest];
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
