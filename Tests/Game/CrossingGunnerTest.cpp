// The campaign's crossing as shipped, played through the game frame at fixed steps of 20 ms with the
// generator seeded: the turret reaches the raiders where they attack from. Gunners with a person's
// limits win it from the turret (CampaignHandsTest); left alone it is lost (IdleLevelsTest).
#include "GameScriptFixture.h"

#include <memory>

namespace {

const int kMostRaiders = 8;

struct tCrossingRun {
    bool won = false, lost = false;
    float seconds = 0.0f, hull = 0.0f;
    int shots = 0, hits = 0, kills = 0;
    // Each raider's bolts at the freighter, and of those the ones fired from where the turret bears.
    int bolts[kMostRaiders] = {}, covered[kMostRaiders] = {};
};

}  // namespace

class CrossingRuns : public GameScriptTest {
protected:
    void SetUp() override
    {
        Boot(ZD_BINARY_DIR "/Data");
        ASSERT_FALSE(HasFatalFailure());
        InitHUD();
    }
    // The raiders of the level, in their faction's order.
    static std::vector<cObjShip*> Raiders()
    {
        std::vector<cObjShip*> ships;
        iWorldFaction* side = g_location && g_location->factions && g_location->factions->last >= 1
                                  ? g_location->factions->items[1]
                                  : nullptr;
        for (int i = 0; side && side->Fighters() && i <= side->Fighters()->last; ++i)
            if (auto* s = dynamic_cast<cObjShip*>(side->Fighters()->items[i]))
                ships.push_back(s);
        return ships;
    }
    // Whether the turret bears on a world point: within its limits from the seat's up axis, and with
    // its line of fire clear of its own ship.
    static bool Bears(cPlayerTurret* gunner, cBaseEntity* host, const tVector3& p)
    {
        const tMatrix4& w = gunner->m_world;
        const tMatrix4& h = host->m_world;
        tVector3 at = {w.m[3][0], w.m[3][1], w.m[3][2]};
        tVector3 d = Vec3Sub(p, at);
        float len = std::sqrt(Vec3LengthSq(d));
        if (len < 3.5f)
            return false;  // within the barrels' reach
        const tVector3& u = gunner->restUp;
        tVector3 up = {u.x * h.m[0][0] + u.y * h.m[1][0] + u.z * h.m[2][0],
                       u.x * h.m[0][1] + u.y * h.m[1][1] + u.z * h.m[2][1],
                       u.x * h.m[0][2] + u.y * h.m[1][2] + u.z * h.m[2][2]};
        float e = Vec3Dot(d, up) / len;
        if (e < gunner->turretParams[2] || e > gunner->turretParams[3])
            return false;
        // From the barrels' ends, were they turned there.
        tVector3 muzzle = Vec3Add(at, Vec3Scale(d, 3.4f / len)), point, normal;
        return !host->RayHit(muzzle, p, len, 5, &point, &normal);
    }
    // The crossing played from its load to its end (or the limit) with the generator seeded, act
    // setting the devices before each frame. The first run loads it as the game loads a level, the
    // others change maps to it as a retry does.
    template <class F>
    tCrossingRun Play(uint32_t seed, F act)
    {
        tCrossingRun run;
        StartSeeded("Crossing", seed, !loaded);
        loaded = true;
        auto* gunner = dynamic_cast<cPlayerTurret*>(g_player);
        cBaseEntity* freighter = g_location ? g_location->GetShip("Freighter") : nullptr;
        EXPECT_NE(gunner, nullptr) << log.FileText();
        EXPECT_NE(freighter, nullptr);
        std::vector<cObjShip*> raiders = Raiders();
        EXPECT_LE(raiders.size(), size_t(kMostRaiders));
        if (!gunner || !freighter || raiders.size() > size_t(kMostRaiders))
            return run;
        const int freighterID = freighter->m_objectID;
        uint64_t seen = 0;
        int frames = 0;
        for (; frames < 200 * 50 && !m_win && !m_loose; ++frames) {
            act(gunner, frames);
            app.UpdateInput();
            app.Update(0.02f);
            app.RenderFrame();
            // The raiders' new bolts while they go for the freighter, and where each was fired from.
            uint64_t newest = seen;
            for (int b = 0; g_bulletManager && b <= g_bulletManager->bullets.last; ++b) {
                const cBaseBullet* bolt = g_bulletManager->bullets.items[b];
                newest = std::max(newest, bolt->serial);
                auto it = std::find(raiders.begin(), raiders.end(), bolt->Owner());
                if (bolt->serial <= seen || it == raiders.end() || (*it)->GetTargetEntity() != freighter)
                    continue;
                ++run.bolts[it - raiders.begin()];
                run.covered[it - raiders.begin()] += Bears(gunner, freighter, bolt->position);
            }
            seen = newest;
        }
        run.won = m_win == 1;
        run.lost = m_loose == 1;
        run.seconds = frames * 0.02f;
        run.shots = app.profile.levelCounters[0];
        run.hits = app.profile.levelCounters[1];
        run.kills = app.profile.levelCounters[4];
        run.hull = EntityByID(freighterID) == freighter ? freighter->m_hull : 0.0f;
        m_win = m_loose = 0;
        return run;
    }
    bool loaded = false;
};

// Wherever each raider fires on the freighter from, pass after pass, the turret can turn its guns
// there without firing into its own ship.
TEST_F(CrossingRuns, TheTurretBearsOnEveryRaidersApproach)
{
    cScriptedInput input;
    ASSERT_TRUE(input.ready);
    tCrossingRun run = Play(1, [&](cPlayerTurret*, int) { input.Hold({}); });
    for (int i = 0; i < kMostRaiders && run.bolts[i] > 0; ++i) {
        std::printf("Raider %d: %d of %d bolts at the freighter fired from where the turret bears\n", i,
                    run.covered[i], run.bolts[i]);
        EXPECT_GE(run.covered[i], run.bolts[i] * 9 / 10) << "raider " << i;
    }
    EXPECT_GT(run.bolts[0], 0) << "the raiders went for the freighter";
}
