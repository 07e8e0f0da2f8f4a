// Effects: the common base (position, direction, blend state, shader), the "ZDFX" prototypes
// of particle systems and the effect manager that loads them once and makes systems from them.
#pragma once
#include <cstdint>
#include <cstdio>

#include "Core/PtrArray.h"
#include "Core/Vector.h"

class cFile;
class cStrHash;

enum {
    FX_BLEND_IN = 0x1,
    FX_ON = 0x2,
    FX_BLEND_OUT = 0x4,
    FX_BLEND_BITS = 0x7,
    FX_RING_TOP = 0x8000,
    FX_DIRECTIONAL = 0x10000,
    FX_SCREEN_AXES = 0x20000,
};

enum { FX_VERSION = 1, FX_NAME_MAX = 160, PS_BLOCK_SIZE = 84, PS_KEY_SIZE = 16 };

class cBaseFX {
public:
    cBaseFX();
    virtual ~cBaseFX() {}
    cBaseFX(const cBaseFX&) = delete;
    cBaseFX& operator=(const cBaseFX&) = delete;

    virtual void Update(float dt);
    virtual void Draw() {}
    virtual void SetPos(const tVector3& p) { position = p; }
    virtual void Move(const tVector3& p);
    virtual void BlendIn(float time);
    virtual void BlendOut(float time);
    virtual void Reset();
    virtual int Load(cFile& file) { return 0; }
    virtual int Load(const char* name);
    virtual int LoadExtra(cFile& file) { return 0; }
    virtual int Save(const char* path) { return 0; }
    virtual int HasExtra() { return 0; }
    virtual int GetDownDim() { return 0; }
    virtual int DownLoad(const void* data, int size);
    virtual int SaveShader(FILE* f);
    virtual int LoadShader(cFile& file);
    virtual void AlterAABB(float* box) {}
    virtual void SetDir(const tVector3& d);

    // A point of the effect's frame in world space through the owner matrix (identity without).
    tVector3 ToWorld(const tVector3& p) const;

    tVector3 direction, position, prevPosition;
    int32_t shader;
    tMatrix3 orient;
    const tMatrix4* owner;
    uint32_t flags;
    float blendLevel, blendTime;
};

// A float from a file or a simulation as an int within lo..hi; NaN gives lo.
inline int FXToInt(float v, int lo, int hi)
{
    return v >= (float)hi ? hi : v > (float)lo ? (int)v : lo;
}

// The orientation SetDir builds, from a direction already negated and normalised.
tMatrix3 BuildDirMatrix(const tVector3& u);

// Writers of effect files: the file closes on every path; Close is 1 only when every write and
// the close itself succeeded. Opening failures log "Unable to open fx output file (%s)!".
class cFXWriter {
public:
    explicit cFXWriter(const char* path);
    ~cFXWriter();
    int Write(const void* data, int count);
    int WriteI32(int32_t v) { return Write(&v, 4); }
    int WriteF32(float v) { return Write(&v, 4); }
    int Close();
    FILE* file;
    int ok;
};

// The effect parameter record of a kind, read from a named file.
class cFXPrototype {
public:
    virtual ~cFXPrototype();
    // Magic, version, name, type, the parameter block with its keyframes, the shader block.
    virtual int Load(cFile& file);
    virtual int Load(const char* name);
    void SetName(const char* n);

    char* name = nullptr;
    uint8_t* data = nullptr;
    int32_t shader = -1;
    int32_t dataSize = 0;
    int8_t type = 0;
};

class cFXManager {
public:
    cFXManager();
    virtual ~cFXManager();
    cFXManager(const cFXManager&) = delete;
    cFXManager& operator=(const cFXManager&) = delete;
    // The prototype index, loading the file on the first request for the name; -1 when none.
    virtual int LoadFX(const char* name);
    // A new particle system of the prototype (the caller's), or null.
    virtual cBaseFX* CreateFX(const char* name);
    virtual void ReleaseAll();
    virtual int LoadFXLow(const char* name);

    int Count() const { return prototypes.Count(); }
    cFXPrototype* Prototype(int i) const { return prototypes.Get(i); }

    cStrHash* names;
    cPtrArray<cFXPrototype> prototypes;
};

extern cFXManager* g_fxManager;
void InitFXManager();
void CloseFXManager();

// Shader blocks: int32 n (0 none), then n bytes of the name including its zero. The ID of a
// named shader (0 for an unknown one) with its textures loaded; -2 for a refused block.
int ReadShaderBlock(cFile& file);
int WriteShaderBlock(FILE* f, int shader);
// The bytes left in the file from its position.
int64_t FXBytesLeft(cFile& file);
// Writes an effect file with write(cFXWriter&): 1 when every write and the close succeeded.
template <class Write>
int SaveFX(const char* path, Write write)
{
    if (!path)
        return 0;
    cFXWriter w(path);
    if (w.ok)
        write(w);
    return w.Close();
}
