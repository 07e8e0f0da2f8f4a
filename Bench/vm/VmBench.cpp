// The script machine against Lua 5.4 on the same four programs: recursive fib(27), a
// ten-million-step arithmetic loop, a million method calls on an object and string
// building. Our scripts are compiled from source in memory; Lua runs as a child process
// ("lua5.4" on the path) and times itself. Both sides are timed in CPU time, so a busy
// machine does not count against one of them; they take turns, and each gets the best of
// a few runs.
// Prints both times and their ratio. Each program runs on the game's machine (128 data and
// 128 call words) where it fits it; fib's recursion does not, and runs on a larger one.
// Optional arguments: a program name to run only it, then its argument (for profiling).
#include "../BenchFiles.h"
#include "Core/File.h"
#include "Core/FileManager.h"
#include "Engine/Config.h"
#include "Engine/Scripter.h"
#include "Script/Compiler/FileInfo.h"
#include "Script/Compiler/MemScaner.h"
#include "Script/ImportInf.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/VMachine.h"

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace bench;

namespace {

const char kScript[] = R"(
int fib(int n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }
int arith(int n) {
  int i; int s; s = 0;
  for (i = 0; i < n; i++) { s = (s + i * 3) % 1000003; }
  return s;
}
class Counter based cBaseClass {
  int n;
  void Inc(int k) { n = n + k; }
}
int calls(int k) {
  Counter c; int i;
  c.n = 0;
  for (i = 0; i < k; i++) { c.Inc(1); }
  return c.n;
}
int strings(int k) {
  string s; int i;
  s = "";
  for (i = 0; i < k; i++) { s += "x"; }
  return len(s);
}
)";

const char kLua[] = R"(
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
local function arith(n)
  local s = 0
  for i = 0, n - 1 do s = (s + i * 3) % 1000003 end
  return s
end
local Counter = {}
Counter.__index = Counter
function Counter:Inc(k) self.n = self.n + k end
local function calls(k)
  local c = setmetatable({n = 0}, Counter)
  for i = 0, k - 1 do c:Inc(1) end
  return c.n
end
local function strings(k)
  local s = ""
  for i = 0, k - 1 do s = s .. "x" end
  return #s
end
local which, arg = ...
local f = ({fib = fib, arith = arith, calls = calls, strings = strings})[which]
local t = os.clock()
local r = f(tonumber(arg))
io.write(string.format("%d %.6f\n", r, os.clock() - t))
)";

bool Build(cVMachine& vm, const std::string& dir)
{
    std::string decl = dir + "/linker.slk";
    ExportScript = 1;
    if (!g_classManager->ExportClasses(decl.c_str()))
        return false;
    WriteFile(dir + "/bench.prs", kScript);
    cFileManager files(".zip", ".get");
    files.AddDir(dir.c_str());
    g_fileManager = &files;
    cMemScaner scaner;
    cMemFile* declStream = Stream(ReadFile(decl));
    cMemFile* project = Stream("bench.prs\n");
    bool ok = scaner.ImportInf(declStream) == 1 && scaner.CompileProject(project, "proj.prs");
    delete declStream;
    delete project;
    g_fileManager = nullptr;
    for (int i = 0; ok && i <= scaner.units->last; ++i)
        ok = scaner.units->items[i]->memFile && vm.LoadPrj(scaner.units->items[i]->memFile, CHUNKS_DEFAULT, nullptr);
    if (ok)
        vm.Relink(0);
    return ok;
}

enum { RUNS = 9, GAME_WORDS = 128 };

// One run of Lua's program: its own time, or a negative one when lua5.4 cannot run.
double RunLua(const std::string& file, const char* name, int arg, long* result)
{
    std::string command = "lua5.4 " + file + " " + name + " " + std::to_string(arg);
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    double seconds = -1;
    if (std::fscanf(p, "%ld %lf", result, &seconds) != 2)
        seconds = -1;
    pclose(p);
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* only = argc > 1 ? argv[1] : nullptr;
    RegisterNativeClasses(nullptr);
    g_classManager = new cClassManager;
    cVMachine* game = new cVMachine(GAME_WORDS, GAME_WORDS, ".csc", ".prs");
    cVMachine* large = new cVMachine(4096, 1024, ".csc", ".prs");
    std::string dir = TempDir("vmbench");
    for (cVMachine* vm : {large, game}) {
        vm->SetManager(g_classManager);
        g_classManager->SetVM(vm);
        if (!Build(*vm, dir)) {
            std::fprintf(stderr, "the benchmark scripts did not compile or load\n");
            return 1;
        }
    }
    std::string luaFile = dir + "/bench.lua";
    WriteFile(luaFile, kLua);

    const struct {
        const char* name;
        int arg;
        bool fitsGame;
    } programs[] = {{"fib", 27, false}, {"arith", 10000000, true}, {"calls", 1000000, true}, {"strings", 20000, true}};
    std::printf("%-8s %-9s %10s %10s %8s  %s\n", "program", "machine", "script s", "lua s", "ratio", "results");
    for (const auto& p : programs) {
        if (only && std::strcmp(only, p.name) != 0)
            continue;
        int32_t arg = only && argc > 2 ? std::atoi(argv[2]) : p.arg;
        cVMachine* vm = p.fitsGame ? game : large;
        const char* machine = p.fitsGame ? "128/128" : "4096/1024";
        // The two sides take turns, so that a change in the machine's load meets both.
        int ran = 0;
        double ours = -1;
        double lua = -1;
        long luaResult = 0;
        for (int run = 0; run < RUNS; ++run) {
            double start = CpuSeconds();
            ran = vm->ExecuteArgs(p.name, &arg, 1);
            double seconds = CpuSeconds() - start;
            if (ours < 0 || seconds < ours)
                ours = seconds;
            double theirs = RunLua(luaFile, p.name, arg, &luaResult);
            if (theirs > 0 && (lua < 0 || theirs < lua))
                lua = theirs;
        }
        long ourResult = ran ? static_cast<int32_t>(vm->GetResult()[0]) : -1;
        if (lua > 0)
            std::printf("%-8s %-9s %10.4f %10.4f %8.2f  %ld %ld\n", p.name, machine, ours, lua, ours / lua, ourResult,
                        luaResult);
        else
            std::printf("%-8s %-9s %10.4f %10s %8s  %ld (lua5.4 not run)\n", p.name, machine, ours, "-", "-",
                        ourResult);
    }
    delete game;
    delete large;
    delete g_classManager;
    DeleteImpTable();
    std::remove((dir + "/bench.prs").c_str());
    std::remove((dir + "/bench.lua").c_str());
    std::remove((dir + "/linker.slk").c_str());
    rmdir(dir.c_str());
    return 0;
}
