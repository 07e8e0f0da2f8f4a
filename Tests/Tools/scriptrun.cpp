// scriptrun DATA_DIR PROJECT FUNCTION
//
// Mounts DATA_DIR as the data folder, starts the script runtime as the game does (writing
// DATA_DIR's "Scripts\linker.slk" first when it is missing), loads PROJECT and runs the
// global script function FUNCTION. Every line of the SCRIPTER channel (compiler errors,
// AddDebugString) goes to standard output as it comes; the other channels to standard error.
// Exit code: 0 the function ran, 1 the project did not load, 2 no such function or bad usage.
#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Engine/Services.h"
#include "MainApp.h"
#include "ObjPlayer.h"
#include "Engine/Scripter.h"
#include "Platform/DebugOut.h"
#include "Script/Runtime/Replicator.h"
#include "Script/Runtime/VMachine.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kScripter[] = "[SCRIPTER]: ";

void PrintLine(const char* text, void*)
{
    if (std::strncmp(text, kScripter, sizeof kScripter - 1) == 0) {
        std::fputs(text + sizeof kScripter - 1, stdout);
        std::fflush(stdout);
    } else {
        std::fputs(text, stderr);
    }
}

int Run(const char* project, const char* function)
{
    if (!InitScripter(&CustomExport, "Scripts\\linker.slk"))
        return 1;
    int code = 0;
    try {
        if (!g_scriptVM->SmartLoadPrj(project, CHUNKS_DEFAULT)) {
            std::fprintf(stderr, "scriptrun: project not found: %s\n", project);
            code = 1;
        } else if (g_scriptVM->GetFunctionIndex(function) < 0) {
            std::fprintf(stderr, "scriptrun: no global function %s\n", function);
            code = 2;
        } else {
            g_scriptVM->Execute(function, -1);
        }
    } catch (...) {
        std::fprintf(stderr, "scriptrun: %s did not load\n", project);
        code = 1;
    }
    DoneScripter();
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: scriptrun DATA_DIR PROJECT FUNCTION\n");
        return 2;
    }
    SetDebugSink(&PrintLine, nullptr);
    g_log.Open("scriptrun.log");
    // The runtime writes its declaration file relative to the working directory, as the
    // game does, and the data folder is mounted as the working directory.
    if (chdir(argv[1]) != 0) {
        std::fprintf(stderr, "scriptrun: cannot enter %s\n", argv[1]);
        return 1;
    }
    RegisterNativeClasses(RegisterGameClasses);
    // Written before the folder is mounted: a mount lists the files there are.
    struct stat st;
    if (stat("Scripts/linker.slk", &st) != 0) {
        mkdir("Scripts", 0777);
        if (!WriteDeclarationFile(&CustomExport, "Scripts\\linker.slk")) {
            std::fprintf(stderr, "scriptrun: Scripts\\linker.slk could not be written\n");
            return 1;
        }
    }
    InitFileSystem(".");
    InitSound(nullptr);
    int code = Run(argv[2], argv[3]);
    DoneSound();
    DoneFileSystem();
    g_log.Close();
    return code;
}
