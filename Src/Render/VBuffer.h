// Vertex and index buffers as the renderer hands them out: a byte count of what was written,
// and the memory of the last lock.
#pragma once
#include <cstdint>

class cVIndex {
public:
    virtual ~cVIndex() {}
    // 1 and a pointer to size bytes from used on.
    virtual int Lock(void** data, int size) { return 0; }
    virtual int LockAll(void** data) { return 0; }
    virtual int UnLock() { return 0; }
    // Unlocks a lock of which only the first `bytes` were written.
    virtual int UnLockWritten(int bytes) { return UnLock(); }
    void* GetIndexBase(int n) { return static_cast<uint8_t*>(data) + n; }

    int used = 0;          // bytes written; where Lock starts
    void* data = nullptr;  // last locked memory
};

class cVBuffer {
public:
    virtual ~cVBuffer() { delete indices; }
    virtual int Lock(void** out, int size) { return 0; }
    virtual int LockAll(void** out) { return 0; }
    virtual int UnLock() { return 0; }
    // Unlocks a lock of which only the first `bytes` were written.
    virtual int UnLockWritten(int bytes) { return UnLock(); }
    void* GetIndexBase(int n) { return static_cast<uint8_t*>(data) + n; }

    int used = 0;               // bytes written; where Lock starts
    int capacity = 0;           // bytes, for buffers made by CreateVB
    cVIndex* indices = nullptr; // owned
    int indexed = 0;            // 1 while a batch holds vertices for indexed drawing
    void* data = nullptr;       // last locked memory
};
