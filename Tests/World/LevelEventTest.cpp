// A level as its script builds it: a ship flies into a trigger, whose script posts the event
// that starts a cut-scene camera over a node file; the camera's end trigger runs a script
// function.
#include "Core/FileManager.h"
#include "EventFakes.h"
#include "NodeFile.h"
#include "Support/DataTree.h"
#include "WorldFixture.h"
#include "World/CameraControl.h"
#include "World/CameraEntity.h"

namespace {

TEST_F(WorldTest, ATriggerStartsACutSceneWhoseEndRunsAScript)
{
    ASSERT_TRUE(Build({{"level.prs", R"(
class Cut based cObjCamera {
  void Spawn() {
    SetName("Intro");
    SetNodTarget(0);
    SetEndOnTarget();
    SetEndTrigger("Finale", -6, "");
  }
}
class Fighter based cObjShip {
}
void OnEnter() {
  Note("entered");
  PostTrigger("Intro", CAMERA_USE_ACTIVATE, -1, "", 0.5);
}
void Finale() { Note("cut-scene over"); }
class Level based cLocation {
  int phase;
  int ship;
  void Spawn() { phase = 0; }
  void Update(float t) {
    if (phase == 0) {
      phase = 1;
      if (LoadInfoNodes("cut.gai") == 1) { Note("nodes loaded"); }
      ScrCreateClass("Cut", 1);
      ship = ScrCreateClass("Fighter", 1);
      MakeBody(ship, 1.0, 1.0, -20.0, 10.0);
      CreateTrigger("cObjTrigger", "Gate", 5.0, "", -3, TRG_FLAG_ALL, -1, "", 0.0, 0.0, 0.0,
                    "OnEnter", "");
    }
  }
}
)"}}));
    cDataTree data("level_data");
    data.File("Levels/cut.gai", NodeFile({{"look", 1, 0, 0, 100, 10}, {"end", -1, 0, 0, 110, 10}}));
    cFileManager files(".zip", ".get");
    files.AddDir(data.Path().c_str());
    g_fileManager = &files;
    cVMachine* savedVM = g_scriptVM;
    g_scriptVM = vm;
    cFakeEvents events;
    cthirdperson = CAM_THIRD;

    world.reset();
    world = std::make_unique<cWorldHarness>(false);
    int id = cWorldHarness::Create("Level", 1);
    ASSERT_GE(id, 0);
    cObjCamera* cam = nullptr;
    float started = -1, ended = -1;
    for (int i = 0; i < 300 && ended < 0; ++i) {
        world->Frame();
        if (!cam)
            if (cObjRecord* r = Manager().FindObject("Intro", nullptr, 0))
                cam = dynamic_cast<cObjCamera*>(r->ResolveNative());
        bool active = cam && (cam->camFlags & cObjCamera::CAMF_ACTIVE);
        if (active && started < 0)
            started = g_gameTime;
        if (!active && started >= 0)
            ended = g_gameTime;
    }
    EXPECT_EQ(NativeJournal(), "nodes loaded\nentered\ncut-scene over\n");
    // The ship enters the sphere at 1.5 s; the posted event fires half a second later and
    // the look-at point travels 10 units at 10 a second.
    EXPECT_NEAR(started, 2.0f, 0.05f);
    EXPECT_NEAR(ended - started, 1.0f, 0.05f);
    EXPECT_EQ(cthirdperson, CAM_THIRD);
    EXPECT_EQ(events.Take(), "fade out FF000000\nfade in FF000000\n");

    g_scriptVM = savedVM;
    g_fileManager = nullptr;
}

}  // namespace
