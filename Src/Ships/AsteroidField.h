// The asteroid field: one entity standing for 384 rocks of one model in a cube that travels
// with the viewer, limited to a cylinder (position to fieldEnd, radius fieldRange). Rocks that
// fall behind fade out and come back a cube further on; rocks inside the cylinder carry static
// bodies whose collisions the field answers against the model's mesh.
#pragma once
#include "World/Entity.h"

#include <cstdint>

class cPhysBase;

enum { AST_FLAG_FADEIN = 1, AST_FLAG_WRAP = 2, AST_FLAG_OUTSIDE = 4, AST_FLAG_PHYS = 8 };
enum { AFIELD_COUNT = 384 };
// Placement draws per asteroid before generation gives up on the rest of the field.
enum { AFIELD_PLACE_TRIES = 1000 };
// Ray flag: test only the asteroid whose box GetCustomAABB gave last.
enum { AFIELD_RAY_LASTBOX = 0x4 };

struct tAsteroid {
    tMatrix4 matrix;  // rows X, Y, Z and the position
    tVector3 home;    // where the next wrap puts it
    int32_t lod = -1; // negative: not generated
    float alpha = 255.0f;
    uint8_t flags = 0;
    cPhysBase* body = nullptr;  // owned

    tVector3 Pos() const { return {matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]}; }
    void SetPos(const tVector3& p)
    {
        matrix.m[3][0] = p.x;
        matrix.m[3][1] = p.y;
        matrix.m[3][2] = p.z;
    }
};

class cObjAField : public cBaseEntity {
    DECLARE_REPLICATOR()
public:
    cObjAField();
    ~cObjAField() override;
    void DestroyClass() override { delete this; }
    cExportInf* ScrExport() override;

    void Update(float dt) override;
    void Draw() override;
    void SetModel(const char* meshName) override;
    void AddPhysics() override;
    void RemPhysics() override;
    int TestHeavyCol(tSphereQuery& q, tCollPair* pair) override;
    int TestHeavyStaticCol(tSphereQuery& q, tCollPair* pair) override;
    const float* GetCustomAABB(int index) override;
    int RayHit(const tVector3& from, const tVector3& to, float length, int flags, tVector3* point,
               tVector3* normal) override;

    // The end must differ from the field's position: it divides the axis.
    virtual void SetFieldEnd(float x, float y, float z);
    virtual void SetFieldRange(float range) { fieldRange = range; }
    virtual void GenerateField();

    // A static body for one asteroid, registered with the physics manager.
    void AddOnePhys(int index);
    // 1 when the point lies in the field's cylinder (boundaries included); always before an end is set.
    int Inside(const tVector3& p) const;
    // Unregisters and frees every asteroid body.
    void FreeBodies();
    // The number of generated asteroids.
    int Generated() const;

    tAsteroid asteroids[AFIELD_COUNT];
    tVector3 fieldEnd = g_vecZero;
    tVector3 fieldAxis = g_vecZero;
    tVector3 asteroidHalf = g_vecZero;
    float fieldLength = 0.0f;
    float fieldRange = 0.0f;
    float lastDt = 0.0f;
    float cubeSize = 3000.0f;
    float cubeHalf = 1500.0f;
    float cubeDiagonal;
    float asteroidBox[6] = {0, 0, 0, 0, 0, 0};
    int32_t viewerZone = 0;
    int32_t asteroidBoxIndex = 0;

private:
    // Axial position a and distance d from the axis; both 0 before an end is set.
    void Measure(const tVector3& p, float& a, float& d) const;
    void RefreshZones();
    void DrawVolume();
    int HitResult(const tAsteroid& ast, tSphereQuery& q, tCollPair* pair);
    // The asteroid the pair's first body stands for; null without collision data.
    const tAsteroid* PairAsteroid(const tCollPair* pair) const;
};
