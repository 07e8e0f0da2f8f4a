// Dummies (named points of a mesh), their kinds' file records, key tracks, animations and the
// skeleton that holds and plays them.
#pragma once
#include "Core/Timer.h"
#include <cstdint>
#include <cstdio>

#include "Core/PtrArray.h"
#include "Core/Vector.h"

// Forward declarations only: this header uses these types through pointers, so it needs no
// definitions of them.
class cFile;
class cMesh;
class cModel;
class cMeshSkeleton;
class cBaseFX;
class cBaseClass;

// The game clock and the frame number; the world and the application advance them.
extern float g_gameTime;

// Values for cMeshDummy::kind and for the argument of Make.
enum {
    DUMMY_PLAIN = 0, DUMMY_PS = 1, DUMMY_MFX = 2, DUMMY_ENT = 3, DUMMY_EXTRA = 4, DUMMY_SOUND = 5,
};
// Each value is a distinct power of two, so several combine in one flags word; DF_FXGATED is the
// value 2, the flag bit 1 that GatedOff tests.
enum {
    DF_ALWAYS = 1, DF_FXGATED = 2, DF_AUTOSTOP = 4, DF_ANIMATED = 8, DF_SHARED_TRACKS = 16, DF_BEPLAYER = 32,
};

// One position key: its time, then the point at that time.
struct tPosKey {
    float time, x, y, z;
};
// One rotation key: its time, then the four components x, y, z and w.
struct tRotKey {
    float time, x, y, z, w;
};

// Key tracks for one animation: pos holds posCount position keys and rot holds rotCount rotation
// keys; both pointers are null and both counts are zero until keys are set.
class cDummyAnim {
public:
    virtual ~cDummyAnim();
    virtual int Load(cFile* file);
    virtual int Save(FILE* f, int* size);
    // Copies of the keys, in ascending time order.
    void SetKeys(const tPosKey* p, int np, const tRotKey* r, int nr);
    int posCount = 0, rotCount = 0;
    tPosKey* pos = nullptr;
    tRotKey* rot = nullptr;
};

// One animation of a skeleton: its length, a speed multiplier that starts at 1, flags, and a name
// that flag bit 1 marks as shared.
class cMeshAnim {
public:
    virtual ~cMeshAnim();
    virtual void SetName(const char* n);
    virtual void ShareName(char* n);
    virtual cMeshAnim* Clone();
    virtual void DoClone(cMeshAnim* target);
    virtual int Save(FILE* f, int* size);
    virtual int Load(cFile* file);
    float length = 0.0f;
    uint32_t flags = 0;  // bit 0 loops, bit 1 the name is shared
    float speed = 1.0f;
    char* name = nullptr;
};

// A named point of a mesh with its own local frame and its key tracks. It belongs to a skeleton,
// and each subclass supplies its own file record, drawing and updating.
class cMeshDummy {
public:
    cMeshDummy();
    virtual ~cMeshDummy();
    virtual int Load(cFile* file, int32_t version);
    virtual int Save(FILE* f, int* size);
    virtual int LoadAnim(cFile* file, int index);
    virtual void Spawn() {}
    virtual void Draw();
    virtual void Update(float dt, float frameDt, float t, int index, float* effectBox);
    virtual void PostCreate() {}
    virtual cMeshDummy* Clone();
    virtual void Copy(cMeshDummy* target);
    virtual void SetProps(const char* key, const char* value);
    virtual void AddExtraData(const void* bytes, int count);
    virtual void SetEntity(void*) {}
    virtual void* GetEntity() { return nullptr; }

    void UpdateAnimCount(int count);
    void SetName(const char* n);
    // The track evaluation at time t.
    void Evaluate(float t);
    // A new dummy of the kind, or null.
    static cMeshDummy* Make(int kind);

    // These are declared in the order x axis, position, z axis, y axis, not x, y, z.
    tVector3 axisX, pos, axisZ, axisY;
    uint32_t fxMask = 0;
    float autoStop = 0.0f;
    uint32_t flags = 0;
    int32_t kind = 0;
    cMeshSkeleton* skeleton = nullptr;
    cPtrArray<cDummyAnim>* tracks = nullptr;
    char* name = nullptr;
    // All three start at -1, before any animation or key has been selected.
    int curAnim = -1, posCursor = -1, rotCursor = -1;
    float deadline = -1.0f;
    // extra points to extraSize bytes; it starts null with a size of zero.
    uint8_t* extra = nullptr;
    int extraSize = 0;

protected:
    int LoadBase(cFile* file);
    int SaveBase(FILE* f, int* size);
    cModel* Model() const;
    // 1 while the dummy's effect mask holds it off (flag bit 1 and a bit missing in the model's).
    int GatedOff() const;
    // The dummy's point in world space through the skeleton's owner matrix.
    tVector3 WorldPos() const;
    // Puts an effect at the dummy, facing along its z axis.
    void PlaceFX(cBaseFX* fx) const;
};

// A dummy that carries one effect and the effect's name, with its own record, drawing, updating
// and property handling.
class cMeshPSDummy : public cMeshDummy {
public:
    ~cMeshPSDummy() override;
    int Load(cFile* file, int32_t version) override;
    int Save(FILE* f, int* size) override;
    void Spawn() override;
    void Draw() override;
    void Update(float dt, float frameDt, float t, int index, float* effectBox) override;
    cMeshDummy* Clone() override;
    void Copy(cMeshDummy* target) override;
    void SetProps(const char* key, const char* value) override;
    cBaseFX* effect = nullptr;
    char* fxName = nullptr;
};

// One effect entry of a cMeshMFXDummy: an effect, a name, a block of dataSize bytes and a flags
// byte; Append adds bytes to the block.
class cFXProps {
public:
    virtual ~cFXProps();
    cBaseFX* effect = nullptr;
    virtual int Load(cFile* file);
    virtual int Save(FILE* f, int* size);
    void Append(const void* bytes, int count);
    char* ownName = nullptr;
    const char* name = nullptr;
    int dataSize = 0;
    uint8_t* ownData = nullptr;
    const uint8_t* data = nullptr;
    uint8_t flags = 0;
};

// A dummy that holds a list of cFXProps entries and a blend time; state starts at -1.
class cMeshMFXDummy : public cMeshDummy {
public:
    ~cMeshMFXDummy() override;
    int Load(cFile* file, int32_t version) override;
    int Save(FILE* f, int* size) override;
    void Spawn() override;
    void Draw() override;
    void Update(float dt, float frameDt, float t, int index, float* effectBox) override;
    cMeshDummy* Clone() override;
    void Copy(cMeshDummy* target) override;
    void SetProps(const char* key, const char* value) override;
    cPtrArray<cFXProps> entries{3, 1};
    float blendTime = 0.0f;
    float state = -1.0f;
};

// A dummy bound to an entity. It starts with DF_ALWAYS set, stores a class name and propSize bytes
// of properties, and GetEntity returns the entity as an untyped pointer.
class cMeshEntDummy : public cMeshDummy {
public:
    cMeshEntDummy() { flags = DF_ALWAYS; }
    ~cMeshEntDummy() override;
    int Load(cFile* file, int32_t version) override;
    int Save(FILE* f, int* size) override;
    void Spawn() override;
    void Draw() override;
    void Update(float dt, float frameDt, float t, int index, float* effectBox) override;
    void PostCreate() override;
    cMeshDummy* Clone() override;
    void Copy(cMeshDummy* target) override;
    void SetProps(const char* key, const char* value) override;
    void SetEntity(void* entity) override;
    void* GetEntity() override { return entity; }
    void AppendProps(const void* bytes, int count);
    cBaseClass* entity = nullptr;
    char* className = nullptr;
    int propSize = 0;
    uint8_t* props = nullptr;
};

// It only replaces the record format and keeps the base dummy's drawing and updating.
class cMeshExtraDummy : public cMeshDummy {
public:
    int Load(cFile* file, int32_t version) override;
    int Save(FILE* f, int* size) override;
};

// A sound dummy. It starts with DF_ALWAYS set, keeps a distance range and a sound name, and its
// two handles both start at -1.
class cMeshSoundDummy : public cMeshDummy {
public:
    cMeshSoundDummy() { flags = DF_ALWAYS; }
    ~cMeshSoundDummy() override;
    int Load(cFile* file, int32_t version) override;
    int Save(FILE* f, int* size) override;
    void Update(float dt, float frameDt, float t, int index, float* effectBox) override;
    cMeshDummy* Clone() override;
    void Copy(cMeshDummy* target) override;
    void SetProps(const char* key, const char* value) override;
    float minDist = 0.0f, maxDist = 0.0f;
    int sound = -1, playing = -1;
    char* soundName = nullptr;
    float nextCheck = 0.0f;
};

// Holds a mesh's dummies (bones) and its animations, and plays them. curAnim, clock, length and
// progress describe the animation being played, and owner is the matrix that WorldPos transforms
// through.
class cMeshSkeleton {
public:
    cMeshSkeleton() {}
    virtual ~cMeshSkeleton();
    virtual int Save(FILE* f, int* size);
    virtual int SaveAnims(FILE* f, int* size);
    virtual int LoadAnims(cFile* file);
    virtual cMeshSkeleton* CloneBones();
    virtual void Update(float dt, float frameDt);
    virtual void UpdateEnt(float dt);
    virtual void Draw();
    virtual int AddAnimation(const char* name, cFile* file, uint32_t flags, float speed);
    virtual void AddAnim(cMeshAnim* anim);
    virtual void PostCreate();

    void CreateDummyes(int count);
    void CreateAnims(int count);
    int GetDummy(const char* name) const;
    int SetAnim(const char* name);
    int SetAnim(int index);
    void StopAnim();
    void AddBone(cMeshDummy* d);
    // Both counts return 0 while their array is still null, that is, before CreateDummyes or
    // CreateAnims has run.
    int BoneCount() const { return bones ? bones->Count() : 0; }
    int AnimCount() const { return anims ? anims->Count() : 0; }

    float fxBox[6] = {0, 0, 0, 0, 0, 0};
    cPtrArray<cMeshDummy>* bones = nullptr;
    cPtrArray<cMeshAnim>* anims = nullptr;
    cMesh* mesh = nullptr;
    int firstAlways = -1;
    // UpdateEnt has run the always-updated entities since the last full update: the drawn frame's
    // full update must not run them a second time (a turret would turn and reload twice as fast).
    bool entitiesDone = false;
    int curAnim = -1;
    float clock = 0.0f, length = 0.0f, progress = 0.0f;
    // Null until it is set; WorldPos reads the dummy's world point through it.
    const tMatrix4* owner = nullptr;
    cModel* model = nullptr;
};
