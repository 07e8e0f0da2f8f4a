/*
 * Drives the front passes of the compiler through global compiler state. The constructor points
 * the global identifier and string tables at this harness, imports the native declarations and
 * resets the parse globals. Compile parses each text as a unit and then runs the later passes in
 * order. The destructor frees the tree, the tables and the unit records again, so a second live
 * harness would repoint the same globals. Error lines are mapped back to codes by matching them
 * against the stem text that ScrError writes for each code, captured once per process.
 */
#include "Support/CompileHarness.h"

#include <cstring>
#include <functional>

#include "Script/Compiler/Lexer.h"
#include "Script/Compiler/Parser.h"
#include "Script/Compiler/ScrError.h"
#include "Script/ImportInf.h"
#include "Support/LogCapture.h"

// Allocated once and never freed, so the array outlives every harness; each harness empties it in
// its destructor.
static tUnits& SharedUnits()
{
    static tUnits* units = new tUnits(1, 1);
    return *units;
}

// Declared early so that the constructor can build the stems before tStem is defined.
static const std::vector<struct tStem>& Stems();

cCompileHarness::cCompileHarness(const tDeclFile& decl) : units(SharedUnits())
{
    Stems();  // made once, before this harness captures the log
    capture.reset(new cLogCapture("compile.dbg"));
    ids.AddHash();
    // These globals are set first, ahead of the import and the compile.
    g_idTable = &ids;
    g_strTable = &strs;
    std::vector<unsigned char> bytes = decl.Bytes();
    cImpReader::ImportInf(bytes.data(), bytes.size());
    // A fresh class table and zeroed parse globals, so nothing left by an earlier harness reaches
    // this compile.
    cTreeNod::ResetClassTable();
    g_parseRoot = nullptr;
    g_syntaxError = 0;
    g_unitCount = 0;
}

cCompileHarness::~cCompileHarness()
{
    if (root) {
        root->Release();
        delete root;
    }
    g_parseRoot = nullptr;
    cTreeNod::DeleteClassTable();
    DeleteImpTable();
    // Deletes the cFileInfo records that Compile appended, then empties the shared array without
    // freeing it.
    for (int i = 0; i <= units.last; ++i)
        delete units.items[i];
    units.Clear();
    g_idTable = nullptr;
    g_strTable = nullptr;
    g_unitCount = 0;
}

int cCompileHarness::Compile(const std::vector<std::string>& sources)
{
    for (size_t u = 0; u < sources.size(); ++u) {
        // g_unitCount holds the index of the unit being parsed, not a count.
        g_unitCount = int(u);
        cFileInfo* info = new cFileInfo;
        info->unit = int(u);
        std::string name = "unit" + std::to_string(u) + ".prs";
        info->SetOutName(name.c_str());
        units.Append(info);
        std::string text = sources[u];
        // The scan buffer gets the text with two trailing NUL bytes, and those bytes are included
        // in its size.
        text.append(2, '\0');
        g_scriptLine = 1;
        tScanBuffer* buffer = ScanBuffer(&text[0], int(text.size()));
        int parsed = Parser();
        DeleteScanBuffer(buffer);
        // Each unit's parse replaces root with g_parseRoot, so after the loop root is whatever the
        // last parse left there.
        root = g_parseRoot;
        // A unit that fails to parse stops the compile at once; later units are never parsed.
        if (parsed != 0 || g_syntaxError) {
            stage = STAGE_PARSE;
            return -1;
        }
    }
    // An empty source list, or a parse that left no tree, also counts as a parse failure.
    if (!root) {
        stage = STAGE_PARSE;
        return -1;
    }
    // The passes run in a fixed order. The first negative result is returned unchanged along with
    // its stage; stage stays STAGE_DONE only when every pass succeeds.
    int r = cTreeNod::GetDef(root, &units, 0);
    if (r < 0) {
        stage = STAGE_DEFINITIONS;
        return r;
    }
    if ((r = cTreeNod::GetInheritance(root, &units)) < 0) {
        stage = STAGE_INHERITANCE;
        return r;
    }
    if ((r = cTreeNod::Check(root, &units)) < 0) {
        stage = STAGE_CHECKS;
        return r;
    }
    if ((r = cTreeNod::Sizes(&units)) < 0) {
        stage = STAGE_SIZES;
        return r;
    }
    if ((r = cTreeNod::Offsets(root, &units)) < 0) {
        stage = STAGE_OFFSETS;
        return r;
    }
    return 1;
}

std::string cCompileHarness::Log() const { return capture->DebugText(); }

struct tStem {
    int code;
    std::string text;
};

// The message of every code, as the error reporter itself writes it (without unit, line or text).
static const std::vector<tStem>& Stems()
{
    static const std::vector<tStem> stems = [] {
        std::vector<tStem> out;
        cLogCapture capture("stems.dbg");
        const std::string unknown = "UNKNOWN ERROR";
        for (int code = -1; code >= -112; --code) {
            capture.ClearDebug();
            ScrError(nullptr, -1, code, "", 0, -1, nullptr, -1);
            std::string line = capture.DebugText();
            size_t at = line.find("LINE 0:  ");
            if (at == std::string::npos || line.find(unknown) != std::string::npos)
                continue;
            std::string stem = line.substr(at + 9);
            while (!stem.empty() && (stem.back() == '\n' || stem.back() == ' '))
                stem.pop_back();
            out.push_back({code, stem});
        }
        return out;
    }();
    return stems;
}

// Splits the log at newlines and gives each line at most one code: the stem with the longest text
// found in it, so a short stem inside a longer one never wins. On equal length the earlier stem
// wins, which is how the message shared by -2 and -4 comes out as -2. Lines that match no stem are
// skipped.
std::vector<int> cCompileHarness::Codes() const
{
    std::vector<int> codes;
    std::string log = Log();
    for (size_t start = 0; start < log.size();) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(start, end - start);
        start = end + 1;
        const tStem* best = nullptr;
        for (const tStem& s : Stems())
            if (line.find(s.text) != std::string::npos && (!best || s.text.size() > best->text.size()))
                best = &s;
        if (best)
            codes.push_back(best->code);
    }
    return codes;
}

// A linear search over the identifier table, from index 0 through last inclusive; the first index
// with equal text wins.
int cCompileHarness::Id(const char* text) const
{
    for (int i = 0; i <= ids.last; ++i)
        if (ids.Text(i) && std::strcmp(ids.Text(i), text) == 0)
            return i;
    return -1;
}

const char* cCompileHarness::Name(const cGlDef* d) const { return d ? ids.Text(d->m_name) : nullptr; }

// Returns the nth entry named id, counting matches from 0. nth-- reaches 0 at the match to return,
// so nth 1 skips one match and returns the second. A null list or a negative id, such as an
// unknown name from Id, gives null.
static cGlDef* ByName(const cPtrArray<cGlDef>* list, int id, int nth = 0)
{
    for (int i = 0; list && id >= 0 && i <= list->last; ++i)
        if (list->items[i] && list->items[i]->m_name == id && nth-- == 0)
            return list->items[i];
    return nullptr;
}

// Only records that have a tree node count; the first such record with the name is returned.
cGlDef* cCompileHarness::Class(const char* name) const
{
    int id = Id(name);
    for (int i = 0; g_classDefs && i <= g_classDefs->last; ++i) {
        cGlDef* d = g_classDefs->items[i];
        if (d && d->m_name == id && d->m_node)
            return d;
    }
    return nullptr;
}

cGlDef* cCompileHarness::Var(const cGlDef* owner, const char* name) const
{
    return owner ? ByName(owner->m_vars, Id(name)) : nullptr;
}

cGlDef* cCompileHarness::Fnc(const cGlDef* owner, const char* name, int nth) const
{
    return owner ? ByName(owner->m_fncs, Id(name), nth) : nullptr;
}

cGlDef* cCompileHarness::State(const cGlDef* owner, const char* name) const
{
    return owner ? ByName(owner->m_states, Id(name)) : nullptr;
}

cGlDef* cCompileHarness::GlobalFnc(const char* name) const { return ByName(g_functionDefs, Id(name)); }

cImpTree* cCompileHarness::NativeClass(const char* name) const
{
    for (int i = 0; g_infTable && i <= g_infTable->last; ++i) {
        cImpTree* e = g_infTable->items[i];
        if (e && e->m_kind == IMP_CLASS && e->m_name && std::strcmp(e->m_name, name) == 0)
            return e;
    }
    return nullptr;
}

// Depth first: tests a node, then searches each of its child lists, then moves on to its m_next
// sibling. The first node the predicate accepts ends the walk.
static cTreeNod* Walk(cTreeNod* list, const std::function<bool(cTreeNod*)>& hit)
{
    for (cTreeNod* n = list; n; n = n->m_next) {
        if (hit(n))
            return n;
        for (cTreeNod* c : n->m_child)
            if (cTreeNod* found = Walk(c, hit))
                return found;
    }
    return nullptr;
}

cTreeNod* cCompileHarness::Find(int kind, int nth) const
{
    // nth is captured by reference, so it counts down across the whole walk and the nth matching
    // node overall is returned; a null root gives null.
    return Walk(root, [&](cTreeNod* n) { return n->m_kind == kind && nth-- == 0; });
}

cTreeNod* cCompileHarness::FindNamed(int kind, const char* name, int nth) const
{
    int id = Id(name);
    return Walk(root, [&](cTreeNod* n) { return n->m_kind == kind && n->m_idx == id && nth-- == 0; });
}
