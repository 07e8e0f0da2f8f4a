// A renderer without a device whose buffers live in memory: for tools and headless readers that
// load and write meshes but draw nothing.
#pragma once
#include <cstdint>
#include <vector>

#include "Render/Render.h"
#include "Render/VBuffer.h"

class cMemIndex : public cVIndex {
public:
    explicit cMemIndex(int bytes) : memory((size_t)bytes) {}
    // LockAll points both the caller and the base class's data at the vector's bytes and always
    // succeeds; UnLock has nothing to release.
    int LockAll(void** out) override { return *out = data = memory.data(), 1; }
    int UnLock() override { return 1; }
    std::vector<uint8_t> memory;
};

class cMemBuffer : public cVBuffer {
public:
    // capacity records the byte size for the base class; the memory is zero-filled by the vector.
    explicit cMemBuffer(int bytes) : memory((size_t)bytes) { capacity = bytes; }
    int LockAll(void** out) override { return *out = data = memory.data(), 1; }
    int UnLock() override { return 1; }
    std::vector<uint8_t> memory;
};

class cMemRender : public cRender {
public:
    cVBuffer* CreateVB(int count, uint32_t, int size) override { return Fits(count, size) ? new cMemBuffer(count * size) : nullptr; }
    cVBuffer* CreateVBRW(int count, uint32_t fvf, int size) override { return CreateVB(count, fvf, size); }
    // Index buffers are always two bytes per index, whatever the second argument asks.
    cVIndex* CreateVI(int count, int) override { return Fits(count, 2) ? new cMemIndex(count * 2) : nullptr; }
    cVIndex* CreateVIRW(int count, int is16) override { return CreateVI(count, is16); }
    // Formats 5, 2 and 0 have 32, 36 and 24 bytes per vertex; any other format gives −1.
    int GetVertexSize(int format) override { return format == 5 ? 32 : format == 2 ? 36 : format == 0 ? 24 : -1; }

private:
    // The product is taken in 64 bits so it cannot overflow: 1<<20 vertices of 32 bytes (32 MiB)
    // fit under the 256 MiB cap.
    static bool Fits(int count, int size) { return count > 0 && (int64_t)count * size <= (1 << 28); }
};
