/*
 * Drives a script project compile. It reads the project file line by line and parses each listed
 * source and every file those sources include, once per upper-cased name, chaining each file's
 * syntax tree into one tree. It then runs the definition, inheritance, check, size and offset
 * passes, followed by code generation, numbering, optimisation and final code output. During a
 * compile the global id and string tables point at this object's members, and Reset clears them
 * before the next compile. It also reads the binary records of imported functions, variables and
 * classes.
 */
#include "Script/Compiler/DiskScaner.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Core/Exceptions.h"
#include "Core/File.h"
#include "Core/FileManager.h"
#include "Core/Log.h"
#include "Script/Compiler/CodeGen.h"
#include "Script/Compiler/IntCod.h"
#include "Script/Compiler/Lexer.h"
#include "Script/Compiler/Parser.h"
#include "Script/Compiler/ScrError.h"
#include "Script/Compiler/TreeNod.h"
#include "Script/ImportInf.h"
#include "Script/Instructions.h"

// File names match the way the file manager matches them: upper-cased.
static std::string UpperName(const char* name)
{
    std::string s(name ? name : "");
    for (char& c : s)
        c = char(std::toupper((unsigned char)c));
    return s;
}

static void ReleaseChain(cTreeNod* chain)
{
    if (chain) {
        chain->Release();
        delete chain;
    }
}

// The unit array starts empty, and the id table gets its hash before any lookup.
cDiskScaner::cDiskScaner()
    : units(new cPtrArray<cFileInfo>(1, 1)), tree(nullptr), intCod(nullptr), code(nullptr), codeCount(0)
{
    ids.AddHash();
}

cDiskScaner::~cDiskScaner()
{
    // Reset releases the tree and the units' contents before the array itself is deleted. The
    // class and inf tables are deleted here, whereas Init only resets them.
    Reset();
    ScrErrorForget(units);
    delete units;
    units = nullptr;
    cTreeNod::DeleteClassTable();
    cTreeNod::DeleteInfTable();
    ResetIntCod();
    delete[] code;
}

int cDiskScaner::Init(const char* linkerPath)
{
    TRACE_BEGIN("cDiskScaner::Init");
    // Clears any previous compile and the tables, then returns the result of importing the linker
    // description.
    Reset();
    cTreeNod::ResetClassTable();
    cTreeNod::ResetInfTable();
    ResetIntCod();
    return ImportInf(linkerPath);
    TRACE_END;
}

int cDiskScaner::CompileProject(cFile* project, const char* name)
{
    TRACE_BEGIN("cDiskScaner::CompileProject");
    // Each failure is logged once and yields 0.
    if (!CompileIntern(project)) {
        g_log.Print(LOG_SCRIPTER, "Error(s) compiling ...\n");
        return 0;
    }
    if (!Save(name)) {
        g_log.Print(LOG_SCRIPTER, "Error(s) saving ...\n");
        return 0;
    }
    return 1;
    TRACE_END;
}

int cDiskScaner::CompileProject(const char* name)
{
    TRACE_BEGIN("cDiskScaner::CompileProject");
    if (!name || !g_fileManager)
        return 0;
    // The project is closed and deleted whatever the result.
    cFile* project = g_fileManager->Open(name);
    if (!project)
        return 0;
    int result = CompileProject(project, name);
    if (!result)
        g_log.Print(LOG_SCRIPTER, "Errors compiling project: %s\n", name);
    project->Close();
    delete project;
    return result;
    TRACE_END;
}

int cDiskScaner::ImportInf(cFile* stream)
{
    TRACE_BEGIN("cDiskScaner::ImportInf");
    cTreeNod::ResetClassTable();
    return cImpReader::ImportInf(stream);
    TRACE_END;
}

int cDiskScaner::ImportInf(const char* name)
{
    TRACE_BEGIN("cDiskScaner::ImportInf");
    cTreeNod::ResetClassTable();
    return cImpReader::ImportInf(name);
    TRACE_END;
}

cFileInfo* cDiskScaner::NewUnit(const char* sourceName)
{
    // Strings come from the global table during a compile and from the own table otherwise.
    cStrTable* strings = g_strTable ? g_strTable : &strs;
    cFileInfo* info = new cFileInfo;
    if (sourceName)
        info->SetOutName(sourceName);
    // g_unitCount only grows after a successful parse, so a failed file's number is given again.
    info->unit = g_unitCount;
    // The previous unit owns every string added since it started. Example: it started at 10 and
    // the table now holds 25, so its count is 15 and the new unit starts at 25.
    if (units->last >= 0) {
        cFileInfo* previous = units->items[units->last];
        previous->strCount = strings->Count() - previous->strStart;
    }
    info->strStart = strings->Count();
    units->Append(info);
    return info;
}

void cDiskScaner::ChainTree(cTreeNod* chain)
{
    if (!chain)
        return;
    if (!tree) {
        tree = chain;
        // The first chain becomes the tree, and its head records itself as the last node when
        // nothing is set yet.
        if (!tree->m_last)
            tree->m_last = tree;
    } else {
        AppendSibling(tree, chain);
    }
}

int cDiskScaner::ParseAndChain(const char* name, cStrHash* parsed, cStrTable* pending, int* success)
{
    g_log.Print(LOG_SCRIPTER, "Parsing file: %s\n", name);
    // Marked as parsed before parsing, so an include of itself, or a cycle back to it, is never
    // queued.
    parsed->Add(UpperName(name).c_str(), g_unitCount);
    g_scriptLine = 1;
    // Saving and restoring the parse root captures only this file's chain.
    cTreeNod* saved = g_parseRoot;
    g_parseRoot = nullptr;
    int parsedOk = ParseFile(name);
    cTreeNod* chain = g_parseRoot;
    g_parseRoot = saved;
    if (!parsedOk)
        *success = 0;
    if (g_syntaxError)
        *success = 0;
    // A failed parse or any syntax error keeps the chain out of the tree. Units that refer to it
    // lose the reference before it is released.
    if (!*success) {
        // Not chained, so nothing else would release it.
        for (int i = 0; i <= units->last; ++i)
            if (units->items[i]->tree == chain)
                units->items[i]->tree = nullptr;
        ReleaseChain(chain);
        return 0;
    }
    ChainTree(chain);
    // Include nodes at the top level queue names not yet parsed. A name queued twice is skipped
    // when it is taken from the queue.
    for (cTreeNod* n = chain; n; n = n->m_next) {
        if (n->m_kind != SNT_INCLUD)
            continue;
        const char* include = g_strTable ? g_strTable->Text(n->m_idx) : nullptr;
        if (include && parsed->Find(UpperName(include).c_str()) < 0)
            pending->Add(include);
    }
    ++g_unitCount;
    return 1;
}

int cDiskScaner::CompileIntern(cFile* project)
{
    TRACE_BEGIN("cDiskScaner::CompileIntern");
    Reset();
    if (!project)
        return 0;
    project->GetSize();
    // These globals point at members until Reset clears them.
    g_idTable = &ids;
    g_strTable = &strs;
    if (!g_includeList)
        g_includeList = new cPtrArray<tIncludePair>(1, 1);
    for (int i = 0; i <= g_includeList->last; ++i)
        delete g_includeList->items[i];
    g_includeList->Clear();
    int success = 1;

    // parsed maps upper-cased names to unit numbers, and pending is taken from the front.
    cStrHash parsed(50);
    cStrTable pending;
    g_unitCount = 0;
    char line[PROJECT_LINE_SIZE];
    while (!project->Eof()) {
        int before = project->GetPos();
        int length = project->ReadLine(line, sizeof line);
        if (length <= 0) {
            // A closed stream neither moves nor reports its end.
            if (project->GetPos() == before)
                break;
            continue;
        }
        // A file that an earlier line or include brought in is already a unit.
        if (parsed.Find(UpperName(line).c_str()) < 0)
            ParseAndChain(line, &parsed, &pending, &success);
        // Each line's includes, and their own includes appended behind them, are all parsed before
        // the next project line. The name is copied before its entry is deleted.
        while (pending.last >= 0) {
            std::string name = pending.Text(0) ? pending.Text(0) : "";
            delete pending.items[0];
            pending.Remove(0);
            if (name.empty() || parsed.Find(UpperName(name.c_str()).c_str()) >= 0)
                continue;
            ParseAndChain(name.c_str(), &parsed, &pending, &success);
        }
        // The first failing line ends the compile after its queue is drained. Later lines are not
        // parsed.
        if (!success)
            return 0;
    }
    if (!success)
        return 0;
    // Linking starts only after every file has parsed.
    return Linker();
    TRACE_END;
}

int cDiskScaner::ParseFile(const char* name)
{
    TRACE_BEGIN("cDiskScaner::ParseFile");
    if (!name || !g_fileManager)
        return 0;
    tFindRecord found;
    // A file the file manager cannot find fails before a unit is made.
    if (!g_fileManager->StartFind(name, &found))
        return 0;
    cFileInfo* info = NewUnit(name);
    cFile* source = g_fileManager->Open(found.name);
    if (!source)
        return 0;
    int result = FScan(source);
    if (result) {
        // Only a successful scan gives the unit its tree and closes its string count.
        info->tree = g_parseRoot;
        cStrTable* strings = g_strTable ? g_strTable : &strs;
        info->strCount = strings->Count() - info->strStart;
    }
    source->Close();
    delete source;
    return result;
    TRACE_END;
}

int cDiskScaner::FScan(cFile* source)
{
    TRACE_BEGIN("cDiskScaner::FScan");
    if (!source)
        return 0;
    int size = source->GetSize();
    // The two NULs must still fit the length the scanner is given.
    if (size < 0 || size > INT_MAX - 2)
        return 0;
    // Room for two trailing NULs.
    char* text = new char[size_t(size) + 2];
    int got = source->Read(text, size);
    // A short read leaves the rest empty rather than undefined.
    if (got < 0)
        got = 0;
    // Example: size 100 and got 60 zero 42 bytes starting at 60, which covers the unread bytes and
    // both NULs.
    std::memset(text + got, 0, size_t(size - got) + 2);
    int result = BufferScan(text, size + 2);
    delete[] text;
    return result;
    TRACE_END;
}

int cDiskScaner::BufferScan(char* text, int length)
{
    TRACE_BEGIN("cDiskScaner::BufferScan");
    if (!text || length < 2)
        return 0;
    // The last two bytes are zeroed whatever the caller passed, and lengths below 2 are refused.
    text[length - 2] = 0;
    text[length - 1] = 0;
    tScanBuffer* input = ScanBuffer(text, length);
    // Parser returns 0 on success. A scan buffer that cannot be made gives 1, so it is reported as
    // a parse error.
    int result = input ? Parser() : 1;
    DeleteScanBuffer(input);
    if (result == 0)
        return 1;
    g_log.Print(LOG_SCRIPTER, "Error(s) parsing script ..\n");
    return 0;
    TRACE_END;
}

int cDiskScaner::Linker()
{
    TRACE_BEGIN("cDiskScaner::Linker");
    g_log.Print(LOG_SCRIPTER, "Linking ...\n");
    if (!tree)
        return 0;
    struct tPass {
        int (*run)(cTreeNod* tree, tUnits* units);
        const char* done;
        const char* failed;
    };
    // The passes run in order, each on the results of the ones before. A negative result stops
    // linking with that pass's message. The lambdas fit GetDef, which takes an extra 0, and Sizes,
    // which takes no tree, to the common signature.
    static const tPass passes[] = {
        {[](cTreeNod* t, tUnits* u) { return cTreeNod::GetDef(t, u, 0); }, "Definitions done ...\n",
         "Error(s) generating definition header ...\n"},
        {cTreeNod::GetInheritance, "Inheritance done ...\n", "Error(s) during inheritance ...\n"},
        {cTreeNod::Check, "Checks done ...\n", "Error(s) during main checks ...\n"},
        {[](cTreeNod*, tUnits* u) { return cTreeNod::Sizes(u); }, "Sizes done ...\n",
         "Error(s) calculating class sizes ...\n"},
        {cTreeNod::Offsets, "Offsets done ...\n", "Error(s) calculating offsets ...\n"},
    };
    for (const tPass& pass : passes) {
        if (pass.run(tree, units) < 0) {
            g_log.Print(LOG_SCRIPTER, "%s", pass.failed);
            return 0;
        }
        g_log.Print(LOG_SCRIPTER, "%s", pass.done);
    }
    // Compile reports its own stage; CompileProject then says the compile failed, once.
    if (!Compile())
        return 0;
    g_log.Print(LOG_SCRIPTER, "Compilation done ...\n");
    return 1;
    TRACE_END;
}

int cDiskScaner::Compile()
{
    TRACE_BEGIN("cDiskScaner::Compile");
    if (!tree)
        return 0;
    int result = cTreeNod::Compile(tree, units);
    // The previous run's list is freed before a new one is taken or the failure is handled.
    ResetIntCod();
    if (result < 0) {
        // Only code generation knows every instruction of the partial lists, chained or not.
        CgDiscard();
        return 0;
    }
    // The whole list is the driver's now.
    intCod = tree->m_code;
    ResetCodeGen();
    g_log.Print(LOG_SCRIPTER, "Compilation done ...\n");
    NumberIntCod();
    g_log.Print(LOG_SCRIPTER, "Intermediary done ...\n");
    if (!Optimize()) {
        g_log.Print(LOG_SCRIPTER, "Error(s) optimizing script ..\n");
        return 0;
    }
    g_log.Print(LOG_SCRIPTER, "Optimization done ...\n");
    // The old code array goes before generation, so a failure leaves none rather than a stale one.
    delete[] code;
    code = nullptr;
    codeCount = 0;
    if (!GenerateCode(&codeCount, &code)) {
        g_log.Print(LOG_SCRIPTER, "Error(s) generating code ..\n");
        return 0;
    }
    g_log.Print(LOG_SCRIPTER, "Code generation done ...\n");
    if (!units)
        return 0;
    for (int i = 0; i <= units->last; ++i)
        g_log.Print(LOG_SCRIPTER, "Output done ...\n");
    return 1;
    TRACE_END;
}

void cDiskScaner::Reset()
{
    TRACE_BEGIN("cDiskScaner::Reset");
    ids.Reset();
    strs.Reset();
    // The tree is released before BeginPool, so later nodes go into a fresh pool and the old pool
    // goes with its last node.
    ReleaseChain(tree);
    tree = nullptr;
    cTreeNod::BeginPool();
    if (units) {
        // Units are deleted, but the array is kept for the next compile.
        for (int i = 0; i <= units->last; ++i)
            delete units->items[i];
        units->Clear();
    }
    ResetIntCod();
    ResetCodeGen();
    cTreeNod::ResetClassTable();
    // The include list is deleted whole, and CompileIntern creates it again.
    if (g_includeList) {
        for (int i = 0; i <= g_includeList->last; ++i)
            delete g_includeList->items[i];
        delete g_includeList;
        g_includeList = nullptr;
    }
    g_scriptLine = 1;
    g_syntaxError = 0;
    g_idTable = nullptr;
    g_strTable = nullptr;
    TRACE_END;
}

void cDiskScaner::ResetIntCod()
{
    TRACE_BEGIN("cDiskScaner::ResetIntCod");
    cIntCod::DeleteList(intCod);
    intCod = nullptr;
    TRACE_END;
}

int cDiskScaner::Reserved(int, int) { return 0; }

// Single records, read field by field; the whole-file reader is the one the compile uses.
static bool ReadInt(cFile* stream, int32_t* value)
{
    unsigned char b[4];
    if (!stream || stream->Read(b, 4) != 4)
        return false;
    *value = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

static bool ReadName(cFile* stream, int32_t length, char** name)
{
    // Names are limited to UNIT_MAX_NAME bytes and padded with a NUL. The old name is replaced
    // only after a full read, so a failure keeps it.
    if (length < 0 || length > UNIT_MAX_NAME)
        return false;
    char* text = static_cast<char*>(std::calloc(size_t(length) + 1, 1));
    if (length && stream->Read(text, length) != length) {
        std::free(text);
        return false;
    }
    std::free(*name);
    *name = text;
    return true;
}

static bool ReadWords(cFile* stream, int32_t count, int32_t** words)
{
    // Word counts range from 0 to 65536. A count of zero leaves the existing words in place.
    if (count < 0 || count > 0x10000)
        return false;
    if (count == 0)
        return true;
    int32_t* values = static_cast<int32_t*>(std::calloc(size_t(count), sizeof(int32_t)));
    for (int32_t i = 0; i < count; ++i)
        if (!ReadInt(stream, &values[i])) {
            std::free(values);
            return false;
        }
    std::free(*words);
    *words = values;
    return true;
}

int cDiskScaner::ImportFncKey(cFile* stream, cImpTree* out)
{
    TRACE_BEGIN("cDiskScaner::ImportFncKey");
    // Header words in order: word count, type, name length, base function, index, latent. The name
    // and the words follow.
    int32_t head[6];
    for (int32_t& w : head)
        if (!ReadInt(stream, &w))
            return 0;
    if (!out || !ReadName(stream, head[2], &out->m_name) || !ReadWords(stream, head[0], &out->m_words))
        return 0;
    out->m_count = head[0];
    out->m_type = head[1];
    out->m_baseFunction = head[3];
    out->m_index = head[4];
    out->m_latent = head[5];
    out->m_kind = IMP_FUNCTION;
    return 1;
    TRACE_END;
}

int cDiskScaner::ImportVarKey(cFile* stream, cImpTree* out)
{
    TRACE_BEGIN("cDiskScaner::ImportVarKey");
    // Header words in order: type, name length, index, word count. A count below 1 gives a
    // variable; otherwise the record is a constant with that many words.
    int32_t head[4];
    for (int32_t& w : head)
        if (!ReadInt(stream, &w))
            return 0;
    if (!out || !ReadName(stream, head[1], &out->m_name) || !ReadWords(stream, head[3], &out->m_words))
        return 0;
    out->m_type = head[0];
    out->m_index = head[2];
    out->m_count = head[3];
    out->m_kind = head[3] < 1 ? IMP_VARIABLE : IMP_CONSTANT;
    return 1;
    TRACE_END;
}

int cDiskScaner::ImportClass(cFile* stream, cImpTree* out, int classIndex)
{
    TRACE_BEGIN("cDiskScaner::ImportClass");
    // Header words in order: function count, variable count, name length, size, parent. Negative
    // counts are refused.
    int32_t head[5];
    for (int32_t& w : head)
        if (!ReadInt(stream, &w))
            return 0;
    if (!out || head[0] < 0 || head[1] < 0 || !ReadName(stream, head[2], &out->m_name))
        return 0;
    out->m_size = head[3];
    out->m_parent = head[4];
    out->m_type = TYPE_CLASS;
    out->m_kind = IMP_CLASS;
    for (int pass = 0; pass < 2; ++pass) {
        // All variables are read first, then all functions.
        int32_t count = pass == 0 ? head[1] : head[0];
        cPtrArray<cImpTree>*& list = pass == 0 ? out->m_variables : out->m_functions;
        for (int32_t i = 0; i < count; ++i) {
            cImpTree* member = new cImpTree;
            member->m_classIndex = classIndex;
            if (!list)
                list = new cPtrArray<cImpTree>(1, 1);
            // Each member is appended before it is read, so on a failed read the partly filled
            // member stays in the class's list.
            list->Append(member);
            if (!(pass == 0 ? ImportVarKey(stream, member) : ImportFncKey(stream, member)))
                return 0;
        }
    }
    return 1;
    TRACE_END;
}
