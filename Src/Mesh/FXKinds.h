// The effects mesh dummies make by class name: camera-facing glows, flat rings, blinking
// flashes, engine exhausts and trails.
#pragma once
#include "Mesh/FX.h"

class cFXGlow : public cBaseFX {
public:
    cFXGlow();
    void Draw() override;
    int Load(cFile& file) override;
    int Save(const char* path) override;
    int GetDownDim() override { return 8; }

    float size;
    uint32_t colour;

protected:
    // The size drawn, or 0 with *skip set when the effect faces away. limit: the directional
    // scale is at most -0.2 (the flash has none).
    float DirectionalSize(float s, bool limit, bool* skip) const;
    // The glow and the ring: 0 when nothing is drawn (off, or facing away), else 1 with the size.
    int VisibleSize(float* s) const;
    int SaveRecord(cFXWriter& w);
};

class cFXRing : public cFXGlow {
public:
    void Draw() override;
};

class cFXFlash : public cFXGlow {
public:
    void Update(float dt) override;
    void Draw() override;
    int Load(cFile& file) override;
    int Save(const char* path) override;
    int GetDownDim() override { return 20; }

    float maxSize = 0.0f;
    float phaseTime = 0.0f;
    float onTime = 0.3f, offTime = 1.0f, fadeTime = 0.1f;
    int8_t phase = 0;
};

// A glow (or a ring) with the named shader; null without a name. An alpha below 0xFF makes it
// directional.
cFXGlow* CreateFXGlow(float size, uint32_t colour, const char* shader, int ring);

class cFXExhaust : public cBaseFX {
public:
    cFXExhaust();
    void Draw() override;
    int Load(cFile& file) override;
    int Save(const char* path) override;
    int GetDownDim() override { return 8; }

    float width = 0.0f, length = 0.0f;
};

struct tTrailSample {
    tVector3 position;
    float u;
    tVector3 direction;
    float expiry;
};

class cFXTrail : public cBaseFX {
public:
    enum { RING = 32 };
    cFXTrail();
    void Update(float dt) override;
    void Draw() override;
    void Reset() override;
    int Load(cFile& file) override;
    int Save(const char* path) override;
    int GetDownDim() override { return 24; }
    void AlterAABB(float* box) override;

    int Count() const { return count; }
    // 0 the oldest.
    tTrailSample& Sample(int i) { return samples[(first + i) % RING]; }
    tTrailSample& Newest() { return Sample(count - 1); }

    float zOffset = 0.0f, width = 0.0f;
    uint32_t colour = 0;
    float minusV = 0.0f, plusV = 0.0f;
    float life = 2.0f;
    float accumulated = 0.0f;

private:
    void Append(const tTrailSample& s);
    tTrailSample samples[RING];
    int first = 0, count = 0;
};
