// The Escort leaves a pilot room to win and has a floor: a pilot who downs only some of the
// raiders, each some seconds into its run at the Halcyon, still sees it dock, and with none downed
// the raiders break the Halcyon well before it would reach the dockyard's gate.
#include "ShippedPlay.h"

#include "Ships/Items.h"

#include <cmath>
#include <random>

namespace {

// Which raiders the pilot downs, by the order in which they first come within their guns' reach
// of the Halcyon.
enum class tDowned { None, EverySecond, FirstHalf, SecondHalf, First, Last };

bool Downs(tDowned pattern, int index, int raiders)
{
    switch (pattern) {
    case tDowned::EverySecond:
        return index % 2 == 1;
    case tDowned::FirstHalf:
        return index < raiders / 2;
    case tDowned::SecondHalf:
        return index >= raiders / 2;
    case tDowned::First:
        return index == 0;
    case tDowned::Last:
        return index == raiders - 1;
    default:
        return false;
    }
}

int DownedCount(tDowned pattern, int raiders)
{
    int n = 0;
    for (int i = 0; i < raiders; ++i)
        n += Downs(pattern, i, raiders);
    return n;
}

struct tRoomRow {
    const char* name;
    tDowned pattern;
    float hull;  // the Halcyon's least share of its hull when it has docked; below 0: the level is lost,
                 // NAN: either, only reported
};

// Seconds a raider is left to fire on the Halcyon before the pilot downs it.
const float kLate = 5.0f;
// Left alone, the Halcyon breaks at least this long before it would reach the gate.
const float kFloor = 10.0f;
// The raiders the level sets on the Halcyon from its start.
const int kRaiders = 6;

// The frame steps the game meets: fixed, uneven in turn, and drawn at random each frame.
struct tStepRow {
    const char* name;
    const char* key;  // the row's name in the test's name
    float shortest, longest;  // the same for a fixed step
    bool random;
};

void PrintTo(const tStepRow& row, std::ostream* os) { *os << row.name; }

class tSteps {
public:
    tSteps(const tStepRow& row, uint32_t seed) : row(row), draw(seed) {}
    float Next()
    {
        if (row.random)
            return std::uniform_real_distribution<float>(row.shortest, row.longest)(draw);
        turn = !turn;
        return turn ? row.shortest : row.longest;
    }

private:
    const tStepRow& row;
    std::mt19937 draw;
    bool turn = false;
};

// What one run of the level gave.
struct tRoomRun {
    float end = 0.0f;            // seconds played
    float broke = -1.0f;         // when the Halcyon broke, or -1
    float gate = -1.0f;          // when it came within the gate trigger's radius, or -1
    float hull = 1.0f;           // its share at the end (kept from the level's last frame)
    int raiders = 0, reached = 0, downed = 0;
};

}  // namespace

class EscortRoom : public ShippedPlay, public testing::WithParamInterface<tStepRow> {
protected:
    // The level with nothing pressed until it ends or its clock has run out; the raiders the
    // pattern names are downed kLate seconds after each first came within its bolt's reach. An
    // unbreakable Halcyon has its hull made whole after every frame, and the run ends at the gate.
    tRoomRun Play(uint32_t seed, tDowned pattern, bool unbreakable);
};

tRoomRun EscortRoom::Play(uint32_t seed, tDowned pattern, bool unbreakable)
{
    tRoomRun run;
    tPilotSeat seat(0);
    EXPECT_TRUE(seat.input.ready);
    Begin("Escort", seed);
    cBaseEntity* halcyon = g_location ? g_location->GetShip("Halcyon") : nullptr;
    EXPECT_NE(halcyon, nullptr);
    if (!halcyon)
        return run;
    const int halcyonID = halcyon->m_objectID;
    // Each raider held by ID and serial: a downed raider's ID passes to newer objects.
    struct tRaider {
        tEntityRef ref;
        int order = -1;  // the how-manieth to come within reach
        float reached = 0.0f;
    };
    std::vector<tRaider> raiders;
    for (cObjShip* s : Side(1))
        if (!s->IsCapital()) {
            raiders.emplace_back();
            raiders.back().ref.Set(s);
        }
    run.raiders = int(raiders.size());
    tSteps steps(GetParam(), seed);
    cObjTrigger* gate = nullptr;  // made in the level's first frame
    for (int frame = 0; run.end < 310.0f && !Ended(); ++frame) {
        seat.input.Hold({});
        const float dt = steps.Next();
        Frame(dt);
        run.end += dt;
        if (!gate) {
            cObjRecord* record = g_classManager->GetObject(cLocation::GetObject("GateZone"));
            gate = dynamic_cast<cObjTrigger*>(record ? record->ResolveNative() : nullptr);
            EXPECT_TRUE(gate || Ended()) << "the gate's trigger from the level's first frame on";
        }
        const float share = HullShare(halcyon, halcyonID);
        if (share <= 0.0f || !Ended())
            run.hull = share;
        if (share <= 0.0f) {
            if (run.broke < 0.0f && !Ended())
                run.broke = run.end;
            continue;
        }
        if (unbreakable)
            halcyon->m_hull = halcyon->m_maxHull;
        if (gate && run.gate < 0.0f &&
            Vec3LengthSq(Vec3Sub(halcyon->m_pos, gate->GetPos())) <= gate->radius * gate->radius) {
            run.gate = run.end;
            if (unbreakable)
                break;
        }
        for (tRaider& r : raiders) {
            auto* s = dynamic_cast<cObjShip*>(r.ref.Get());
            if (!s || (s->m_flags & ENTF_DYING))
                continue;
            const tBulletType* bolt = s->GetWeaponDef();
            const float reach = bolt ? bolt->speed * bolt->life : 0.0f;
            if (r.order < 0 && Vec3LengthSq(Vec3Sub(s->m_pos, halcyon->m_pos)) <= reach * reach) {
                r.order = run.reached++;
                r.reached = run.end;
            }
            if (r.order >= 0 && run.end >= r.reached + kLate && Downs(pattern, r.order, run.raiders)) {
                s->InflictDamage(1.0e6f, g_player, nullptr, nullptr);
                ++run.downed;
            }
        }
    }
    g_gameFlags = 0;
    return run;
}

// Each pattern's outcome at each seed, with the idle margin: when the Halcyon, made unbreakable,
// would reach the gate, less when it breaks with nothing pressed. Every second raider downed wins
// with more than a third of the hull, either half with more than a quarter; a single raider
// downed is only reported.
TEST_P(EscortRoom, IsWonWithSomeRaidersDownedLateAndLostWellShortOfTheGateWithNone)
{
    const tRoomRow rows[] = {
        {"none downed", tDowned::None, -1.0f},
        {"every second downed", tDowned::EverySecond, 1.0f / 3.0f},
        {"the first half downed", tDowned::FirstHalf, 0.25f},
        {"the second half downed", tDowned::SecondHalf, 0.25f},
        {"the first downed", tDowned::First, NAN},
        {"the last downed", tDowned::Last, NAN},
    };
    // The first seed's idle run is the process's first load of the level, as in the game.
    for (uint32_t seed : {1u, 2u, 5u, 7u}) {
        SCOPED_TRACE(std::string(GetParam().name) + ", seed " + std::to_string(seed));
        float broke = -1.0f;
        for (const tRoomRow& row : rows) {
            SCOPED_TRACE(row.name);
            const tRoomRun run = Play(seed, row.pattern, false);
            const bool won = Won(), lost = Ended() && !won;
            std::printf("Escort, %s, %s, seed %u: %s at %.1f s, the Halcyon's hull %.0f %%", row.name,
                        GetParam().name, seed, won ? "won" : lost ? "lost" : "undecided",
                        run.broke >= 0.0f ? run.broke : run.end, run.hull * 100.0f);
            if (run.broke >= 0.0f)
                std::printf(", the level over at %.1f s", run.end);
            if (run.gate >= 0.0f)
                std::printf(", at the gate at %.1f s", run.gate);
            std::printf("; %d downed\n", run.downed);
            EXPECT_EQ(run.raiders, kRaiders) << "the raiders found as the level starts";
            EXPECT_EQ(run.reached, run.raiders) << "every raider came within reach";
            EXPECT_EQ(run.downed, DownedCount(row.pattern, run.raiders));
            if (row.pattern == tDowned::None) {
                EXPECT_TRUE(lost);
                EXPECT_GE(run.broke, 0.0f) << "lost by the Halcyon breaking, not by the clock";
                broke = run.broke;
            } else if (row.hull >= 0.0f) {
                EXPECT_TRUE(won);
                EXPECT_GT(run.hull, row.hull);
            }
        }
        const tRoomRun route = Play(seed, tDowned::None, true);
        ASSERT_GT(route.gate, 0.0f) << "an unbreakable Halcyon reaches the gate";
        std::printf("Escort, %s, seed %u: the Halcyon would reach the gate at %.1f s; idle margin %.1f s\n",
                    GetParam().name, seed, route.gate, route.gate - broke);
        EXPECT_GE(route.gate - broke, kFloor) << "idle margin";
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, EscortRoom,
                         testing::Values(tStepRow{"1/30 s", "Fixed30", 1.0f / 30.0f, 1.0f / 30.0f, false},
                                         tStepRow{"1/60 s", "Fixed60", 1.0f / 60.0f, 1.0f / 60.0f, false},
                                         tStepRow{"1/90 s", "Fixed90", 1.0f / 90.0f, 1.0f / 90.0f, false},
                                         tStepRow{"14 and 33 ms in turn", "Uneven14And33ms", 0.014f, 0.033f, false},
                                         tStepRow{"10-35 ms at random", "Random10To35ms", 0.010f, 0.035f, true}),
                         [](const auto& info) { return std::string(info.param.key); });
