/*
 * Gathers every level's script files from the source tree, with its node files and the ship and
 * prop meshes from the build tree, into one map keyed by path under Data. It also gives
 * level-playing tests their helpers. Begin restarts a level with a seeded generator, and the
 * `loaded` flag it sets changes what StartSeeded is told on later calls. Side and HullShare read
 * the living ships of the world state. WorldLead projects the selected target's lead point onto
 * the screen.
 */
#include "ShippedPlay.h"

#include "Core/Random.h"

#include <dirent.h>

namespace {

// The files of a folder, by their names relative to the root.
void Collect(const std::string& root, const std::string& rel, const std::string& as, const char* suffix,
             std::map<std::string, std::string>& files)
{
    // A folder that cannot be opened adds nothing.
    DIR* dir = opendir((root + "/" + rel).c_str());
    if (!dir)
        return;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        // The name must be longer than the suffix and end with it, so "a.prs" matches ".prs" but
        // an entry named just ".prs" does not.
        if (name.size() > std::strlen(suffix) && name.compare(name.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
            files[as + "/" + name] = ReadWholeFile(root + "/" + rel + "/" + name);
    }
    closedir(dir);
}

}  // namespace

std::map<std::string, std::string> ShippedLevelFiles()
{
    std::map<std::string, std::string> files;
    DIR* levels = opendir(ZD_SOURCE_DIR "/Data/Scripts/Levels");
    // If the levels folder cannot be opened, the loop never runs and only the meshes are
    // collected.
    while (dirent* e = levels ? readdir(levels) : nullptr) {
        if (e->d_name[0] == '.')
            continue;
        const std::string folder = std::string("Scripts/Levels/") + e->d_name;
        for (const char* kind : {".prs", ".scr", ".gds"})
            Collect(ZD_SOURCE_DIR "/Data", folder, folder, kind, files);
        // The .gai files come from the build tree but share the level's folder key with its
        // scripts.
        Collect(ZD_BINARY_DIR "/Data", folder, folder, ".gai", files);
    }
    if (levels)
        closedir(levels);
    for (const char* meshes : {"Meshes/Ships", "Meshes/Props"})
        Collect(ZD_BINARY_DIR "/Data", meshes, meshes, ".zdm", files);
    return files;
}

void ShippedPlay::Begin(const char* level, uint32_t seed)
{
    // A run that lost the pilot's ship left the menu open over the game, as the retry closes it.
    cMenuBase::CloseMenu();
    // The first call passes true, every later call false.
    StartSeeded(level, seed, !loaded);
    loaded = true;
}

std::vector<cObjShip*> ShippedPlay::Side(int f)
{
    std::vector<cObjShip*> ships;
    // A faction index past the last one gives no faction, so both lists are null and the result is
    // empty.
    iWorldFaction* faction =
        g_location && g_location->factions && f <= g_location->factions->last ? g_location->factions->items[f] : nullptr;
    for (auto* list : {faction ? faction->Fighters() : nullptr, faction ? faction->Capitals() : nullptr})
        for (int i = 0; list && i <= list->last; ++i)
            if (auto* s = dynamic_cast<cObjShip*>(list->items[i]))
                if (!(s->m_flags & ENTF_DYING))
                    ships.push_back(s);
    return ships;
}

float ShippedPlay::HullShare(const cBaseEntity* ship, int id)
{
    // Comparing the entity now holding this ID with the pointer catches a ship whose ID was freed
    // or reused.
    if (EntityByID(id) != ship || (ship->m_flags & ENTF_DYING))
        return 0.0f;
    // A hull of 30 out of 120 gives 0.25.
    return ship->m_hull / ship->m_maxHull;
}

bool WorldLead(const cCamera& cam, tPoint2& at)
{
    cBaseEntity* t = g_interfaceData ? WordToPtr<cBaseEntity>(g_interfaceData->selected) : nullptr;
    if (!t || Vec3Dot(cam.direction, Vec3Sub(t->m_pos, cam.eye)) < 0.3f)
        return false;
    // The guns' bolts lead a ship; anything else is marked where it is bound to be, if at all.
    auto* pilot = dynamic_cast<cObjShip*>(g_player);
    // Without a pilot, or for a non-ship target, the bolt speed is 0 and the guns sit at the
    // origin.
    const tBulletType* bolt = pilot && (t->m_flags & ENTF_SHIP) ? pilot->GetWeaponDef() : nullptr;
    const float speed = bolt ? bolt->speed : 0.0f;
    const tVector3 guns = bolt ? tVector3{pilot->m_world.m[3][0], pilot->m_world.m[3][1], pilot->m_world.m[3][2]}
                               : tVector3{0, 0, 0};
    const float vt = t->m_phys ? std::sqrt(Vec3LengthSq(t->m_phys->Vel())) : 0.0f;
    const float tau = GetInterceptTime(t->m_axisZ, t->m_pos, guns, vt, speed);
    if (tau <= 0.0f)
        return false;
    // The lead is the target's position moved along its forward axis, for example 50 speed × 2 s =
    // 100 units.
    const tPoint2 s = ProjectOffset(cam, Vec3Add(t->m_pos, Vec3Scale(t->m_axisZ, vt * tau)));
    // The offset is measured from the screen centre with y flipped, so XRes 640 and s.x 20 give x
    // 340.
    at = {float(XRes) * 0.5f + s.x, float(YRes) * 0.5f - s.y};
    return true;
}
