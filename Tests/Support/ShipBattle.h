// A battle of AI ships in two factions, as the ships benchmark and the bullet tests fly it: each
// ship a sphere of radius 5 with a laser gun and a rocket pod on its nose, the two fleets about
// 800 units apart in a 600-unit square, ordered to attack. Placement draws on g_random.
#pragma once
#include <vector>

class cWorldHarness;

class cShipBattle {
public:
    // Needs the harness's location. The laser's fire and impact sounds are "gunfire" and "gunhit".
    cShipBattle(cWorldHarness& world, int ships);
    // Pods fire at an aligned target, as a pilot would; guns fire through the ships' own update.
    void Frame(float dt);
    int Survivors() const;
    // Counts the rockets alive that were not seen before: rockets live for seconds, so a look
    // each second sees every one. A rocket whose ID is taken again by a later one counts once.
    void CountRockets();

    cWorldHarness& world;
    std::vector<int> ids;  // the ships
    int laser, rocket;     // bullet types
    int rockets = 0;

private:
    std::vector<bool> seen;
};
