// makelinker DATA_DIR [setup]: starts the script runtime as the game does, with ExportScript
// set, so that it writes the native export declarations to DATA_DIR's "Scripts\linker.slk";
// with "setup", as the setup tool does (without the game's classes) to "Scripts\setup.slk".
#include "Core/Log.h"
#include "MainApp.h"
#include "ObjPlayer.h"
#include "Engine/Scripter.h"
#include "Platform/DebugOut.h"
#include "Script/Runtime/Replicator.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The runtime's progress lines are kept quiet unless the file cannot be written.
std::string s_output;

void Keep(const char* text, void*)
{
    s_output += text;
}

}  // namespace

int main(int argc, char** argv)
{
    bool setup = argc == 3 && std::string(argv[2]) == "setup";
    if (argc != 2 && !setup) {
        std::fprintf(stderr, "usage: makelinker DATA_DIR [setup]\n");
        return 2;
    }
    const char* file = setup ? "Scripts\\setup.slk" : "Scripts\\linker.slk";
    SetDebugSink(&Keep, nullptr);
    g_log.Open(setup ? "makesetupslk.log" : "makelinker.log");
    std::string scripts = std::string(argv[1]) + "/Scripts";
    mkdir(argv[1], 0777);
    mkdir(scripts.c_str(), 0777);
    // The game writes the file relative to its working directory.
    if (chdir(argv[1]) != 0) {
        std::fprintf(stderr, "makelinker: cannot enter %s\n", argv[1]);
        return 1;
    }
    if (!setup)
        RegisterNativeClasses(RegisterGameClasses);
    int written = 0;
    try {
        written = WriteDeclarationFile(setup ? nullptr : &CustomExport, file);
    } catch (...) {
        written = 0;
    }
    g_log.Close();
    if (!written) {
        std::fputs(s_output.c_str(), stderr);
        std::fprintf(stderr, "makelinker: %s was not written\n", file);
        return 1;
    }
    return 0;
}
