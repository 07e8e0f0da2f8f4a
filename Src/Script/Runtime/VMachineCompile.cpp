// The machine's use of the in-memory compiler: projects given as source, and texts run
// at once (console commands).
#include "Core/Exceptions.h"
#include "Core/File.h"
#include "Core/Log.h"
#include "Script/ImportInf.h"
#include "Script/Runtime/VMachine.h"
#include "Script/SourceCompiler.h"
#include "Script/StrTable.h"

#include <cstdlib>
#include <cstring>
#include <vector>

void cVMachine::tCompilerDeleter::operator()(cSourceCompiler* compiler) const
{
    delete compiler;
}

// The compiler's imported declarations live in process-wide tables that every other
// compiler empties when it starts or is deleted (the console's goes after each command),
// so they are read again before each compile. A machine that cannot read them cannot
// compile anything, which ends the run.
static void PrepareCompiler(std::unique_ptr<cSourceCompiler, cVMachine::tCompilerDeleter>& compiler, const char* name)
{
    if (!compiler && g_newSourceCompiler)
        compiler.reset(g_newSourceCompiler());
    if (!compiler || !compiler->Init(name)) {
        compiler.reset();
        RaiseFatal(LOG_SCRIPTER, "Could not open script EXPort file!\n");
    }
}

int cVMachine::CompileAndLoad(cFile* file, int flags)
{
    TRACE_BEGIN("cVMachine::CompileAndLoad");
    PrepareCompiler(m_compiler, g_linkerPath);
    if (!m_compiler->CompileProject(file))
        return 0;
    for (int i = 0; i < m_compiler->UnitCount(); ++i) {
        cMemFile* unit = m_compiler->Unit(i);
        if (unit)
            unit->Seek(0, 0);
        if (!unit || !LoadPrj(unit, flags, nullptr))
            RaiseFatal(LOG_SCRIPTER, "Could not load the project!\n");
    }
    return 1;
    TRACE_END;
}

int cVMachine::RunBuffer(const char* text, int length)
{
    TRACE_BEGIN("cVMachine::RunBuffer");
    if (m_bufferBusy || !text || length < 0)
        return 0;
    m_bufferBusy = 1;
    // The length counts two spare bytes, which the compiler overwrites with NULs: it gets
    // a copy of the text with room for them, never the caller's memory, and reads no
    // further than the text's own end.
    size_t n = strnlen(text, size_t(length >= 2 ? length - 2 : 0));
    std::vector<char> copy(n + 2, 0);
    std::memcpy(copy.data(), text, n);
    try {
        PrepareCompiler(m_compiler, "scripts/linker.slk");
    } catch (...) {
        m_bufferBusy = 0;
        throw;
    }
    int count = 0;
    tInstruction* code = nullptr;
    cStrTable* strings = nullptr;
    if (!m_compiler->CompileBuffer(copy.data(), int(copy.size()), &count, &code, &strings)) {
        g_log.Print(LOG_SCRIPTER, "Could not compile buffer!\n");
        std::free(code);
        delete strings;
        m_bufferBusy = 0;
        m_compiler.reset();
        return 0;
    }
    // Swap the text's code and strings in for the run.
    tInstruction* savedCode = m_code;
    int32_t savedCount = m_codeCount;
    cPtrArray<char>* savedStrings = m_strings;
    cState* savedCurrent = m_current;
    m_code = code;
    m_codeCount = count;
    ++m_codeVersion;
    m_strings = new cPtrArray<char>(16, 16);
    for (int i = 0; strings && i < strings->Count(); ++i)
        AddString(strings->Text(i));
    delete strings;
    m_current = m_mainState;
    const int32_t savedIp = m_mainState->ip;
    const int32_t dataTop = m_mainState->dataStack ? m_mainState->dataStack->GetTop() : 0;
    const int32_t callTop = m_mainState->callStack ? m_mainState->callStack->GetTop() : 0;
    auto restore = [&] {
        m_mainState->ip = savedIp;
        if (m_mainState->dataStack)
            m_mainState->dataStack->SetTop(dataTop);
        if (m_mainState->callStack)
            m_mainState->callStack->SetTop(callTop);
        m_current = savedCurrent;
        for (int i = 0; i <= m_strings->last; ++i)
            std::free(m_strings->items[i]);
        delete m_strings;
        m_strings = savedStrings;
        std::free(m_code);
        m_code = savedCode;
        m_codeCount = savedCount;
        ++m_codeVersion;
        m_bufferBusy = 0;
        m_compiler.reset();
    };
    int result = 0;
    const tStateMark mark = MarkState(m_mainState);
    const int depth = m_stateStack->GetTop();
    try {
        result = ExecuteFrom(PROLOGUE_LENGTH);
        if (result == RUN_FAILED) {
            UnwindSwitches(depth);
            RestoreState(mark);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return result == 1 ? 1 : 0;
    TRACE_END;
}
