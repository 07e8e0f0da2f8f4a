// The class manager's frame: script overrides run in their objects' states, latent waits
// resume where they stopped, flags choose who is updated and drawn, and states switch.
#include "ScriptRunFixture.h"

#include <memory>

namespace {

const char kWaiter[] = R"(
class Waiter based cBaseClass {
  int phase;
  int tag;
  void Update(float t) { phase = phase + 1; Pause(1.0); phase = phase + 100; }
  void Draw() { NoteInt(tag); }
}
class Plain based cBaseClass {
  int tag;
  void Update(float t) { NoteInt(tag); }
  void Draw() { NoteInt(tag + 100); }
}
)";

class DispatchTest : public ScriptRunTest {
protected:
    int Create(const char* cls)
    {
        int id = Manager().CreateInstance(cls, 0, 1);
        EXPECT_GE(id, 0) << cls;
        return id;
    }
    // The address of a script variable of the object.
    // Script members start as the stack's fill pattern: tests set what they read.
    int32_t* Var(int id, const char* name)
    {
        cObjRecord* r = Manager().GetObject(id);
        std::unique_ptr<tVarHandle> h(r ? vm->GetVarHandle(r->classIndex, name) : nullptr);
        return h ? reinterpret_cast<int32_t*>(WordToPtr<int32_t>(static_cast<tWord>(Manager().GetValue(id, h.get()))))
                 : nullptr;
    }
    void SetTag(int id, int tag)
    {
        cObjRecord* r = Manager().GetObject(id);
        std::unique_ptr<tVarHandle> h(vm->GetVarHandle(r->classIndex, "tag"));
        ASSERT_EQ(Manager().SetValue(id, h.get(), 1, tag), 1);
    }
    cState* StateOf(int id) { return Manager().GetObject(id)->state; }
};

// A script Update that pauses for a second resumes after the call in the first frame in
// which a second has passed, not before, and its stacks come back to where they were.
TEST_F(DispatchTest, PausedUpdateResumesAfterTheCall)
{
    ASSERT_TRUE(Build({{"main.prs", kWaiter}}));
    int id = Create("Waiter");
    int32_t* phase = Var(id, "phase");
    ASSERT_NE(phase, nullptr);
    *phase = 0;
    cState* s = StateOf(id);
    const int data = s->dataStack->GetTop(), calls = s->callStack->GetTop();

    Manager().UpdateAll(0.5f);
    EXPECT_EQ(*phase, 1);
    EXPECT_EQ(Native(id)->m_latentActive, 1);
    Manager().UpdateAll(0.4f);  // 0.4 s since the call
    EXPECT_EQ(*phase, 1);
    Manager().UpdateAll(0.4f);  // 0.8 s
    EXPECT_EQ(*phase, 1);
    Manager().UpdateAll(0.25f);  // 1.05 s: resumed after the call, not run afresh
    EXPECT_EQ(*phase, 101);
    EXPECT_EQ(s->dataStack->GetTop(), data);
    EXPECT_EQ(s->callStack->GetTop(), calls);
    EXPECT_EQ(vm->GetCurrentState(), vm->GetMainState());

    // Many pause cycles keep both stacks bounded.
    for (int i = 0; i < 200; ++i) {
        Manager().UpdateAll(0.1f);  // starts Update, pauses
        Manager().UpdateAll(1.5f);  // resumes and ends it
    }
    EXPECT_EQ(*phase, 101 + 200 * 101);
    EXPECT_EQ(s->dataStack->GetTop(), data);
    EXPECT_EQ(s->callStack->GetTop(), calls);
    EXPECT_EQ(s->ResourceCount(), 1);
}

// A wait that native code starts suspends no script: when it ends, nothing is continued
// (an older resume point least of all), and the next frame runs Update afresh.
TEST_F(DispatchTest, NativePauseContinuesNothing)
{
    ASSERT_TRUE(Build({{"main.prs", kWaiter}}));
    int id = Create("Waiter");
    int32_t* phase = Var(id, "phase");
    *phase = 0;
    cState* s = StateOf(id);
    const int calls = s->callStack->GetTop();
    Manager().UpdateAll(0.1f);
    Manager().UpdateAll(1.5f);
    ASSERT_EQ(*phase, 101);
    float second = 1.0f;
    tWord w;
    std::memcpy(&w, &second, 4);
    Manager().ExecuteOne(id, BASEFNC_PAUSE, w);
    EXPECT_EQ(Native(id)->m_latentActive, 1);
    Manager().UpdateAll(0.5f);
    Manager().UpdateAll(0.6f);  // the wait ends: nothing to continue
    EXPECT_EQ(*phase, 101);
    EXPECT_EQ(Native(id)->m_latentActive, 0);
    Manager().UpdateAll(0.1f);  // Update from its start
    EXPECT_EQ(*phase, 102);
    Manager().UpdateAll(1.5f);
    EXPECT_EQ(*phase, 202);
    EXPECT_EQ(s->callStack->GetTop(), calls);
}

// A wait that ends while the object is inactive is not resumed, and its frame does not
// stay under the next Update.
TEST_F(DispatchTest, WaitEndingWhileInactiveDropsItsFrame)
{
    ASSERT_TRUE(Build({{"main.prs", kWaiter}}));
    int id = Create("Waiter");
    int32_t* phase = Var(id, "phase");
    *phase = 0;
    cState* s = StateOf(id);
    const int calls = s->callStack->GetTop();
    for (int i = 0; i < 50; ++i) {
        Manager().GetObject(id)->flags = 0;
        Manager().UpdateAll(0.1f);  // Update runs and pauses
        Manager().GetObject(id)->flags = OBJF_INACTIVE;
        Manager().UpdateAll(2.0f);  // the wait ends while inactive
    }
    EXPECT_EQ(*phase, 50);
    EXPECT_EQ(s->callStack->GetTop(), calls);
    // Dropped back to the object's own words.
    EXPECT_EQ(s->dataStack->GetTop(), Manager().GetObject(id)->sizeInWords);
}

TEST_F(DispatchTest, FlagsChooseWhoIsUpdatedAndDrawn)
{
    ASSERT_TRUE(Build({{"main.prs", kWaiter}}));
    const int flags[] = {0, OBJF_NOT_DRAWN, OBJF_FROZEN, OBJF_NOT_UPDATED, OBJF_INACTIVE};
    for (int i = 0; i < 5; ++i) {
        int id = Create("Plain");
        ASSERT_EQ(id, i);
        SetTag(id, i);
        Manager().GetObject(id)->flags |= flags[i];
    }
    Manager().UpdateAll(0.25f);
    EXPECT_EQ(NativeJournal(), "0\n1\n");
    NativeJournal().clear();
    Manager().DrawAll();
    EXPECT_EQ(NativeJournal(), "100\n102\n103\n104\n");
    // Frozen and not-updated objects are not ticked; inactive ones are.
    const float life[] = {0.25f, 0.25f, 0.0f, 0.0f, 0.25f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Native(i)->m_lifeTime, life[i]) << i;

    // The single-object forms test no flags.
    NativeJournal().clear();
    Manager().UpdateOne(2, 0.5f);
    Manager().DrawOne(1);
    Manager().UpdateOne(99, 0.5f);
    Manager().DrawOne(-1);
    EXPECT_EQ(NativeJournal(), "2\n101\n");
    EXPECT_EQ(Native(2)->m_lifeTime, 0.5f);

    // Native objects take their own Update; a frozen one is skipped.
    cObjRecord* probe = Manager().AddManaged(new cProbe("native"));
    cObjRecord* frozen = Manager().AddManaged(new cProbe("frozen"));
    frozen->flags |= OBJF_FROZEN;
    cProbe::s_journal.clear();
    Manager().UpdateAll(0.5f);
    EXPECT_EQ(cProbe::s_journal, std::vector<std::string>{"update native 0.500000"});
    EXPECT_EQ(probe->native->m_lifeTime, 0.5f);
    EXPECT_EQ(frozen->native->m_lifeTime, 0.0f);
}

const char kDoor[] = R"(
class Door based cBaseClass {
  int count;
  void Update(float t) { Note("default update"); }
  void Knock() { Note("door knock"); }
  void Use(int a, int b) { NoteInt(a * 10 + b); setstate(Shut); }
  state Open {
    void Begin() { Note("open begin"); }
    void End() { Note("open end"); }
    void Update(float t) { Note("open update"); }
    void Knock() { Note("open knock"); }
  }
  state Shut {
    void Begin() { Note("shut begin"); }
    void Update(float t) { Note("shut update"); Pause(5.0); Note("shut resumed"); }
  }
}
)";

TEST_F(DispatchTest, StatesByIndexAndName)
{
    ASSERT_TRUE(Build({{"main.prs", kDoor}}));
    int id = Create("Door");
    cClassManager& m = Manager();
    const int cls = m.GetObject(id)->classIndex;
    const int open = m.GetStateID("Open", cls), shut = m.GetStateID(id, "Shut");
    ASSERT_GE(open, 0);
    ASSERT_GE(shut, 0);
    EXPECT_EQ(m.GetStateID("Ajar", cls), -2);
    EXPECT_EQ(m.GetStateID(77, "Open"), -2);
    EXPECT_STREQ(m.GetCurrentStateName(id), "Default State");
    EXPECT_EQ(m.GetCurrentStateName(77), nullptr);
    EXPECT_EQ(m.GetCurrentState(77), -2);
    EXPECT_STREQ(m.GetStateName(shut, cls), "Shut");
    EXPECT_EQ(m.GetStateName(9, cls), nullptr);

    std::unique_ptr<tFncHandle> knock(m.GetFunctionHandle(id, "Knock"));
    ASSERT_NE(knock, nullptr);
    EXPECT_EQ(knock->native, 0);
    m.ExecuteByClass(id, knock.get());

    EXPECT_EQ(m.SetState(id, "Open"), 1);
    EXPECT_EQ(m.SetState(id, "Open"), 1);  // already there: no End, no Begin
    EXPECT_EQ(m.GetCurrentState(id), open);
    EXPECT_STREQ(m.GetCurrentStateName(id), "Open");
    m.UpdateAll(0.1f);
    m.ExecuteByClass(id, knock.get());  // the state's own version
    EXPECT_EQ(m.SetState(id, -1), 0);   // the default state cannot be chosen again
    EXPECT_EQ(m.SetState(id, 5), 0);
    // Use switches the state from the script itself.
    m.ExecuteOne(id, BASEFNC_USE, 4, 2);
    EXPECT_EQ(m.GetCurrentState(id), shut);
    EXPECT_EQ(NativeJournal(),
              "door knock\nopen begin\nopen update\nopen knock\n42\nopen end\nshut begin\n");

    // A pending wait refuses state changes, by index and by name, until it is killed.
    NativeJournal().clear();
    m.UpdateAll(0.1f);
    EXPECT_EQ(m.SetState(id, open), 0);
    EXPECT_EQ(m.SetState(id, "Open"), 0);
    EXPECT_EQ(m.SetState(id, shut), 1);   // the current one, even now
    EXPECT_EQ(m.SetState(id, "Shut"), 0);  // but not by name
    EXPECT_EQ(m.GetCurrentState(id), shut);
    Native(id)->LatentKill();
    cState* s = StateOf(id);
    EXPECT_EQ(s->callStack->GetTop(), -1);
    EXPECT_EQ(s->dataStack->GetTop(), m.GetObject(id)->sizeInWords);
    EXPECT_EQ(m.SetState(id, open), 1);
    m.UpdateAll(10.0f);
    EXPECT_EQ(NativeJournal(), "shut update\nopen begin\nopen update\n");
}

TEST_F(DispatchTest, ExecuteSpawnValuesAndHandles)
{
    ASSERT_TRUE(Build({{"main.prs", R"(
class Spawner based cBaseClass {
  int spawned;
  void Spawn() { spawned = spawned + 1; NoteInt(spawned); }
}
)"}}));
    cClassManager& m = Manager();
    int a = Create("Spawner");
    *Var(a, "spawned") = 0;
    int b = m.CreateInstance("Spawner", 1, 1);  // spawned at creation: from the fill pattern
    m.GetObject(a)->flags = OBJF_FROZEN;
    *Var(b, "spawned") = 1;
    NativeJournal().clear();
    m.ExecuteOne(a, BASEFNC_SPAWN);  // runs whatever the flags
    m.ExecuteAll(BASEFNC_SPAWN);
    m.ExecuteAll(BASEFNC_COUNT);
    m.ExecuteAll(-1);
    m.ExecuteOne(a, 99);
    EXPECT_EQ(NativeJournal(), "1\n2\n2\n");
    EXPECT_EQ(*Var(b, "spawned"), 2);

    // The native m_lifeTime through a variable handle: the same address both ways.
    std::unique_ptr<tVarHandle> life(vm->GetVarHandle(m.GetObject(a)->classIndex, "m_lifeTime"));
    ASSERT_NE(life, nullptr);
    float v = 7.5f;
    tWord w;
    std::memcpy(&w, &v, 4);
    EXPECT_EQ(m.SetValue(a, life.get(), 1, w), 1);
    EXPECT_EQ(Native(a)->m_lifeTime, 7.5f);
    EXPECT_EQ(static_cast<tWord>(m.GetValue(a, life.get())), PtrToWord(&Native(a)->m_lifeTime));
    EXPECT_EQ(m.GetValue(55, life.get()), 0);
    EXPECT_EQ(m.SetValue(55, life.get(), 1, w), 0);

    // A native function found through the class's native ancestry.
    std::unique_ptr<tFncHandle> pause(m.GetFunctionHandle(a, "Pause"));
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->native, 1);
    EXPECT_NE(pause->handler, nullptr);
    m.ExecuteByClass(a, pause.get(), w);
    EXPECT_EQ(Native(a)->m_latentActive, 1);
    EXPECT_EQ(Native(a)->m_latentDuration, 7.5f);
    EXPECT_EQ(m.GetFunctionHandle(a, "Nothing"), nullptr);
    EXPECT_EQ(m.GetFunctionHandle("Spawn", m.GetObject(a)->classIndex + 1), nullptr);
}

// Queued removals happen at Update, each ID once.
TEST_F(DispatchTest, DeferredRemovals)
{
    ASSERT_TRUE(Build({{"main.prs", kWaiter}}));
    for (int i = 0; i < 5; ++i)
        Create("Plain");
    Manager().DeferRemove(4);
    Manager().DeferRemove(2);
    Manager().DeferRemove(4);
    EXPECT_NE(Manager().GetObject(4), nullptr);
    Manager().Update();
    EXPECT_EQ(Manager().GetObject(4), nullptr);
    EXPECT_EQ(Manager().GetObject(2), nullptr);
    EXPECT_EQ(Create("Plain"), 2);
    EXPECT_EQ(Create("Plain"), 4);
    EXPECT_EQ(Create("Plain"), 5);
}

}  // namespace
