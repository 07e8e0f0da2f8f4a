// Particle systems: particles emitted from the segment the system moved along into a cone
// around its direction, drawn as camera-facing quads, quads across the direction, or models.
#pragma once
#include <cstdint>
#include <vector>

#include "Mesh/FX.h"

class cModel;
class cParticleSystem;

// The 84-byte parameter block, field by field in file order. Colours: alpha, red, green, blue.
struct tPSParams {
    int32_t reserved0;
    tVector3 accel;
    int32_t rate;
    uint8_t startColour[4], endColour[4], colourRange[4];
    float reserved32;
    float spread;
    float speedBase, speedRange;
    float lifeBase, lifeRange;
    float sizeBase, sizeRange, sizeEnd;
    float emitLeft;
    float emitDuration;
    int32_t keyCount;
    uint32_t state;
};
enum { PS_EMIT_OVER = 0x1, PS_FINISHED = 0x2, PS_BURST = 0x4 };

void ReadPSParams(const uint8_t* bytes, tPSParams& p);
void WritePSParams(const tPSParams& p, uint8_t* bytes);

struct tFXKey {
    float ua, va, ub, vb;
};

class cParticle {
public:
    virtual ~cParticle() {}
    virtual void Init();
    // 0 when the particle died.
    virtual int Update(float dt);

    tVector3 position, prevPosition, velocity;
    float colour[4];  // alpha, red, green, blue
    float colourRate[4];
    float age, life, segment;
    float size, sizeRate;
    cParticleSystem* system;
};

class cModelParticle : public cParticle {
public:
    cModelParticle();
    // A reused particle starts from the identity, not from its last life's turn and place.
    void Init() override;
    int Update(float dt) override;
    tMatrix4 transform, rotStep;
    int object = 0;
};

class cParticleSystem : public cBaseFX {
public:
    cParticleSystem();
    ~cParticleSystem() override;
    void Update(float dt) override;
    void Draw() override;
    void Reset() override;
    int Load(cFile& file) override;
    int Save(const char* path) override;
    int GetDownDim() override { return PS_BLOCK_SIZE; }
    virtual void Clone(cParticleSystem* other);
    virtual void SetModel(const char* name) {}
    // The block and its keyframes from a prototype's data; 0 (nothing changed) when the data is
    // shorter than the block or than the keyframes the block counts.
    virtual int UpLoad(const void* data, int size);

    // Writes a "ZDFX" file whose stored name is given.
    int SaveAs(const char* path, const char* storedName);
    // What a starter does: both positions at p, the direction, the state cleared, the emission
    // time restarted.
    void Start(const tVector3& p, const tVector3& d);
    int LiveCount() const { return pool ? pool->Count() : 0; }
    cParticle* Live(int i) const { return pool->Get(i); }
    int KeyCount() const { return (int)keys.size(); }
    // The keyframe shown at the particle's age, always one of the k records.
    int KeyIndex(const cParticle* p) const;

    tPSParams params;
    int32_t keyFlag;
    float carry;
    int32_t reserved;
    // Items up to the last index are alive; the rest of the storage holds the free particles.
    cPtrArray<cParticle>* pool;
    std::vector<tFXKey> keys;
    int8_t type;

protected:
    virtual int PoolSize() const { return 255; }
    virtual cParticle* NewParticle() const { return new cParticle; }
    void Emit(int kf);
    // Facing quads are held to the screen bound; others are drawn at their own size.
    void DrawQuads(const tVector3& right, const tVector3& up, bool facing);
    void MakePool();
};

class cPSystemAll : public cParticleSystem {
public:
    cPSystemAll();
    void Draw() override;
    void SetDir(const tVector3& d) override;
    tVector3 quadAxis1, quadAxis2;
};

class cPSystemModel : public cParticleSystem {
public:
    cPSystemModel();
    ~cPSystemModel() override;
    void Draw() override;
    void Reset() override;
    void SetModel(const char* name) override;
    cModel* model = nullptr;

protected:
    int PoolSize() const override { return 64; }
    cParticle* NewParticle() const override { return new cModelParticle; }
};

// A new system of the prototype type (1, 2, 3), or null for any other.
cParticleSystem* NewParticleSystem(int type);
