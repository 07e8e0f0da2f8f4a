/*
 * Keeps recent vectors in a power-of-two array indexed with the mask. Append writes just after the
 * newest entry and drops the oldest when the count would reach capacity, and Average sums from
 * head onward.
 */
#include "Core/FastCircularList.h"

#include "Core/Exceptions.h"

cFastCircularList::cFastCircularList(int size) : buffer(nullptr), capacity(size), count(0), head(0), mask(size - 1)
{
    // A test of the bits, not a loop over shifts: 1 << 31 and beyond do not fit an int.
    if (size <= 0 || (size & (size - 1)) != 0)
        RaiseFatal(LOG_SYSTEM, "Fast Circular List Size Should Be A Power Of Two\n");
    buffer = new tVector3[size]();
}

cFastCircularList::~cFastCircularList()
{
    delete[] buffer;
    buffer = nullptr;
    capacity = count = head = mask = 0;
}

void cFastCircularList::Append(const tVector3& v)
{
    buffer[(head + count) & mask] = v;
    // Capacity 4: the fourth append brings count to 4, so head moves one slot and count returns to
    // 3.
    if (++count == capacity) {
        head = (head + 1) & mask;
        count = capacity - 1;
    }
}

tVector3 cFastCircularList::Average() const
{
    tVector3 sum = g_vecZero;
    if (!count)
        return sum;
    for (int i = 0; i < count; ++i)
        Vec3AddTo(sum, buffer[(head + i) & mask]);
    return Vec3Scale(sum, 1.0f / float(count));
}
