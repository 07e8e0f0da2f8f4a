/*
 * Tests the class manager's object table. IDs come back smallest first from a heap of freed IDs,
 * and the table grows only when the heap is empty. The file also covers native records and their
 * frame words, creation refusals, deferred removal applied by Update, search by name and by class,
 * and a record's suspend, resume and abandon of its registers. SetUp registers the exports and
 * imports five native classes by ID; only imported classes can be created. New creates an instance
 * of a class ID, with -1 for the root class.
 */
#include "RuntimeFixture.h"
#include "Script/Runtime/State.h"

#include <algorithm>

namespace {

// Class IDs follow the registration order listed in RegistryTest: cObjPlayer 0, cLocation 2,
// cObjTarget 4, cObjShip 8, cObjCapitalShip 18.
const int kShip = 8, kCapital = 18, kPlayer = 0, kTarget = 4, kLocation = 2;

// Every free ID in the heap, smallest first; the heap is left empty.
std::vector<int> DrainHeap(cIndexHeap& heap)
{
    std::vector<int> ids;
    // Pop gives a negative value once the heap is empty, which ends the loop.
    for (int id = heap.Pop(); id >= 0; id = heap.Pop())
        ids.push_back(id);
    return ids;
}

}  // namespace

class ObjectTable : public RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        RegisterExports();
        // cObjTurret (19) is left out on purpose, so CreationRefusals can show that a class that
        // was not imported is refused.
        for (int id : {kShip, kCapital, kPlayer, kTarget, kLocation})
            Import(id);
    }
    int New(int classID = -1) { return Manager().CreateInstance(classID, 0, 0, 1); }
};

TEST_F(ObjectTable, SmallestFreeIdIsReusedFirst)
{
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(New(), i);
    EXPECT_EQ(Manager().RemoveObject(3), 1);
    EXPECT_EQ(Manager().RemoveObject(1), 1);
    EXPECT_EQ(Manager().GetObject(3), nullptr);
    // The freed 1 and 3 come back smallest first; only then does the table grow to 5.
    EXPECT_EQ(New(), 1);
    EXPECT_EQ(New(), 3);
    EXPECT_EQ(New(), 5);
    EXPECT_EQ(Manager().LastIndex(), 5);

    // Outside the table nothing changes.
    EXPECT_EQ(Manager().RemoveObject(6), 0);
    EXPECT_EQ(Manager().RemoveObject(-1), 0);
    EXPECT_EQ(Manager().freeIDs->Count(), 0);
    EXPECT_EQ(Manager().LastIndex(), 5);
}

TEST_F(ObjectTable, NativeRecordAndFrame)
{
    int id = Manager().CreateInstance("cObjShip", 0, 1);
    ASSERT_EQ(id, 0);
    cObjRecord* r = Manager().GetObject(id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->objectID, id);
    EXPECT_EQ(r->scrClass, nullptr);
    EXPECT_EQ(r->flags, OBJF_MANAGED);
    EXPECT_EQ(r->currentState, -1);
    // The replicator gives the size in bytes, and the record keeps it in 4-byte words.
    EXPECT_EQ(r->sizeInWords, (*g_replicators)[kShip]->size / 4);
    ASSERT_NE(r->native, nullptr);
    EXPECT_EQ(r->native->m_objectID, id);
    EXPECT_EQ(r->native->m_classID, kShip);
    // A top of 2 means three frame words are pushed, among them FRAME_NATIVE and FRAME_ID.
    EXPECT_EQ(r->state->dataStack->GetTop(), 2);
    EXPECT_EQ(WordToPtr<cBaseClass>(*r->FrameWord(FRAME_NATIVE)), r->native);
    EXPECT_EQ(*r->FrameWord(FRAME_ID), 0u);
    EXPECT_EQ(Manager().GetObject(1), nullptr);

    EXPECT_EQ(New(-1), 1);
    // A root-class instance takes 10 words.
    EXPECT_EQ(Manager().GetObject(1)->sizeInWords, 10);
}

// A native class that no compiled unit imported cannot be created; nor can a name that
// is neither a script class nor a native class, and that is not logged.
TEST_F(ObjectTable, CreationRefusals)
{
    cLogCapture cap;
    cap.ClearDebug();
    const int kTurret = 19;
    // Turret is registered but was not imported in SetUp, so it is refused both by ID and by name.
    EXPECT_EQ(Manager().CreateManaged(kTurret, 0, 1), nullptr);
    EXPECT_EQ(Manager().CreateInstance(kTurret, 1, 0, 1), -1);
    EXPECT_EQ(Manager().CreateInstance("cObjTurret", 1, 1), -1);
    // 20 is past the twenty registered classes, and -2 is below the root's -1.
    EXPECT_EQ(Manager().CreateInstance(20, 0, 0, 1), -1);
    EXPECT_EQ(Manager().CreateInstance(-2, 0, 0, 1), -1);
    EXPECT_EQ(Manager().CreateInstance("cNoSuchClass", 1, 1), -1);
    EXPECT_EQ(Manager().CreateInstance(static_cast<const char*>(nullptr), 1, 1), -1);
    EXPECT_EQ(cClassManager::ScrCreateClass("cNoSuchClass", 0), -1);
    EXPECT_EQ(cap.DebugText(), "");
    EXPECT_EQ(Manager().LastIndex(), -1);
    // The refusals left the table empty, so the first object created gets ID 0.
    EXPECT_EQ(cClassManager::ScrCreateClass("cObjShip", 0), 0);
}

TEST_F(ObjectTable, DeferredRemovalWaitsForTheEndOfTheFrame)
{
    for (int i = 0; i < 6; ++i)
        New();
    Manager().DeferRemove(4);
    Manager().DeferRemove(2);
    // The second deferral of 4 must not free it twice; Update still yields two free IDs.
    Manager().DeferRemove(4);  // queued twice in one frame
    Manager().DeferRemove(9);  // outside the table: ignored
    // Deferred objects stay in the table until Update runs.
    EXPECT_NE(Manager().GetObject(4), nullptr);
    EXPECT_NE(Manager().GetObject(2), nullptr);
    Manager().Update();
    EXPECT_EQ(Manager().GetObject(4), nullptr);
    EXPECT_EQ(Manager().GetObject(2), nullptr);
    EXPECT_EQ(Manager().deferred->Count(), 0);
    EXPECT_EQ(Manager().freeIDs->Count(), 2);
    EXPECT_EQ(New(), 2);
    EXPECT_EQ(New(), 4);
    // The freed 2 and 4 are reused first, then the table grows to 6.
    EXPECT_EQ(New(), 6);
}

// Each free ID sits in the heap once, whatever mixes of removal hit the same entry.
TEST_F(ObjectTable, NoIdEntersTheHeapTwice)
{
    for (int i = 0; i < 4; ++i)
        New();
    EXPECT_EQ(Manager().RemoveObject(1), 1);
    // Removing an already free slot returns 0.
    EXPECT_EQ(Manager().RemoveObject(1), 0);
    // Deferring the free 1 and deferring 2 twice still adds each ID to the heap only once.
    Manager().DeferRemove(1);
    Manager().DeferRemove(2);
    Manager().DeferRemove(2);
    Manager().Update();
    EXPECT_EQ(DrainHeap(*Manager().freeIDs), std::vector<int>({1, 2}));
    // DrainHeap emptied the heap, so both IDs go back before more objects are created.
    Manager().freeIDs->Push(1);
    Manager().freeIDs->Push(2);

    int a = New(), b = New(), c = New();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    // Slot 3 is still in use, so the table grows to 4 after reusing 1 and 2.
    EXPECT_EQ(c, 4);
    EXPECT_NE(Manager().GetObject(a), Manager().GetObject(b));
}

TEST_F(ObjectTable, RemovalDestroysTheNativeObjectOnce)
{
    cObjRecord* r = Manager().AddManaged(new cProbe("x"));
    ASSERT_NE(r, nullptr);
    int id = r->objectID;
    // Flags are 0 here, while records the manager creates carry OBJF_MANAGED.
    EXPECT_EQ(r->flags, 0);  // added, not made by the manager
    EXPECT_EQ(r->native->m_objectID, id);
    EXPECT_EQ(cProbe::s_journal, std::vector<std::string>({"spawn x"}));
    Manager().DeferRemove(id);
    Manager().DeferRemove(id);
    Manager().Update();
    // Two deferrals of the same ID destroy the native object once.
    EXPECT_EQ(cProbe::s_journal, std::vector<std::string>({"spawn x", "destroy x"}));
}

TEST_F(ObjectTable, SpawnOnlyOnceBaseFunctionsExist)
{
    int id = Manager().CreateInstance(-1, 1, 0, 1);
    EXPECT_GE(id, 0);
    cProbe::s_journal.clear();
    Manager().AddManaged(new cProbe("late"));
    EXPECT_EQ(cProbe::s_journal, std::vector<std::string>({"spawn late"}));
    // A null native is refused without a record.
    EXPECT_EQ(Manager().AddManaged(nullptr), nullptr);
}

TEST_F(ObjectTable, FindObjectByName)
{
    const char* names[] = {"alpha", "beta", "alpha", nullptr};
    for (const char* n : names) {
        int id = New();
        Manager().GetObject(id)->native->SetName(n);
    }
    int at = -7;
    // The third argument is where the search starts: from 0 the first "alpha" is ID 0, and from 1
    // it is ID 2.
    EXPECT_EQ(Manager().FindObject("alpha", &at, 0), Manager().GetObject(0));
    EXPECT_EQ(at, 0);
    EXPECT_EQ(Manager().FindObject("alpha", &at, 1), Manager().GetObject(2));
    EXPECT_EQ(at, 2);
    at = -7;
    // No match leaves *at untouched, as the -7 check below shows.
    EXPECT_EQ(Manager().FindObject("alpha", &at, 3), nullptr);
    EXPECT_EQ(Manager().FindObject("alpha", &at, 9), nullptr);
    // The match is case sensitive.
    EXPECT_EQ(Manager().FindObject("Alpha", &at, 0), nullptr);
    EXPECT_EQ(Manager().FindObject(nullptr, &at, 0), nullptr);
    EXPECT_EQ(at, -7);
    Manager().RemoveObject(0);
    // After slot 0 is removed, the search skips the empty slot and finds 2.
    EXPECT_EQ(Manager().FindObject("alpha", &at, 0), Manager().GetObject(2));
}

TEST_F(ObjectTable, FindByClassWithAndWithoutAncestry)
{
    // IDs 0 to 4 are cLocation, cObjShip, cObjTarget, cObjCapitalShip and cObjPlayer.
    int ids[] = {New(kLocation), New(kShip), New(kTarget), New(kCapital), New(kPlayer)};
    (void)ids;
    std::vector<int> based, exact;
    for (int id = Manager().StartFind("cObjShip", 0); id >= 0; id = Manager().ContinueFind())
        based.push_back(id);
    for (int id = Manager().StartFind("cObjShip", 1); id >= 0; id = Manager().ContinueFind())
        exact.push_back(id);
    // cObjCapitalShip and cObjPlayer both have cObjShip as parent, so they match along with the
    // ship itself.
    EXPECT_EQ(based, std::vector<int>({1, 3, 4}));
    EXPECT_EQ(exact, based);  // a native record's class type follows ancestry too
    EXPECT_EQ(Manager().StartFind("cObjTmpFX", 0), -1);
    // A 200-character name matches no class.
    EXPECT_EQ(Manager().StartFind(std::string(200, 'c').c_str(), 0), -1);
    // ID 3 is a cObjCapitalShip, which descends from cBaseEntity through cObjShip; cObjTarget (ID
    // 2) descends only from cBaseClass.
    EXPECT_EQ(Manager().IsBasedOn(3, "cBaseEntity"), 1);
    EXPECT_EQ(Manager().IsBasedOn(2, "cBaseEntity"), 0);
    EXPECT_EQ(Manager().IsBasedOn(99, "cBaseClass"), 0);
    EXPECT_EQ(Manager().IsBasedOn(static_cast<cObjRecord*>(nullptr), "cBaseClass"), 0);
}

TEST_F(ObjectTable, RemoveAllObjectsStartsAgainFromZero)
{
    for (int i = 0; i < 5; ++i)
        New();
    Manager().RemoveObject(2);
    Manager().DeferRemove(3);
    // This also clears the free heap and the deferred queue, so the Update below removes nothing
    // and IDs restart at 0.
    Manager().RemoveAllObjects(0);
    EXPECT_EQ(Manager().LastIndex(), -1);
    EXPECT_EQ(Manager().freeIDs->Count(), 0);
    EXPECT_EQ(Manager().deferred->Count(), 0);
    Manager().Update();
    EXPECT_EQ(New(), 0);
    EXPECT_EQ(New(), 1);
}

TEST_F(ObjectTable, SuspendResumeAndAbandonRegisters)
{
    int id = New(kShip);
    cObjRecord* r = Manager().GetObject(id);
    cState* s = r->state;
    tWord* base = s->dataStack->GetPointer();
    // These register values are made up so that each saved and restored value can be told apart.
    s->framePtr = base + 20;
    s->objectPtr = base + 12;
    s->ip = 41;
    s->dataStack->SetTop(30);
    s->callStack->Push(5);
    // SwitchToSec stores ip + 1 (41 → 42) as resumeIp, clears ip, saves both pointers and points
    // objectPtr at the frame base.
    r->SwitchToSec();
    EXPECT_EQ(s->resumeIp, 42);
    EXPECT_EQ(s->ip, SCRIPT_NO_IP);
    EXPECT_EQ(s->objectPtr, base);
    EXPECT_EQ(s->savedObjectPtr, base + 12);
    EXPECT_EQ(s->savedFramePtr, base + 20);
    // BackNormal restores ip from resumeIp and puts both pointers back.
    r->BackNormal();
    EXPECT_EQ(s->ip, 42);
    EXPECT_EQ(s->objectPtr, base + 12);
    EXPECT_EQ(s->framePtr, base + 20);

    r->SwitchToSec();
    // SwitchToBack drops the suspension: both instruction pointers are cleared, the data stack is
    // cut back to the member words and the call stack is emptied.
    r->SwitchToBack();
    EXPECT_EQ(s->ip, SCRIPT_NO_IP);
    EXPECT_EQ(s->resumeIp, SCRIPT_NO_IP);
    EXPECT_EQ(s->objectPtr, base);
    EXPECT_EQ(s->savedFramePtr, base);
    EXPECT_EQ(s->dataStack->GetTop(), r->sizeInWords);
    EXPECT_EQ(s->callStack->GetTop(), -1);
    EXPECT_EQ(WordToPtr<cBaseClass>(base[FRAME_NATIVE]), r->native);  // member words stay
}
