// The physics manager: moves the registered bodies in fixed sub-steps and answers the
// contacts of the pairs that are due.
#pragma once
#include "Core/PtrArray.h"
#include "Core/Vector.h"

#include <cstdint>
#include <memory>
#include <vector>

class cPhysBase;
struct tCollPair;

typedef int (*tPairTest)(tCollPair* pair, float dt);

enum { COLLF_EDGE = 0x100, COLLF_HIT = 0x200 };

// The pointers first and the floats packed after them: a rocket salvo in a large battle makes
// tens of thousands of pairs at once, and their memory is touched for the first time then.
struct tCollPair {
    cPhysBase* first;
    cPhysBase* second;
    tPairTest test;
    tCollPair* next;
    float nextTest;
    float hitTime;
    int32_t flags;
    tVector3 hitPoint;
    tVector3 hitNormal;
    tVector3 relMove;

    void Reset();
};

class cPhysMan {
public:
    enum { SUBSTEP_COUNT_LIMIT = 50 };
    static constexpr float SUBSTEP = 0.01f;

    cPhysMan();
    virtual ~cPhysMan();
    cPhysMan(const cPhysMan&) = delete;
    cPhysMan& operator=(const cPhysMan&) = delete;

    virtual void Update(float dt);
    virtual void Draw();
    // A body already listed is not listed again.
    virtual void AddObject(cPhysBase* body);
    virtual void RemObject(cPhysBase* body);
    virtual void ForceUpdate(cPhysBase* body);
    // The body's pairs go to the free list before the pairs are next walked (bodies often leave
    // many at a time, and one walk frees the pairs of them all).
    void RemovePairs(cPhysBase* body);
    // The first live pair (the rest follow through next).
    tCollPair* FirstPair()
    {
        FreeLeavingPairs();
        return active->next;
    }
    void CreatePairs(int n);

    static int CheckStatic(tCollPair* pair, float dt);
    static int CheckSimple(tCollPair* pair, float dt);

    // Pairs tested in the last Update, for the benchmark's figures.
    int pairsTested;

    cPtrArray<cPhysBase> bodies;
    float carried;
    tCollPair* active;  // sentinel; the live pairs follow it
    tCollPair* free;

private:
    void AnswerContact(tCollPair* pair);
    void FreeLeavingPairs();
    void ForgetLeaving(cPhysBase* body);
    // Bodies whose pairs RemovePairs has yet to free; only compared, they may be gone.
    std::vector<cPhysBase*> leaving;
    // Set while Update walks the pairs: a contact's answer that adds or forces a body must not
    // free (and hand on) the pairs under the walk.
    bool walking = false;
    // Pairs without a test wait for the next flush (see ForgetLeaving).
    bool deadPairs = false;
    // The pairs' storage, made in blocks and kept to the end: pairs only move between the lists.
    std::vector<std::unique_ptr<tCollPair[]>> pairBlocks;
};

extern cPhysMan* g_physManager;
// The script switch: while 0 no pair is tested.
extern int p_coll;

void InitPhysManager();
void EndPhysManager();
