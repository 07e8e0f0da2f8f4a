#include "Input/KeyQueue.h"

void cKeyQueue::Push(uint8_t code)
{
    if (last >= capacity - 1) {
        read = (read + 1) % capacity;
        --last;
    }
    ++last;
    ring[(read + last) % capacity] = code;
}

int cKeyQueue::Pop()
{
    if (last < 0)
        return -1;
    int code = ring[read];
    read = (read + 1) % capacity;
    --last;
    return code;
}

void cKeyQueue::Clear()
{
    capacity = CAPACITY;
    last = -1;
    read = 0;
}
