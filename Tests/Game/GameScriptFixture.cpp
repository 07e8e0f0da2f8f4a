/*
 * Builds the game's declaration file once and lists the shipped campaign and dogfight files
 * (scripts from the sources, meshes from the build) that the script fixtures copy into their data
 * folders.
 */
#include "GameScriptFixture.h"

#include "Support/DataTree.h"

const std::string& GameLinkerBytes()
{
    // Cached for the process; an empty string means not yet built, so a write that yields nothing
    // is tried again on the next call.
    static std::string bytes;
    if (bytes.empty()) {
        std::string dir = MakeTempDir("gamelinker");
        {
            // The relative Scripts folder and file land in the temporary folder, which is where
            // the file is read back from below.
            cWorkDir here(dir);
            mkdir("Scripts", 0777);
            RegisterNativeClasses(RegisterGameClasses);
            WriteDeclarationFile(&CustomExport, "Scripts\\linker.slk");
        }
        bytes = ReadWholeFile(dir + "/Scripts/linker.slk");
        // Only the bytes are kept; the temporary folder is removed.
        std::remove((dir + "/Scripts/linker.slk").c_str());
        rmdir((dir + "/Scripts").c_str());
        rmdir(dir.c_str());
    }
    return bytes;
}

// The campaign and its dogfight as shipped: the scripts of the sources, the meshes the build made.
std::map<std::string, std::string> ShippedDogfightFiles()
{
    auto shipped = [](const std::string& rel) {
        // Keyed by the path under the data folder, read from the source tree's Data/Scripts.
        return std::make_pair("Scripts/" + rel, ReadWholeFile(ZD_SOURCE_DIR "/Data/Scripts/" + rel));
    };
    return {shipped("Levels/Dogfight/Dogfight.prs"), shipped("Levels/Dogfight/dogfight.scr"),
            shipped("Levels/Dogfight/info.gds"), shipped("Levels/Common/space.scr"), shipped("Levels/Common/hud.scr"),
            shipped("Campaign.mps"), shipped("Campaign/campaign.scr"),
            // The fighters' guns sit on their models' dummies.
            {"Meshes/Ships/lancer.zdm", ShippedMesh("Meshes/Ships/lancer.zdm")},
            {"Meshes/Ships/raider.zdm", ShippedMesh("Meshes/Ships/raider.zdm")},
            {"Meshes/Ships/rocket.zdm", ShippedMesh("Meshes/Ships/rocket.zdm")},
            {"Meshes/Props/dockyard.zdm", ShippedMesh("Meshes/Props/dockyard.zdm")}};
}
