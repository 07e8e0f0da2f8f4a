// Ship weapons: slots, fire patterns, energy, ammunition, lock-on, aim assist, launchers,
// damage effects and the death sequence.
#include "ShipArms.h"
#include "Support/LogCapture.h"
#include "World/Location.h"

#include <climits>
#include <cmath>

namespace {

// Two helpers over ShipArmsTest: a ship with lasers in chosen gun slots of one fixed three-place
// mesh, and a probe that reports which of the two primary slots fired on a single FirePrimary
// call.
class WeaponsTest : public ShipArmsTest {
protected:
    // A ship with guns in the named slots of a two-slot mesh (and a launcher slot).
    cObjShip* Gunship(const std::vector<int>& gunSlots, int type)
    {
        cObjShip* s = NewShip();
        // Places 0 and 1 are the guns; place 2, the pod, is the slot the launcher tests fill as
        // the secondary.
        Arm(s, {{"GunL", {-2, 0, 1}, 0x1}, {"GunR", {2, 0, 1}, 0x2}, {"Pod", {0, -1, 0}, 0x4}});
        // Two primaries make slot 2 the secondary; with seven, secondarySlot reads 7, so the
        // secondary follows the primaries.
        s->SetNrPrimary(2);
        for (int slot : gunSlots)
            s->AddWeapon(ITM_WEAPON_LASER, 0.2f, 1.0f, type, nullptr, slot);
        return s;
    }
    // Which primary slots fired in one call, with every gun ready before it.
    static std::string Fired(cObjShip* s)
    {
        // A full second is far past the 0.2 reload, and the cooldown stops at 0, so every gun
        // enters the call ready.
        for (cBaseItem* w : s->weapons)
            if (w)
                w->Update(1.0f);
        s->FirePrimary();
        // A slot counts as fired when its cooldown is above 0 after the call, since the updates
        // above left it at 0.
        std::string out;
        for (int i = 0; i < 2; ++i)
            if (s->weapons[i] && s->weapons[i]->m_cooldown > 0)
                out += char('0' + i);
        // "-" stands for a call that fired nothing, so four calls join into one readable string.
        return out.empty() ? "-" : out;
    }
};

TEST_F(WeaponsTest, FirePatternsOverTheOccupiedSlots)
{
    // Life 1, speed 500, share 0; the lock test reads life 2 at speed 500 as a range of 1000, and
    // share 0 gives no ammunition count.
    int type = Type(1.0f, 500.0f, 0.0f);
    struct Case {
        const char* what;
        std::vector<int> guns;
        int mode;
        const char* sequence;  // slots fired by four calls
    };
    // Mode 1 opens on the second slot. A gun alone fires on every second call, whichever slot it
    // sits in: "- 0 - 0" in slot 0, "- 1 - 1" in slot 1.
    const Case cases[] = {
        {"mode 1, two guns: second, first, alternately", {0, 1}, 1, "1 0 1 0"},
        {"mode 0, two guns together", {0, 1}, 0, "01 01 01 01"},
        {"mode 1, one gun: every second call", {0}, 1, "- 0 - 0"},
        {"mode 1, a gun only in slot 1 counts as the first", {1}, 1, "- 1 - 1"},
    };
    for (const Case& c : cases) {
        // Each case gets its own ship, so no fire cycle carries over from the case before.
        cObjShip* s = Gunship(c.guns, type);
        // Ships start in mode 1; one press turns them to mode 0.
        if (c.mode == 0)
            s->NextFireMode();
        std::string got;
        for (int i = 0; i < 4; ++i)
            got += (i ? " " : "") + Fired(s);
        EXPECT_EQ(got, c.sequence) << c.what;
    }
}

TEST_F(WeaponsTest, EnergySalvoWaitAndFireMode)
{
    int type = Type(1.0f, 500.0f, 0.0f);
    cObjShip* s = Gunship({0, 1}, type);
    // Energy 5 exactly equals gun 1's cost of 5, and the first case expects that to fail: a shot
    // needs more energy than its cost.
    s->energy = 5.0f;
    s->weapons[0]->m_reloadTime = 0.2f;
    // Only gun 1 costs 5, so the energy drop of 5 further down shows that gun 1 was the one fired.
    static_cast<cObjWeapon*>(s->weapons[1])->m_energyCost = 5.0f;
    // Mode 1 opens on slot 1, so the unpaid gun 1 blocks the call; nothing fires and the cost
    // lands in energyNeeded.
    EXPECT_EQ(Fired(s), "-") << "energy 5 does not pay a cost of 5";
    EXPECT_FLOAT_EQ(s->energyNeeded, 5.0f);
    EXPECT_TRUE(s->m_brainFlags & SHIPBRAIN_NO_ENERGY);
    EXPECT_EQ(s->lastPrimary, 1) << "the ready gun is the last primary even unpaid";

    s->energy = 50.0f;
    // Setting the cycle back to 1 makes slot 1 due again, so the paid retry fires the same gun: 50
    // - 5 = 45.
    s->m_fireCycle[0] = 1;
    s->FirePrimary();
    EXPECT_FLOAT_EQ(s->energy, 45.0f);
    EXPECT_TRUE(s->m_brainFlags & SHIPBRAIN_PRIMARY_FIRED);
    // The next salvo waits until the last gun is half reloaded.
    s->weapons[0]->Update(1.0f);
    s->FirePrimary();
    EXPECT_EQ(s->m_fireCycle[0], 2) << "held back: the pattern did not move";
    // A 0.1 step is half of gun 1's 0.2 reload; that is enough to let gun 0 fire, and the cycle
    // returns to 1.
    s->weapons[1]->Update(0.1f);
    s->FirePrimary();
    EXPECT_EQ(s->m_fireCycle[0], 1);
    EXPECT_GT(s->weapons[0]->m_cooldown, 0.0f);

    // The mode switches once per press and reloads every primary.
    s->NextFireMode();
    s->NextFireMode();
    EXPECT_EQ(s->m_fireMode, 0);
    // Changing mode put gun 1 back at its full 0.2 reload even though it was half reloaded.
    EXPECT_FLOAT_EQ(s->weapons[1]->m_cooldown, 0.2f);
    // Clearing the latch bit stands for letting go of the key; the next press switches to mode 1
    // and resets the cycle to 1.
    s->m_ctrlFlags &= ~SHIPCTRL_FIREMODE_LATCH;
    s->NextFireMode();
    EXPECT_EQ(s->m_fireMode, 1);
    EXPECT_EQ(s->m_fireCycle[0], 1);
}

TEST_F(WeaponsTest, AddWeaponAmmunitionAndRefusals)
{
    struct Case {
        const char* what;
        int kind;
        float share;
        bool registered;
        int ammo;       // -2: nothing added
        const char* log;
    };
    // The share divides the ammunition: 16 over 3 gives 5, the whole part. A tiny share would
    // overflow the counter, so it stops at INT_MAX. Zero, negative and NaN shares mean unlimited
    // (-1), and an infinite share gives 0 rounds. A laser on an unregistered type still gets
    // built, with ammo -1 and bullet speed 0. Kinds 0 and 3 are refused and logged.
    const Case cases[] = {
        {"16 over 3", ITM_WEAPON_LAUNCHER, 3.0f, true, 5, nullptr},
        {"share 0: unlimited", ITM_WEAPON_LAUNCHER, 0.0f, true, -1, nullptr},
        {"a tiny share stops at the counter's top", ITM_WEAPON_LAUNCHER, 1e-30f, true, INT_MAX, nullptr},
        {"a negative share: unlimited", ITM_WEAPON_LAUNCHER, -3.0f, true, -1, nullptr},
        {"a share that is not a number: unlimited", ITM_WEAPON_LAUNCHER, std::nanf(""), true, -1, nullptr},
        {"an infinite share: no rounds", ITM_WEAPON_LAUNCHER, INFINITY, true, 0, nullptr},
        {"unknown bullet type", ITM_WEAPON_LASER, 3.0f, false, -1, nullptr},
        {"kind 3", 3, 3.0f, true, -2, "no weapon of kind 3"},
        {"kind 0", 0, 3.0f, true, -2, "no weapon of kind 0"},
    };
    for (const Case& c : cases) {
        // The capture is made inside the loop, so a refusal is looked for only in this case's log.
        cLogCapture log;
        // 999 is never registered. The registered types use speed 321, so a bullet speed of 321
        // read back shows the type lookup succeeded.
        int type = c.registered ? Type(1.0f, 321.0f, c.share) : 999;
        cObjShip* s = NewShip();
        Arm(s, {{"Pod", {0, 0, 0}, 0}});
        s->AddWeapon(c.kind, 0.5f, 0.0f, type, "Pod", 0);
        // -2 marks a refused kind: nothing is owned, slot 0 is empty, and the log names the kind.
        if (c.ammo == -2) {
            EXPECT_EQ(s->ItemCount(), 0) << c.what;
            EXPECT_EQ(s->weapons[0], nullptr) << c.what;
            EXPECT_NE(log.FileText().find(c.log), std::string::npos) << c.what;
            continue;
        }
        // The case expects both lasers and launchers to be cObjWeapon, so the ammunition and owner
        // fields can be read the same way.
        auto* w = dynamic_cast<cObjWeapon*>(s->weapons[0]);
        ASSERT_NE(w, nullptr) << c.what;
        EXPECT_EQ(w->m_ammo, c.ammo) << c.what;
        EXPECT_FLOAT_EQ(w->m_bulletSpeed, c.registered ? 321.0f : 0.0f) << c.what;
        EXPECT_EQ(w->m_owner, s);
    }
}

// Slots from hostile meshes: names that are absent, indices outside the list, no mesh at all.
TEST_F(WeaponsTest, SlotsThatDoNotExistLeaveTheItemUnplaced)
{
    int type = Type(1.0f, 100.0f, 1.0f);
    struct Case {
        const char* what;
        std::vector<tSlotPlace> slots;
        const char* name;
        int index;
        int placedAt;  // -1: not placed
    };
    // When a name is given it decides on its own: "B" with index 0 lands in slot 1, and an unknown
    // name is not placed even though index 0 exists. The last case finds place "7", but that is
    // slot index 7, one past the seven weapon slots.
    const Case cases[] = {
        {"by name", {{"A", {}, 0}, {"B", {}, 0}}, "B", 0, 1},
        {"by index", {{"A", {}, 0}, {"B", {}, 0}}, nullptr, 1, 1},
        {"unknown name", {{"A", {}, 0}}, "Z", 0, -1},
        {"index past the list", {{"A", {}, 0}}, nullptr, 1, -1},
        {"negative index", {{"A", {}, 0}}, nullptr, -5, -1},
        {"huge index", {{"A", {}, 0}}, nullptr, INT_MAX, -1},
        {"no statics", {}, nullptr, 0, -1},
        {"a slot past the seven weapons", {{"0", {}, 0}, {"1", {}, 0}, {"2", {}, 0}, {"3", {}, 0}, {"4", {}, 0},
                                           {"5", {}, 0}, {"6", {}, 0}, {"7", {}, 0}}, "7", 0, -1},
    };
    for (const Case& c : cases) {
        cObjShip* s = NewShip();
        Arm(s, c.slots);
        s->SetNrPrimary(1);
        s->AddWeapon(ITM_WEAPON_LASER, 0.2f, 0.0f, type, c.name, c.index);
        // An item that cannot be placed is still counted as owned by the ship.
        EXPECT_EQ(s->ItemCount(), 1) << c.what;
        // The last occupied slot is taken as the item's place; -1 means no slot holds it.
        int at = -1;
        for (int i = 0; i < SHIP_WEAPON_SLOTS; ++i)
            if (s->weapons[i])
                at = i;
        EXPECT_EQ(at, c.placedAt) << c.what;
        // Firing and reading the interface must still return when the ship owns an item that sits
        // in no slot.
        s->FirePrimary();
        s->FireSecondary();
        s->GetInterfaceData();
    }
    // This ship was never armed, so it has no model and no statics to place into.
    cObjShip* bare = NewShip();
    bare->AddWeapon(ITM_WEAPON_LASER, 0.2f, 0.0f, type, "A", 0);
    EXPECT_EQ(bare->weapons[0], nullptr) << "no model";
}

TEST_F(WeaponsTest, LockTimeAndLockOn)
{
    int gun = Type(2.0f, 500.0f, 0.0f);  // range 1000
    // The fourth argument of 1500 reads back as a lock time of 1.5.
    int rocket = Type(5.0f, 100.0f, 1.0f, 1500);
    cObjShip* s = Gunship({0}, gun);
    // The lock comes from the secondary slot (slot 2), and that slot is empty so far.
    EXPECT_FLOAT_EQ(s->GetWeaponLock(), 0.0f) << "empty secondary slot";
    s->AddWeapon(ITM_WEAPON_LAUNCHER, 1.0f, 0.0f, rocket, nullptr, 2);
    EXPECT_FLOAT_EQ(s->GetWeaponLock(), 1.5f);
    ASSERT_NE(s->GetWeaponDef(), nullptr);
    // The definition reported is the gun's (speed 500), not the launcher's (speed 100).
    EXPECT_FLOAT_EQ(s->GetWeaponDef()->speed, 500.0f);

    cObjShip* enemy = NewShip();
    // Lock-on is only exercised with the player flag set; the target's own position is not used,
    // m_targetPoint below is.
    s->m_ctrlFlags |= SHIPCTRL_PLAYER;
    s->SetTarget(enemy);
    struct Case {
        const char* what;
        tVector3 at;
        float dt;
        bool cone;
        float timer;
    };
    // The cases run in order on one ship. Entering the cone sets the timer to 1.5 without using
    // that step. 0.5 then leaves 1.0, and 1.5 takes it down to 0 rather than -0.5. Leaving the
    // range (1001 > 1000) or the 14° cone clears the flag and puts the timer back at 9999999. A
    // point 300 to the side at 500 ahead is about 31° off.
    const Case cases[] = {
        {"ahead in range: the timer starts at the lock time", {0, 0, 500}, 0.5f, true, 1.5f},
        {"still aiming", {0, 0, 500}, 0.5f, true, 1.0f},
        {"locked", {0, 0, 500}, 1.5f, true, 0.0f},
        {"beyond range", {0, 0, 1001}, 0.1f, false, 9999999.0f},
        {"back in range", {0, 0, 500}, 0.1f, true, 1.5f},
        {"outside 14 degrees", {300, 0, 500}, 0.1f, false, 9999999.0f},
    };
    for (const Case& c : cases) {
        s->m_targetPoint = c.at;
        s->UpdateLock(c.dt);
        EXPECT_EQ((s->m_ctrlFlags & SHIPCTRL_LOCK_CONE) != 0, c.cone) << c.what;
        EXPECT_FLOAT_EQ(s->lockTimer, c.timer) << c.what;
    }
}

// Seven weapons fill the seven slots: all are primaries, none is the secondary.
TEST_F(WeaponsTest, SevenPrimariesLeaveNoSecondarySlot)
{
    int gun = Type(1.0f, 500.0f, 0.0f);
    int rocket = Type(5.0f, 100.0f, 4.0f, 1500);
    cObjShip* s = NewShip();
    std::vector<tSlotPlace> slots;
    for (int i = 0; i < SHIP_WEAPON_SLOTS; ++i)
        slots.push_back({std::to_string(i), {float(i), 0, 1}, 0});
    Arm(s, slots);
    // Seven primaries use up every slot, so secondarySlot 7 is one past the last index, 6.
    s->SetNrPrimary(7);
    EXPECT_EQ(s->nrPrimary, 7);
    EXPECT_EQ(s->secondarySlot, 7);
    for (int i = 0; i < 6; ++i)
        s->AddWeapon(ITM_WEAPON_LASER, 0.2f, 1.0f, gun, nullptr, i);
    // The launcher goes into slot 6 and is counted as a primary there.
    s->AddWeapon(ITM_WEAPON_LAUNCHER, 1.0f, 0.0f, rocket, nullptr, 6);
    ASSERT_NE(s->weapons[6], nullptr);
    EXPECT_FLOAT_EQ(s->GetWeaponLock(), 0.0f) << "the launcher in slot 6 is a primary";
    s->FireSecondary();
    // There is no secondary, so firing it leaves the launcher's cooldown at 0.
    EXPECT_FLOAT_EQ(s->weapons[6]->m_cooldown, 0.0f) << "no secondary to fire";
    // A mode change reloads every primary, the launcher in slot 6 included.
    s->NextFireMode();
    for (int i = 0; i < SHIP_WEAPON_SLOTS; ++i)
        EXPECT_GT(s->weapons[i]->m_cooldown, 0.0f) << "a new fire mode reloads primary " << i;
    s->GetInterfaceData();
    // The interface reports the secondary slot as 7. ammo[6] reads 4, the share of 4 on 16.
    EXPECT_FLOAT_EQ(g_interfaceData->secondary, 7.0f);
    EXPECT_FLOAT_EQ(g_interfaceData->ammo[6], 4.0f);
    // An eighth primary is refused and the count stays 7.
    s->SetNrPrimary(8);
    EXPECT_EQ(s->nrPrimary, 7) << "an eighth slot does not exist";
}

// The gun's aim assist for the player: inside the 0.9 cone and within three target radii of the
// fire line the shot goes straight at the target.
TEST_F(WeaponsTest, AimAssistBoundaries)
{
    int type = Type(1.0f, 500.0f, 0.0f);
    struct Case {
        const char* what;
        bool player, target;
        tVector3 at;     // target position; the muzzle is at (0, 0, 0) facing +z
        float radius;
        bool snaps;
    };
    // 0.017453292 converts degrees to radians. cos 25° ≈ 0.906 is above 0.9 and cos 26° ≈ 0.899 is
    // below, so these points lie just inside and just outside the cone, 10 units away.
    const float s25 = std::sin(25 * 0.017453292f) * 10, c25 = std::cos(25 * 0.017453292f) * 10;
    const float s26 = std::sin(26 * 0.017453292f) * 10, c26 = std::cos(26 * 0.017453292f) * 10;
    // Three radii of 3 is 9: an offset of 8.9 from the +z fire line snaps and 9.1 does not. A
    // target at the muzzle has no direction to snap to.
    const Case cases[] = {
        {"inside the cone, near the line", true, true, {1, 0, 40}, 1.0f, true},
        {"inside the cone, just under three radii", true, true, {8.9f, 0, 40}, 3.0f, true},
        {"inside the cone, just over three radii", true, true, {9.1f, 0, 40}, 3.0f, false},
        {"25 degrees off: c above 0.9", true, true, {s25, 0, c25}, 2.0f, true},
        {"26 degrees off: c below 0.9", true, true, {s26, 0, c26}, 2.0f, false},
        {"an AI owner", false, true, {1, 0, 40}, 1.0f, false},
        {"no target", true, false, {1, 0, 40}, 1.0f, false},
        {"target at the muzzle", true, true, {0, 0, 0}, 1.0f, false},
    };
    for (const Case& c : cases) {
        cObjShip* s = NewShip();
        Arm(s, {{"Gun", {0, 0, 0}, 0}});
        s->SetNrPrimary(1);
        s->AddWeapon(ITM_WEAPON_LASER, 0.2f, 0.0f, type, "Gun", 0);
        // The world matrix must be current so that the muzzle stands at the origin facing +z.
        s->UpdateWorldMatrix();
        if (c.player)
            s->m_ctrlFlags |= SHIPCTRL_PLAYER;
        cObjShip* t = NewShip();
        t->SetPos(c.at);
        t->m_radius = c.radius;
        if (c.target)
            s->SetTarget(t);
        // Each Use must add exactly one bullet; bullets.last is the index of the newest one.
        int before = g_bulletManager->bullets.last;
        s->weapons[0]->Use();
        ASSERT_EQ(g_bulletManager->bullets.last, before + 1) << c.what;
        tVector3 d = g_bulletManager->bullets.items[g_bulletManager->bullets.last]->direction;
        // A snapped shot points along the unit vector from the muzzle at the origin to the target.
        tVector3 v = c.at;
        Vec3Normalize(v);
        if (c.snaps)
            ExpectVec(d, v.x, v.y, v.z, c.what);
        else
            ExpectVec(d, 0, 0, 1, c.what);
    }
}

// An AI ship aims where the player's bolts would meet its target; bolts without speed meet nothing
// on their own, so it aims at the target itself. The target comes straight on, 500 units away,
// where the lead solver's rounding alone would put a meeting at the shooter.
TEST_F(WeaponsTest, AIShipsLeadTheirTargetByThePlayersBoltSpeed)
{
    struct Case {
        const char* what;
        float boltSpeed; // below 0: the player has no gun
        tVector3 aim;
    };
    // The target is 500 away, at (300, 400), and comes in at 60 while the bolts fly at 400. They
    // meet after 500 / 460 s, by which time the target has moved 60 × 500 / 460 ≈ 65.2 along
    // (-0.6, -0.8).
    const float lead = 60.0f * 500.0f / 460.0f; // closing at 60 + 400
    const Case cases[] = {
        {"the player has no gun", -1.0f, {300, 400, 0}},
        {"the player's bolts have speed 0", 0.0f, {300, 400, 0}},
        {"bolts at 400", 400.0f, {300 - 0.6f * lead, 400 - 0.8f * lead, 0}},
    };
    for (const Case& c : cases) {
        cObjShip* player = NewShip();
        if (c.boltSpeed >= 0.0f) {
            Arm(player, {{"Gun", {0, 0, 0}, 0}});
            player->SetNrPrimary(1);
            player->AddWeapon(ITM_WEAPON_LASER, 0.2f, 0.0f, Type(1.0f, c.boltSpeed, 0.0f), "Gun", 0);
        }
        // The shooter reads the bolt speed through g_player, so it is set only for the Update and
        // then cleared, keeping it away from later cases and tests.
        g_player = player;
        cObjShip* s = NewShip();
        cObjShip* target = NewShip();
        target->SetPos({300, 400, 0});
        // Vel and speed are both set, to matching values: |(-36, -48)| = 60.
        Body(target)->Vel() = {-36, -48, 0};
        Body(target)->speed = 60.0f;
        s->SetTarget(target);
        s->Update(0.02f);
        g_player = nullptr;
        EXPECT_LT(Vec3LengthSq(Vec3Sub(s->m_targetPoint, c.aim)), 1e-4f)
            << c.what << ": aims at " << s->m_targetPoint.x << "," << s->m_targetPoint.y << "," << s->m_targetPoint.z;
    }
}

TEST_F(WeaponsTest, GunsRefuseBulletTypesOutsideTheTable)
{
    cLogCapture log;
    // Type 7 is never registered with Type, so the gun has a type it cannot find.
    cObjShip* s = Gunship({0}, 7);
    int before = g_bulletManager->bullets.last;
    for (int i = 0; i < 3; ++i)
        Fired(s);
    EXPECT_EQ(g_bulletManager->bullets.last, before);
    std::string text = log.FileText();
    size_t first = text.find("bullet type 7 is not registered");
    ASSERT_NE(first, std::string::npos);
    // Three rounds of firing make no bullets, and the log names the type only once.
    EXPECT_EQ(text.find("bullet type 7", first + 1), std::string::npos) << "said once";
}

TEST_F(WeaponsTest, LaunchersCountAmmunitionAndRefuseWhatIsNotARocket)
{
    struct Case {
        const char* what;
        const char* cls;
        int ammo;
        int launches;   // rockets made by three uses
        int ammoAfter;
        const char* log;
    };
    // One round gives one rocket and leaves 0. Ammo -1 launches nothing and stays -1. A class that
    // is not a rocket launches nothing yet still spends its 2 rounds; a missing or unnamed class
    // spends its one.
    const Case cases[] = {
        {"one round", "cObjRocket", 1, 1, 0, nullptr},
        {"unlimited share means none", "cObjRocket", -1, 0, -1, nullptr},
        {"not a rocket", "cTestRock", 2, 0, 0, "is not a cObjRocket"},
        {"no such class", "cNoSuchClass", 1, 0, 0, "cannot be created"},
        {"no class named", nullptr, 1, 0, 0, "cannot be created"},
    };
    // Importing the classes lets the type's class names resolve when a launch creates the object.
    cWorldHarness::Import("cObjRocket");
    cWorldHarness::Import("cTestRock");
    for (const Case& c : cases) {
        cLogCapture log;
        int type = Type(5.0f, 300.0f, 1.0f, 0, c.cls);
        cObjShip* s = NewShip();
        Arm(s, {{"Pod", {0, -1, 0}, 0x4}});
        // Zero primaries make slot 0, the pod, the secondary.
        s->SetNrPrimary(0);
        s->AddWeapon(ITM_WEAPON_LAUNCHER, 0.5f, 0.0f, type, "Pod", 0);
        auto* l = static_cast<cObjLauncher*>(s->weapons[0]);
        l->m_ammo = c.ammo;
        int rockets = 0;
        for (int i = 0; i < 3; ++i) {
            int before = Count("cObjRocket");
            // The cooldown is zeroed before every use, so only the ammunition and the class decide
            // whether a rocket is made.
            l->m_cooldown = 0.0f;
            l->Use();
            rockets += Count("cObjRocket") - before;
            // A world frame runs between uses, and the count is taken again before the next one.
            world->Frame();
        }
        EXPECT_EQ(rockets, c.launches) << c.what;
        EXPECT_EQ(l->m_ammo, c.ammoAfter) << c.what;
        if (c.log)
            EXPECT_NE(log.FileText().find(c.log), std::string::npos) << c.what;
    }
}

}  // namespace

namespace {

TEST_F(WeaponsTest, CooldownAndBoundedSlotReaders)
{
    // A gun with no owner: reload 0.2, type 0.
    cObjWeapon gun(0.2f, 1.0f, 0);
    EXPECT_TRUE(gun.IsReady()) << "a cooldown of exactly 0 is ready";
    gun.Use();  // no owner: nothing happens
    EXPECT_FLOAT_EQ(gun.m_cooldown, 0.0f);
    // The base Use starts the cooldown without needing an owner; two steps of 0.1 use up the 0.2
    // reload.
    gun.cBaseItem::Use();
    EXPECT_FALSE(gun.IsReady());
    gun.Update(0.1f);
    EXPECT_FALSE(gun.IsReady());
    gun.Update(0.1f);
    EXPECT_TRUE(gun.IsReady());
    gun.Update(5.0f);
    EXPECT_FLOAT_EQ(gun.m_cooldown, 0.0f) << "never below 0";
    // Kind 3 makes no weapon here either, just as AddWeapon refused it.
    EXPECT_EQ(CreateWeapon(3, 0.2f, 1.0f, 0), nullptr);

    // Slot counts written past the seven slots are read no further than the slots.
    cObjShip* s = Gunship({0, 1}, Type(1.0f, 100.0f, 1.0f, 500));
    // Counts far past seven must be read only up to the seven slots. The gun's definition is still
    // found, and there is no lock because there is no secondary in range.
    s->nrPrimary = 1000;
    s->secondarySlot = 1000;
    s->FirePrimary();
    s->FireSecondary();
    s->NextFireMode();
    EXPECT_NE(s->GetWeaponDef(), nullptr);
    EXPECT_FLOAT_EQ(s->GetWeaponLock(), 0.0f);
    // Negative counts leave no primary from which to take a definition.
    s->nrPrimary = -4;
    s->secondarySlot = -4;
    s->FirePrimary();
    s->FireSecondary();
    EXPECT_EQ(s->GetWeaponDef(), nullptr);
}

// A launch: the rocket sits on the slot, takes the type's values, and homes only on an AI
// owner's target or on a player's target inside the lock cone.
TEST_F(WeaponsTest, LaunchedRocketsAndTheLockCone)
{
    cWorldHarness::Import("cObjRocket");
    // Life 6, speed 300, share 1, damage 25; the rocket reads each of these back.
    int type = Type(6.0f, 300.0f, 1.0f, 0, "cObjRocket", 25.0f);
    struct Case {
        const char* what;
        bool player, cone, homes;
    };
    const Case cases[] = {
        {"an AI ship's rocket homes", false, false, true},
        {"a player's rocket outside the lock cone flies unguided", true, false, false},
        {"a player's rocket inside the lock cone homes", true, true, true},
    };
    for (const Case& c : cases) {
        cObjShip* s = NewShip();
        // The pod sits at (0, -1, 2) off a ship at (100, 0, 0) with no rotation, so the rocket
        // should start at (100, -1, 2) facing +z.
        Arm(s, {{"Pod", {0, -1, 2}, 0x4}});
        s->SetPos({100, 0, 0});
        s->UpdateWorldMatrix();
        s->AddWeapon(ITM_WEAPON_LAUNCHER, 0.5f, 0.0f, type, "Pod", 0);
        cObjShip* enemy = NewShip();
        s->SetTarget(enemy);
        if (c.player)
            s->m_ctrlFlags |= SHIPCTRL_PLAYER;
        if (c.cone)
            s->m_ctrlFlags |= SHIPCTRL_LOCK_CONE;
        s->weapons[0]->Use();
        cObjRocket* r = nullptr;
        // Every object in the class manager is searched for a rocket owned by this ship; each case
        // uses a new ship, so the rocket found is this launch's.
        for (int id = 0; id <= g_classManager->LastIndex(); ++id)
            if (auto* rec = g_classManager->GetObject(id))
                if (auto* rocket = dynamic_cast<cObjRocket*>(rec->ResolveNative()); rocket && rocket->Owner() == s)
                    r = rocket;
        ASSERT_NE(r, nullptr) << c.what;
        EXPECT_EQ(r->GetTargetEntity(), c.homes ? enemy : nullptr) << c.what;
        ExpectVec(r->m_pos, 100, -1, 2, c.what);
        ExpectVec(Row(r, 2), 0, 0, 1, c.what);
        EXPECT_FLOAT_EQ(r->m_speed, 300.0f);
        EXPECT_FLOAT_EQ(r->m_damage, 25.0f);
        EXPECT_FLOAT_EQ(r->m_lifeSpan, 6.0f);
        EXPECT_FLOAT_EQ(r->m_phys->maxSpeed, 100.0f);
        EXPECT_FLOAT_EQ(r->m_pitchSpeed, 950.0f) << "the type's turn rate";
        // 300 × 0.3 / 2 = 45.
        EXPECT_NEAR(r->m_phys->Vel().z, 300.0f * 0.3f / 2.0f, 1e-3f) << "the push over the type's mass";
        EXPECT_EQ(r->m_bulletType, type);
        // The launcher's cooldown equals its 0.5 reload.
        EXPECT_FLOAT_EQ(s->weapons[0]->m_cooldown, 0.5f);
        EXPECT_TRUE(s->m_model->fxFlags & 0x4) << "the pod's effects light up";
    }
}

}  // namespace

// A trigger held for ten seconds fires at the reload's pace whatever the frame step: the guns in
// turn (mode 1), together (mode 0), one gun alone, and guns of unequal reloads in turn, where the
// quick gun fires whenever the slow one's turn finds it reloading. The frames only decide when
// within a step.
TEST_F(WeaponsTest, AHeldTriggerKeepsTheReloadsPaceAtEveryFrameStep)
{
    int type = Type(1.0f, 500.0f, 0.0f);
    struct tCase {
        float reload[2];
        int mode, guns;
        int shots[2];  // each gun's in ten seconds
    };
    // A 0.2 reload gives 10 / 0.2 = 50 shots, and 0.3 gives 33 or 34. With 0.2 and 1.0 in turn,
    // the slow gun fires once a second (10 shots) and the quick one fits three shots into each of
    // its turns (30).
    const tCase cases[] = {
        {{0.2f, 0.2f}, 1, 2, {50, 50}}, {{0.3f, 0.3f}, 1, 2, {33, 34}}, {{0.2f, 0.2f}, 0, 2, {50, 50}},
        {{0.3f, 0.3f}, 0, 2, {34, 34}}, {{0.2f, 0.2f}, 1, 1, {50, 0}},  {{0.3f, 0.3f}, 1, 1, {34, 0}},
        // The slow gun fires first; the quick one waits for its half reload, then fires three
        // times to each of the slow one's.
        {{0.2f, 1.0f}, 1, 2, {30, 10}},
    };
    for (const tCase& c : cases)
        for (const tFrameSteps& steps : kFrameSteps) {
            cObjShip* s = c.guns == 2 ? Gunship({0, 1}, type) : Gunship({0}, type);
            if (c.mode == 0)
                s->NextFireMode();
            for (int i = 0; i < c.guns; ++i) {
                // The cooldown is zeroed so that both guns start ready at their set reloads.
                s->weapons[i]->m_reloadTime = c.reload[i];
                s->weapons[i]->m_cooldown = 0.0f;
            }
            // Energy is set far too high to run out, so only the reloads set the pace.
            s->maxEnergy = s->energy = 1.0e9f;
            int shots[2] = {0, 0}, total = 0;
            PlaySteps(steps, 10.0, [&](float dt) {
                float before[2];
                for (int i = 0; i < c.guns; ++i) {
                    // Each gun is updated first and its cooldown recorded; a shot shows up as a
                    // rise in that cooldown after FirePrimary.
                    s->weapons[i]->Update(dt);
                    before[i] = s->weapons[i]->m_cooldown;
                }
                s->FirePrimary();
                // primaryShots, summed over all calls, has to match the shots counted per gun.
                total += s->primaryShots;
                for (int i = 0; i < c.guns; ++i)
                    shots[i] += s->weapons[i]->m_cooldown > before[i];
            });
            std::string what = (::testing::Message() << "reloads " << c.reload[0] << " and " << c.reload[1]
                                                     << ", mode " << c.mode << ", " << c.guns << " guns, "
                                                     << steps.name)
                                   .GetString();
            // A tolerance of 1 allows for where a frame step falls relative to the last reload.
            EXPECT_NEAR(shots[0], c.shots[0], 1) << what;
            EXPECT_NEAR(shots[1], c.shots[1], 1) << what;
            EXPECT_NEAR(total, c.shots[0] + c.shots[1], 1) << what;
        }
}
