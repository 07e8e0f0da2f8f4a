// A machine over the registered native classes, with a global function and variable to
// import, and the pieces of small compiled units the loader and linker tests build.
#pragma once
#include "RuntimeFixture.h"
#include "Core/File.h"
#include "Script/Runtime/ScrClass.h"
#include "Script/Runtime/VMachine.h"
#include "Support/UnitBuilder.h"

#include <memory>
#include <sstream>

class UnitTest : public RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        RegisterExports();
        FreeImportMaps();
        g_globalFncCount = 0;
        AppendGlobalFunction(cExportKey::ExportFnc("Print", 0, TYPE_VOID, -1, TYPE_STRING, -1));
        ExportGlobalVariable("g_detail", TYPE_INT, &s_detail);
        vm = new cVMachine(128, 128, ".csc", ".prs");
    }
    void TearDown() override
    {
        delete vm;
        FreeImportMaps();
        RuntimeTest::TearDown();
    }

    int Load(const cUnitBuilder& b, size_t bytes = ~size_t(0), int flags = CHUNKS_DEFAULT)
    {
        std::unique_ptr<cMemFile> f(b.Stream(bytes));
        return vm->LoadPrj(f.get(), flags, nullptr);
    }
    // Loads and relinks, as a project is loaded.
    int SmartLoad(const cUnitBuilder& b)
    {
        std::unique_ptr<cMemFile> f(b.Stream());
        return vm->SmartLoadPrj(f.get(), CHUNKS_DEFAULT);
    }

    // Everything the machine holds, in one comparable text.
    std::string Snapshot() const
    {
        std::ostringstream s;
        s << "code " << vm->GetCodeCount() << " strings " << vm->GetStringCount() << " classes "
          << vm->GetClassCount() << " functions " << vm->GetFunctionCount() << " unresolved "
          << vm->GetUnresolved().size() << " links " << vm->GetLinkCount();
        for (int i = 0; i < vm->GetCodeCount(); ++i) {
            const tInstruction& ins = vm->GetCode()[i];
            s << " " << ins.category << ":" << ins.code << ":" << ins.argument;
        }
        for (int i = 0; i < vm->GetClassCount(); ++i)
            s << " " << vm->GetClass(i)->name;
        return s.str();
    }

    cScrClass* Class(const char* name) const
    {
        for (int i = 0; i < vm->GetClassCount(); ++i)
            if (std::string(vm->GetClass(i)->name) == name)
                return vm->GetClass(i);
        return nullptr;
    }

    static inline int32_t s_detail = 0;
    cLogCapture log;
    cVMachine* vm = nullptr;
};

// Export positions of the units below: 0 cBaseClass, 1 cBaseEntity, 2 g_detail, 3 Print.
inline std::vector<tUnitExp> UnitExports()
{
    return {{1, "cBaseClass", 1}, {1, "cBaseEntity", 1}, {4, "g_detail"}, {3, "Print"}};
}

inline tInstruction Sys(int code, int32_t argument = 0)
{
    return {CAT_SYS, code, argument};
}

// A base-function table: the listed IDs overridden in script, the others native.
inline std::vector<tUnitEntry> BaseTable(std::initializer_list<int> overridden = {})
{
    std::vector<tUnitEntry> t;
    for (int i = 0; i < BASEFNC_COUNT; ++i)
        t.push_back({-1, i, 0});
    for (int id : overridden)
        t[id] = {-1, 2, -1};
    return t;
}

// A class on cBaseEntity with a variable, a member function, a state and a base table.
inline tUnitClass ShipClass(const std::string& name = "Ship")
{
    tUnitClass c;
    c.name = name;
    c.size = 8;
    c.parentKind = 3;
    c.nativeParent = 1;
    c.parentIsNative = 1;
    c.flags = 3;
    c.vars = {{"speed", 4}};
    c.functions = {{"Fire", 1}};
    c.own = {{4, 1, 0}, {6, 1, 0}};
    c.base = BaseTable();
    tUnitState idle;
    idle.name = "Idle";
    idle.functions = {{"Think", 0}};
    idle.own = {{7, 1, 0}};
    idle.base = BaseTable();
    c.states = {idle};
    return c;
}

// A complete small unit: one include, one global function, one class, two strings, code
// using a string, a jump, a class, a native class, a native function and variable.
inline tUnit SmallUnit(const std::string& className = "Ship")
{
    tUnit u;
    u.includes = {"Scripts\\Common.prs"};
    u.exports = UnitExports();
    u.functions = {{"Main", 4}};
    u.classes = {ShipClass(className)};
    u.strings = {"hello", ""};
    u.code = Prologue();
    u.code.insert(u.code.end(), {Sys(OP_PUSS, 1), Sys(OP_JMP, 7), Sys(OP_DEF, 0), Sys(OP_DCF, 1),
                                 {CAT_SLT, AD_VB, 0}, Sys(OP_CCB, 0), Sys(OP_RET, 0)});
    return u;
}
