// Scripts compiled from source and run: the native classes are registered, the test's own
// global natives exported, the declaration file written and read back by the in-memory
// compiler, and every compiled unit loaded into a machine attached to the class manager.
#pragma once
#include "RuntimeFixture.h"
#include "Core/File.h"
#include "Core/FileManager.h"
#include "Core/StrHash.h"
#include "Engine/Config.h"
#include "Script/Compiler/FileInfo.h"
#include "Script/Compiler/MemScaner.h"
#include "Script/ImportInf.h"
#include "Script/Runtime/NativeExport.h"
#include "Script/Runtime/ScrClass.h"
#include "Script/Runtime/State.h"
#include "Script/Runtime/VMachine.h"
#include "Support/DataTree.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What the test natives saw, as text.
inline std::string& NativeJournal()
{
    static std::string journal;
    return journal;
}

inline void s_Note(const char* text)
{
    NativeJournal() += std::string(text ? text : "(null)") + "\n";
}

inline void s_NoteInt(int v)
{
    NativeJournal() += std::to_string(v) + "\n";
}

inline void s_NoteFloat(float v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%g\n", v);
    NativeJournal() += b;
}

// Mixed argument words: ints, floats and a text interleaved.
inline float s_Mixed(int a, float b, const char* c, float d, int e)
{
    NativeJournal() += "mixed " + std::to_string(a) + " " + std::to_string(b) + " " + (c ? c : "(null)") + " " +
                       std::to_string(d) + " " + std::to_string(e) + "\n";
    return a + b + d + e;
}

inline int s_Sum16(int a1, float a2, int a3, float a4, int a5, float a6, int a7, float a8, int a9, float a10,
                   int a11, float a12, int a13, float a14, int a15, float a16)
{
    return a1 + int(a2) + a3 + int(a4) + a5 + int(a6) + a7 + int(a8) + a9 + int(a10) + a11 + int(a12) + a13 +
           int(a14) + a15 + int(a16);
}

// Runs the script function "inner" from inside a native: the machine is re-entrant.
inline cVMachine*& RunningMachine()
{
    static cVMachine* vm = nullptr;
    return vm;
}

inline int s_Reenter(int n)
{
    int32_t arg = n;
    cVMachine* vm = RunningMachine();
    return vm && vm->ExecuteArgs("inner", &arg, 1) ? static_cast<int>(vm->GetResult()[0]) : -1;
}

// Runs a text on the machine that is already running a text; its result.
inline int s_RunAgain(const char* text)
{
    cVMachine* vm = RunningMachine();
    return vm && text ? vm->RunBuffer(text, int(std::strlen(text)) + 2) : -1;
}

// The address of a text's character at, as the int a script may compute by chance; the last one given.
inline int& LastTextAddress()
{
    static int address = 0;
    return address;
}

inline int s_TextAddress(const char* text, int at)
{
    return LastTextAddress() = text ? static_cast<int>(PtrToWord(text + at)) : 0;
}

class ScriptRunTest : public RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        NativeJournal().clear();
        for (cExportKey* k :
             {ExportGlobalFnc<&s_Note>("Note"), ExportGlobalFnc<&s_NoteInt>("NoteInt"),
              ExportGlobalFnc<&s_NoteFloat>("NoteFloat"), ExportGlobalFnc<&s_Mixed>("Mixed"),
              ExportGlobalFnc<&s_Sum16>("Sum16"), ExportGlobalFnc<&s_Reenter>("Reenter"),
              ExportGlobalFnc<&s_RunAgain>("RunAgain"), ExportGlobalFnc<&s_TextAddress>("TextAddress")})
            ASSERT_NE(k, nullptr);
        dir = MakeTempDir("scriptrun");
        declPath = dir + "/linker.slk";
        ExportScript = 1;
        g_linkerPath[0] = 0;
        ASSERT_EQ(Manager().ExportClasses(declPath.c_str()), 1);
        vm = new cVMachine(1024, 512, ".csc", ".prs");
        vm->SetManager(g_classManager);
        Manager().SetVM(vm);
        RunningMachine() = vm;
    }
    void TearDown() override
    {
        // Objects go before the machine whose code they name.
        Manager().RemoveAllObjects(0);
        RunningMachine() = nullptr;
        delete vm;
        ExportScript = 0;
        g_linkerPath[0] = 0;
        DeleteImpTable();
        g_fileManager = nullptr;
        RuntimeTest::TearDown();
    }

    // Compiles the sources (the first is the project's only line) and loads every unit.
    // The log of a failed compile is the failure message.
    ::testing::AssertionResult Build(const std::vector<std::pair<std::string, std::string>>& sources)
    {
        cDataTree tree("scriptrun_src");
        for (const auto& s : sources)
            tree.File(s.first, s.second);
        cFileManager files(".zip", ".get");
        files.AddDir(tree.Path().c_str());
        g_fileManager = &files;
        cLogCapture capture;
        cMemScaner scaner;
        std::string decl = ReadWholeFile(declPath);
        std::unique_ptr<cMemFile> declStream(Stream(decl));
        if (scaner.ImportInf(declStream.get()) != 1)
            return ::testing::AssertionFailure() << "declarations not imported";
        std::unique_ptr<cMemFile> project(Stream(sources.front().first + "\n"));
        int compiled = scaner.CompileProject(project.get(), "proj.prs");
        g_fileManager = nullptr;
        if (!compiled)
            return ::testing::AssertionFailure() << capture.DebugText();
        int firstClass = vm->GetClassCount();
        for (int i = 0; i <= scaner.units->last; ++i) {
            cFileInfo* u = scaner.units->items[i];
            if (!u->memFile || !vm->LoadPrj(u->memFile, CHUNKS_DEFAULT, nullptr))
                return ::testing::AssertionFailure() << "unit " << i << " not loaded\n" << capture.DebugText();
        }
        vm->Relink(firstClass);
        return ::testing::AssertionSuccess();
    }

    // Runs a global function with int arguments; its int result.
    int Run(const char* name, std::vector<int32_t> args = {})
    {
        EXPECT_EQ(vm->ExecuteArgs(name, args.data(), int(args.size())), 1) << name;
        return static_cast<int>(vm->GetResult()[0]);
    }
    float RunF(const char* name, std::vector<int32_t> args = {})
    {
        int r = Run(name, args);
        float f;
        std::memcpy(&f, &r, sizeof f);
        return f;
    }

    static cMemFile* Stream(const std::string& bytes)
    {
        char* block = static_cast<char*>(std::malloc(bytes.size() + 1));
        std::memcpy(block, bytes.data(), bytes.size());
        cMemFile* file = new cMemFile;
        file->Open(block, int(bytes.size()));
        return file;
    }

    // The loaded code, one instruction a line, for failure messages.
    std::string Listing() const
    {
        std::string out;
        for (int i = 0; i < vm->GetCodeCount(); ++i) {
            const tInstruction& c = vm->GetCode()[i];
            out += std::to_string(i) + " " + Mnemonic(c.category, c.code) + " " + std::to_string(c.argument) + "\n";
        }
        return out;
    }

    cBaseClass* Native(int id)
    {
        cObjRecord* r = Manager().GetObject(id);
        return r ? r->ResolveNative() : nullptr;
    }

    std::string dir, declPath;
    cVMachine* vm = nullptr;
};
