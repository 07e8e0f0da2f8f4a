// The Escort leaves a pilot room to win: a pilot who downs only some of the raiders, each some
// seconds into its run at the Halcyon, still sees it dock.
#include "ShippedPlay.h"

namespace {

// Which raiders the pilot downs, by the order in which they first come within their guns' reach
// of the Halcyon.
enum class tDowned { None, EverySecond, FirstHalf, SecondHalf };

bool Downs(tDowned pattern, int index, int raiders)
{
    switch (pattern) {
    case tDowned::EverySecond:
        return index % 2 == 1;
    case tDowned::FirstHalf:
        return index < raiders / 2;
    case tDowned::SecondHalf:
        return index >= raiders / 2;
    default:
        return false;
    }
}

struct tRoomRow {
    const char* name;
    tDowned pattern;
    float hull;  // the Halcyon's least share of its hull when it has docked; below 0: the level is lost
};

// Seconds a raider is left to fire on the Halcyon before the pilot downs it.
const float kLate = 5.0f;

}  // namespace

// The level played through the game frame with nothing pressed, at fixed steps, while the test
// downs the chosen raiders kLate seconds after each first came within its bolt's reach of the
// Halcyon. Each pattern wins, every second raider downed with more than a third of the hull; with
// none downed the raiders break the Halcyon.
TEST_F(ShippedPlay, EscortIsWonWhenSomeRaidersAreDownedLateInTheirRuns)
{
    const tRoomRow rows[] = {
        {"none downed", tDowned::None, -1.0f},
        {"every second downed", tDowned::EverySecond, 1.0f / 3.0f},
        {"the first half downed", tDowned::FirstHalf, 0.25f},
        {"the second half downed", tDowned::SecondHalf, 0.25f},
    };
    tPilotSeat seat(0);
    ASSERT_TRUE(seat.input.ready);
    for (int perSecond : {30, 60})
        for (uint32_t seed = 1; seed <= 3; ++seed)
            for (const tRoomRow& row : rows) {
                SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(perSecond) + " frames a second, seed " +
                             std::to_string(seed));
                ASSERT_NO_FATAL_FAILURE(Begin("Escort", seed));
                cBaseEntity* halcyon = g_location->GetShip("Halcyon");
                ASSERT_NE(halcyon, nullptr);
                const int halcyonID = halcyon->m_objectID;
                std::vector<int> raiders;  // by object ID, in the order they first came within reach
                std::vector<float> reached;
                int total = 0;
                for (cObjShip* s : Side(1))
                    total += !s->IsCapital();
                ASSERT_GT(total, 1);
                const float dt = 1.0f / float(perSecond);
                float now = 0.0f, hull = 1.0f;
                for (int frame = 0; frame < 310 * perSecond && !Ended(); ++frame) {
                    seat.input.Hold({});
                    Frame(dt);
                    now += dt;
                    // Kept from the last frame of the level once it has ended, unless the Halcyon is gone.
                    const float share = HullShare(halcyon, halcyonID);
                    if (share <= 0.0f || !Ended())
                        hull = share;
                    for (cObjShip* s : Side(1)) {
                        const tBulletType* bolt = s->GetWeaponDef();
                        if (s->IsCapital() || !bolt || hull <= 0.0f ||
                            std::find(raiders.begin(), raiders.end(), s->m_objectID) != raiders.end())
                            continue;
                        if (Vec3LengthSq(Vec3Sub(s->m_pos, halcyon->m_pos)) <= bolt->speed * bolt->life * bolt->speed * bolt->life) {
                            raiders.push_back(s->m_objectID);
                            reached.push_back(now);
                        }
                    }
                    for (size_t i = 0; i < raiders.size(); ++i) {
                        cBaseEntity* raider = EntityByID(raiders[i]);
                        if (raider && !(raider->m_flags & ENTF_DYING) && now >= reached[i] + kLate &&
                            Downs(row.pattern, int(i), total))
                            raider->InflictDamage(1.0e6f, g_player, nullptr, nullptr);
                    }
                }
                std::printf("Escort, %s, %d frames a second, seed %u: %s after %.1f s, the Halcyon's hull %.0f %%\n",
                            row.name, perSecond, seed, Won() ? "won" : Ended() ? "lost" : "undecided", now,
                            hull * 100.0f);
                if (row.hull < 0.0f) {
                    EXPECT_TRUE(Ended() && !Won());
                } else {
                    EXPECT_TRUE(Won());
                    EXPECT_GT(hull, row.hull);
                }
                g_gameFlags = 0;
            }
}

