// The compiler's speed and memory on a generated project of about 100,000 lines (classes
// with members, methods with loops, switches and calls, and global functions using them),
// compiled by the in-memory compiler the game runs. Prints the best CPU time of a few
// compiles, lines per second and the process's peak resident memory. Optional arguments:
// the number of lines (rounded to whole classes), then the number of compiles.
#include "../BenchFiles.h"
#include "Engine/Config.h"
#include "Engine/Scripter.h"
#include "Core/File.h"
#include "Core/FileManager.h"
#include "Script/ImportInf.h"
#include "Script/Compiler/FileInfo.h"
#include "Script/Compiler/MemScaner.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/Replicator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace bench;

namespace {

// One class and the global function that uses it; @ is replaced by the class's number.
const char kClass[] = R"(class Ship@ based cBaseClass {
  int count;
  int total;
  string name;
  float speed;
  void Reset() {
    count = 0;
    total = 0;
    name = "ship";
    speed = 1.5;
  }
  int Step(int k) {
    int i;
    int s;
    s = 0;
    for (i = 0; i < k; i++) {
      s = s + i * 3;
      if (s > 1000) {
        s = s % 97;
      } else {
        s = s + 1;
      }
    }
    total = total + s;
    return s;
  }
  int Pick(int v) {
    int r;
    switch (v) {
      case 1: r = 10;
      case 2 or 3: r = 20;
      case 4: { r = count * 2; }
      default: r = 0;
    }
    return r;
  }
  string Label(int v) {
    string s;
    s = name;
    while (v > 0) {
      s += "x";
      v = v - 1;
    }
    return s;
  }
  int Run(int n) {
    int j;
    j = 0;
    do {
      count = count + Pick(j % 5) + Step(j);
      j++;
    } while (j < n);
    speed = speed * 0.5;
    return count;
  }
}
int UseShip@(int n) {
  Ship@ c;
  c.Reset();
  return c.Run(n) + len(c.Label(3));
}
)";

enum { CLASSES_PER_UNIT = 40 };

int LinesOf(const char* text)
{
    int n = 0;
    for (; *text; ++text)
        n += *text == '\n';
    return n;
}

double PeakMegabytes()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Writes the units; returns the project text and the number of source lines.
std::string Generate(const std::string& dir, int wantedLines, int* lines)
{
    const int perClass = LinesOf(kClass);
    const int classes = (wantedLines + perClass - 1) / perClass;
    std::string project;
    *lines = 0;
    for (int first = 0; first < classes; first += CLASSES_PER_UNIT) {
        std::string unit;
        for (int c = first; c < classes && c < first + CLASSES_PER_UNIT; ++c) {
            std::string text = kClass;
            const std::string number = std::to_string(c);
            for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at))
                text.replace(at, 1, number);
            unit += text;
            *lines += perClass;
        }
        const std::string name = "unit" + std::to_string(first / CLASSES_PER_UNIT) + ".prs";
        WriteFile(dir + "/" + name, unit);
        project += name + "\n";
    }
    return project;
}

}  // namespace

int main(int argc, char** argv)
{
    const int wantedLines = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int compiles = argc > 2 ? std::atoi(argv[2]) : 3;
    RegisterNativeClasses(nullptr);
    g_classManager = new cClassManager;
    std::string dir = TempDir("compilebench");
    const std::string decl = dir + "/linker.slk";
    ExportScript = 1;
    if (!g_classManager->ExportClasses(decl.c_str())) {
        std::fprintf(stderr, "the declaration file was not written\n");
        return 1;
    }
    const std::string declarations = ReadFile(decl);
    int lines = 0;
    const std::string project = Generate(dir, wantedLines, &lines);
    cFileManager files(".zip", ".get");
    files.AddDir(dir.c_str());
    g_fileManager = &files;

    const double before = PeakMegabytes();
    double best = -1;
    int units = 0;
    bool ok = true;
    for (int run = 0; ok && run < compiles; ++run) {
        cMemFile* declStream = Stream(declarations);
        cMemFile* projectStream = Stream(project);
        const double start = CpuSeconds();
        {
            cMemScaner scaner;
            ok = scaner.ImportInf(declStream) == 1 && scaner.CompileProject(projectStream, "proj.prs");
            units = scaner.units ? scaner.units->last + 1 : 0;
        }
        const double seconds = CpuSeconds() - start;
        delete declStream;
        delete projectStream;
        if (best < 0 || seconds < best)
            best = seconds;
    }
    g_fileManager = nullptr;
    if (!ok) {
        std::fprintf(stderr, "the generated project did not compile\n");
        return 1;
    }
    std::printf("%d lines in %d units: %.3f s, %.0f lines/s, peak %.1f MB (%.1f MB before compiling)\n", lines,
                units, best, lines / best, PeakMegabytes(), before);

    delete g_classManager;
    DeleteImpTable();
    for (int i = 0; i < units; ++i)
        std::remove((dir + "/unit" + std::to_string(i) + ".prs").c_str());
    std::remove(decl.c_str());
    rmdir(dir.c_str());
    return 0;
}
