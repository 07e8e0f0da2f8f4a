// The writers of the compiled-unit format: one chunk per writer, every field little-endian and
// fixed-width. The disk driver writes a project's units into one file; the memory driver puts
// each unit into a block of its own through the same writers (Put, PutAt, Tell).
#include <cstring>
#include <string>

#include "Core/Exceptions.h"
#include "Core/File.h"
#include "Core/Log.h"
#include "Script/Compiler/DiskScaner.h"
#include "Script/Compiler/GlDef.h"
#include "Script/Compiler/IntCod.h"
#include "Script/Compiler/TreeNod.h"
#include "Script/ImportInf.h"
#include "Script/Instructions.h"

// Returns the byte length of text, counting a null text as 0, or -1 after logging when it exceeds
// limit. The log clamps the length to the int range and quotes at most 40 characters. Callers
// check it before writing the fields that depend on the name, so an overlong name stops the write
// at that record.
int CheckedNameLength(const char* text, int limit, const char* what)
{
    size_t length = text ? std::strlen(text) : 0;
    if (length > size_t(limit)) {
        // The loader would refuse the unit: refuse it here, where the name is known.
        g_log.Print(LOG_SCRIPTER, "%s too long for a compiled unit (%i bytes, at most %i): %.40s...\n", what,
                    int(length > 0x7FFFFFFF ? 0x7FFFFFFF : length), limit, text);
        return -1;
    }
    return int(length);
}

// The identifier table may be absent. A null result then counts as length 0 in CheckedNameLength
// and writes nothing in PutText.
static const char* IdText(int index) { return g_idTable ? g_idTable->Text(index) : nullptr; }

// Frame sizes are stored in words, rounding toward minus infinity.
static int FrameWords(int bytes) { return bytes >= 0 ? bytes / 4 : -((-bytes + 3) / 4); }

// ---------------------------------------------------------------- output primitives

int cDiskScaner::Put(FILE* out, const void* data, int size)
{
    // Succeeds only when the whole block is written. A size of 0 writes nothing and succeeds; a
    // null stream or a negative size fails. Unlike the Put* helpers below, it adds to no size
    // counter.
    return out && size >= 0 && std::fwrite(data, 1, size_t(size), out) == size_t(size) ? 1 : 0;
}

int cDiskScaner::PutAt(FILE* out, int pos, const void* data, int size)
{
    // After the patch it seeks back to the end, so writes that follow keep appending. A failed
    // return seek fails the call even when the patch itself was written.
    if (!out || std::fseek(out, pos, SEEK_SET) != 0)
        return 0;
    int ok = Put(out, data, size);
    return std::fseek(out, 0, SEEK_END) == 0 ? ok : 0;
}

// A null stream gives -1, which BeginChunk treats as failure.
int cDiskScaner::Tell(FILE* out) { return out ? int(std::ftell(out)) : -1; }

// Every chunk kind gets the same two letters; only the kind byte of the header tells chunks apart.
const char* cDiskScaner::ChunkLetters(int) { return "RS"; }

// Stores the value as four bytes, least significant first: 0x01020304 becomes 04 03 02 01, and -2
// becomes FE FF FF FF.
static void Le32(unsigned char* at, int32_t value)
{
    uint32_t u = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        at[i] = (unsigned char)(u >> (8 * i));
}

// Each Put* helper adds to *size only after a successful write, so *size counts exactly the bytes
// of the record written so far.
int cDiskScaner::PutInt(FILE* out, int32_t value, int* size)
{
    unsigned char bytes[4];
    Le32(bytes, value);
    if (!Put(out, bytes, 4))
        return 0;
    *size += 4;
    return 1;
}

int cDiskScaner::PutByte(FILE* out, uint8_t value, int* size)
{
    if (!Put(out, &value, 1))
        return 0;
    *size += 1;
    return 1;
}

// A zero or negative length writes nothing and succeeds. Names carry no terminator, because their
// length is written ahead of them.
int cDiskScaner::PutText(FILE* out, const char* text, int length, int* size)
{
    if (length <= 0)
        return 1;
    if (!Put(out, text, length))
        return 0;
    *size += length;
    return 1;
}

// Three-word entries make up the function tables and the code chunk.
int cDiskScaner::PutEntry(FILE* out, int32_t a, int32_t b, int32_t c, int* size)
{
    return PutInt(out, a, size) && PutInt(out, b, size) && PutInt(out, c, size);
}

// Checks every text before writing anything, so an overlong text leaves no partial table. The
// layout is the count, then each length, then all the bytes back to back: {"ab", "xyz"} gives 2,
// 2, 3 and then "abxyz", 17 bytes in all.
int cDiskScaner::PutTextTable(FILE* out, const char* const* texts, int count, int limit, int* size)
{
    std::vector<int> lengths(size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        if ((lengths[i] = CheckedNameLength(texts[i], limit, "Text")) < 0)
            return 0;
    if (!PutInt(out, count, size))
        return 0;
    for (int i = 0; i < count; ++i)
        if (!PutInt(out, lengths[i], size))
            return 0;
    for (int i = 0; i < count; ++i)
        if (!PutText(out, texts[i], lengths[i], size))
            return 0;
    return 1;
}

// The header holds two letters, the kind, the format version, and then the chunk length as a
// little-endian word that counts the header itself.
static void Header(unsigned char* h, const char* letters, int kind, int32_t length)
{
    h[0] = (unsigned char)letters[0];
    h[1] = (unsigned char)letters[1];
    h[2] = (unsigned char)kind;
    h[3] = UNIT_CHUNK_VERSION;
    Le32(h + 4, length);
}

// Records where the chunk starts and writes a header whose length covers only the header. EndChunk
// must later be called with the same start, once the body is written.
int cDiskScaner::BeginChunk(FILE* out, int kind, int* start)
{
    *start = Tell(out);
    if (*start < 0)
        return 0;
    unsigned char h[UNIT_CHUNK_HEADER];
    Header(h, ChunkLetters(kind), kind, UNIT_CHUNK_HEADER);
    return Put(out, h, UNIT_CHUNK_HEADER);
}

int cDiskScaner::EndChunk(FILE* out, int kind, int start)
{
    int end = Tell(out);
    // Example: a chunk started at 100 that ends at 164 gets length 64 patched into its header at
    // 100. An end that lies before the header's end means the position moved backwards, and the
    // call fails.
    if (end < start + UNIT_CHUNK_HEADER)
        return 0;
    unsigned char h[UNIT_CHUNK_HEADER];
    Header(h, ChunkLetters(kind), kind, end - start);
    return PutAt(out, start, h, UNIT_CHUNK_HEADER);
}

// ---------------------------------------------------------------- record writers

int cDiskScaner::ExportFncKey(FILE*, cImpTree*, int* size)
{
    // Key records carry no data: nothing is written, and the call reports size 0 and success.
    if (size)
        *size = 0;
    return 1;
}

int cDiskScaner::ExportVarKey(FILE*, cImpTree*, int* size)
{
    if (size)
        *size = 0;
    return 1;
}

int cDiskScaner::ExportClass(FILE* out, cImpTree* entry, int* size)
{
    TRACE_BEGIN("cDiskScaner::ExportClass");
    *size = 0;
    if (!entry)
        return 0;
    int n = CheckedNameLength(entry->m_name, UNIT_MAX_NAME, "Export name");
    if (n < 0)
        return 0;
    // Size and flags matter only for class entries. Every other kind writes zeros there, so all
    // kinds share one field layout ahead of the name.
    bool isClass = entry->m_kind == IMP_CLASS;
    return PutInt(out, entry->m_functions ? entry->m_functions->Count() : 0, size) &&
           PutInt(out, entry->m_variables ? entry->m_variables->Count() : 0, size) &&
           PutInt(out, entry->m_kind, size) && PutInt(out, n, size) && PutInt(out, isClass ? entry->m_size : 0, size) &&
           PutInt(out, isClass ? entry->m_flags : 0, size) && PutText(out, entry->m_name, n, size);
    TRACE_END;
}

// Used for both global and class functions, which differ only in entry: the first instruction
// number for globals, the slot for class functions. The layout is type, parameter count, name
// length, entry, frame size in bytes, a zero word, the name, then one word per parameter type.
int cDiskScaner::PutFunction(FILE* out, cGlDef* fnc, int32_t entry, int* size)
{
    int n = CheckedNameLength(IdText(fnc->m_name), UNIT_MAX_NAME, "Function name");
    if (n < 0)
        return 0;
    // A missing type array writes no parameters even when m_parCount is positive, which keeps the
    // written count and the list that follows in step.
    int params = fnc->m_parTypes && fnc->m_parCount > 0 ? fnc->m_parCount : 0;
    if (!(PutInt(out, fnc->m_defType, size) && PutInt(out, params, size) && PutInt(out, n, size) &&
          PutInt(out, entry, size) && PutInt(out, fnc->m_frameSize, size) && PutInt(out, 0, size) &&
          PutText(out, IdText(fnc->m_name), n, size)))
        return 0;
    for (int i = 0; i < params; ++i)
        if (!PutInt(out, fnc->m_parTypes[i], size))
            return 0;
    return 1;
}

int cDiskScaner::ExportGlFnc(FILE* out, cGlDef* fnc, int* size)
{
    TRACE_BEGIN("cDiskScaner::ExportGlFnc");
    *size = 0;
    cIntCod* first = fnc ? fnc->Code() : nullptr;
    // A function without code has no first instruction, so its record fails and SaveGlFnc stops.
    return first ? PutFunction(out, fnc, first->number, size) : 0;
    TRACE_END;
}

int cDiskScaner::ExportClsFnc(FILE* out, cGlDef* fnc, int* size)
{
    TRACE_BEGIN("cDiskScaner::ExportClsFnc");
    *size = 0;
    // The slot is written where a global function's record holds its first instruction number.
    return fnc ? PutFunction(out, fnc, fnc->m_slot, size) : 0;
    TRACE_END;
}

// The unused bool only selects this overload, which writes a variable record: type, name length,
// slot, a zero word, then the name.
int cDiskScaner::ExportClsFnc(FILE* out, cGlDef* var, int* size, bool)
{
    TRACE_BEGIN("cDiskScaner::ExportClsFnc");
    *size = 0;
    if (!var)
        return 0;
    int n = CheckedNameLength(IdText(var->m_name), UNIT_MAX_NAME, "Variable name");
    return n >= 0 && PutInt(out, var->m_defType, size) && PutInt(out, n, size) && PutInt(out, var->m_slot, size) &&
           PutInt(out, 0, size) && PutText(out, IdText(var->m_name), n, size);
    TRACE_END;
}

// Null tables and non-positive counts read as empty, so each count written matches the loop that
// writes its records.
static int ListCount(const cPtrArray<cGlDef>* list) { return list ? list->Count() : 0; }
static int OwnCount(const cGlDef* d) { return d->m_fncTable ? d->m_fncTable->Count() : 0; }
static int BaseCount(const cGlDef* d) { return d->m_autoTable && d->m_autoCount > 0 ? d->m_autoCount : 0; }

// Keeps g_externLinks free of repeats of the same unit, operand and name. This matters because
// PutOwnEntries may reach the same parent once for each inherited entry.
static bool HasLink(int unit, int operand, const char* name)
{
    for (int i = 0; g_externLinks && i <= g_externLinks->last; ++i) {
        const cExternLink* l = g_externLinks->items[i];
        if (l->unit == unit && l->operand == operand && l->name && name && std::strcmp(l->name, name) == 0)
            return true;
    }
    return false;
}

// A class record's position in g_classDefs.
static int ClassIndexOf(const cGlDef* cls)
{
    // Uses the stored index when that slot still holds this record, and scans the table otherwise.
    // A record missing from the table yields 0.
    if (g_classDefs && g_classDefs->Get(cls->m_clsIdx) == cls)
        return cls->m_clsIdx;
    for (int i = 0; g_classDefs && i <= g_classDefs->last; ++i)
        if (g_classDefs->items[i] == cls)
            return i;
    return 0;
}

// Writes one three-word entry (a, b, c) per own-table slot. a is the first instruction number, or
// -1 when the entry is unbound. b is the frame size in words. c is a link key, or 0.
int cDiskScaner::PutOwnEntries(FILE* out, cGlDef* owner, cGlDef* parent, int unit, int* size)
{
    for (int i = 0; i < OwnCount(owner); ++i) {
        const tFncEntry* e = owner->m_fncTable->items[i];
        cIntCod* first = e ? e->code : nullptr;
        cGlDef* fnc = first ? first->defRef : nullptr;
        // A definition that is not a function is treated as absent, so the entry goes to the local
        // branch with frame size 0.
        if (fnc && fnc->m_cat != DEF_FUNCTION)
            fnc = nullptr;
        int32_t a, b = 0, c = 0;
        if (!first) {
            // A function without code (native): unbound, and not a link either.
            a = -1;
        } else if (!fnc || fnc->m_unit == unit) {
            // Code of this unit, or code with no function definition, is bound directly to its
            // first instruction.
            a = first->number;
            b = fnc ? FrameWords(fnc->m_frameSize) : 0;
        } else if (parent) {
            // Inherited from a script class of another unit: the loader takes the entry from it.
            // The key is the parent's class operand: a key made from its identifier index could
            // equal a global function's operand, whose link would then bind the entry.
            a = -1;
            b = FrameWords(fnc->m_frameSize);
            c = cExternLink::ClassOperand(ClassIndexOf(parent));
            const char* parentName = IdText(parent->m_name);
            if (CheckedNameLength(parentName, UNIT_MAX_NAME, "Link name") < 0)
                return 0;
            // The link is registered while the class chunk is being written. SaveUnit writes the
            // link chunk after the class chunk, so the new link is written with the same unit's
            // links.
            if (!HasLink(unit, c, parentName)) {
                if (!g_externLinks)
                    g_externLinks = new cPtrArray<cExternLink>(1, 1);
                cExternLink* link = new cExternLink;
                link->unit = unit;
                link->operand = c;
                link->SetName(parentName);
                g_externLinks->Append(link);
            }
        } else {
            // With no parent to link through, the entry is written as if local, using the foreign
            // instruction number, after the owner is logged.
            a = first->number;
            b = FrameWords(fnc->m_frameSize);
            const char* name = IdText(owner->m_name);
            g_log.Print(LOG_SCRIPTER, "Name: %s Idx: base class not found\n", name ? name : "");
        }
        if (!PutEntry(out, a, b, c, size))
            return 0;
    }
    return 1;
}

int cDiskScaner::PutBaseEntries(FILE* out, cGlDef* owner, int* size)
{
    for (int i = 0; i < BaseCount(owner); ++i) {
        const tAutoEntry& e = owner->m_autoTable[i];
        // A script override is found by name when the unit is linked; a native one is called.
        bool script = e.word2 == -1;
        // Script overrides write (-1, word1, -1). Native ones store word2 as a = -1 - word2: a
        // word2 of 3 becomes -4, so a stays negative for any word2 of 0 or more.
        if (!(script ? PutEntry(out, -1, e.word1, -1, size) : PutEntry(out, -1 - e.word2, e.word1, 0, size)))
            return 0;
    }
    return 1;
}

// The state record is type, name length, slot, a zero word, function count, own-entry count,
// base-entry count, then the name. After it come the function records, the own entries and the
// base entries, in that order.
int cDiskScaner::ExportClsSta(FILE* out, cGlDef* state, cGlDef* parent, int unit, int* size)
{
    TRACE_BEGIN("cDiskScaner::ExportClsSta");
    *size = 0;
    if (!state)
        return 0;
    int n = CheckedNameLength(IdText(state->m_name), UNIT_MAX_NAME, "State name");
    if (n < 0)
        return 0;
    int f = ListCount(state->m_fncs);
    if (!(PutInt(out, state->m_defType, size) && PutInt(out, n, size) && PutInt(out, state->m_slot, size) &&
          PutInt(out, 0, size) && PutInt(out, f, size) && PutInt(out, OwnCount(state), size) &&
          PutInt(out, BaseCount(state), size) && PutText(out, IdText(state->m_name), n, size)))
        return 0;
    for (int i = 0; i < f; ++i) {
        // Each function call resets part to 0, so part holds just that record's length, which is
        // added to the state's total.
        int part = 0;
        if (!ExportClsFnc(out, state->m_fncs->items[i], &part))
            return 0;
        *size += part;
    }
    return PutOwnEntries(out, state, parent, unit, size) && PutBaseEntries(out, state, size);
    TRACE_END;
}

int cDiskScaner::ExportCls(FILE* out, cGlDef* cls, int* size)
{
    TRACE_BEGIN("cDiskScaner::ExportCls");
    *size = 0;
    if (!cls)
        return 0;
    cGlDef* parent = nullptr;
    int32_t parentIndex = -1;
    // With the native flag set, m_base is written as the parent index and no parent name is
    // written. Otherwise m_base selects a script class whose name is written, and parentIndex
    // stays -1.
    bool nativeParent = (cls->m_flags & DEFF_NATIVE) != 0;
    if (cls->m_base >= 0) {
        if (nativeParent)
            parentIndex = cls->m_base;
        else
            parent = g_classDefs ? g_classDefs->Get(cls->m_base) : nullptr;
    }
    int n = CheckedNameLength(IdText(cls->m_name), UNIT_MAX_NAME, "Class name");
    // Both names are checked before any field is written, so an overlong parent name fails the
    // record before it starts.
    int p = parent ? CheckedNameLength(IdText(parent->m_name), UNIT_MAX_NAME, "Class name") : 0;
    if (n < 0 || p < 0)
        return 0;
    int v = ListCount(cls->m_vars), f = ListCount(cls->m_fncs), s = ListCount(cls->m_states);
    // The layout is the name and parent-name lengths, the size, the base-kind byte plus three zero
    // bytes, the native parent index, the native-flag byte plus three zero bytes, the variable,
    // function and state counts, the own and base entry counts, the flags, then both names. The
    // zero bytes keep every word at a multiple of four from the record start.
    if (!(PutInt(out, n, size) && PutInt(out, p, size) && PutInt(out, cls->m_size, size) &&
          PutByte(out, cls->m_baseKind, size) && PutByte(out, 0, size) && PutByte(out, 0, size) &&
          PutByte(out, 0, size) && PutInt(out, parentIndex, size) && PutByte(out, nativeParent ? 1 : 0, size) &&
          PutByte(out, 0, size) && PutByte(out, 0, size) && PutByte(out, 0, size) && PutInt(out, v, size) &&
          PutInt(out, f, size) && PutInt(out, s, size) && PutInt(out, OwnCount(cls), size) &&
          PutInt(out, BaseCount(cls), size) && PutInt(out, cls->m_flags, size) &&
          PutText(out, IdText(cls->m_name), n, size) && PutText(out, parent ? IdText(parent->m_name) : nullptr, p, size)))
        return 0;
    int part = 0;
    // The loop increment adds a record's length only after its write succeeded; part restarts at 0
    // inside each call.
    for (int i = 0; i < f; ++i, *size += part)
        if (!ExportClsFnc(out, cls->m_fncs->items[i], &part))
            return 0;
    for (int i = 0; i < v; ++i, *size += part)
        if (!ExportClsFnc(out, cls->m_vars->items[i], &part, true))
            return 0;
    // States get the class's parent and unit, so their inherited entries link through the same
    // parent class.
    for (int i = 0; i < s; ++i, *size += part)
        if (!ExportClsSta(out, cls->m_states->items[i], parent, cls->m_unit, &part))
            return 0;
    return PutOwnEntries(out, cls, parent, cls->m_unit, size) && PutBaseEntries(out, cls, size);
    TRACE_END;
}

int cDiskScaner::ExportStrTbl(FILE* out, cStrTable* table, int* size, cFileInfo* info)
{
    TRACE_BEGIN("cDiskScaner::ExportStrTbl");
    *size = 0;
    // Both the table and the unit's info are needed; either missing fails the chunk.
    if (!table || !info)
        return 0;
    std::vector<const char*> texts;
    // Takes this unit's slice of the shared table: strCount texts starting at strStart.
    for (int i = 0; i < info->strCount; ++i)
        texts.push_back(table->Text(info->strStart + i));
    return PutTextTable(out, texts.data(), int(texts.size()), UNIT_MAX_TEXT, size);
    TRACE_END;
}

// ---------------------------------------------------------------- chunk writers

int cDiskScaner::SaveInfo(FILE* out, cFileInfo*)
{
    TRACE_BEGIN("cDiskScaner::SaveInfo");
    // The chunk is built in one piece, with the header length set to the whole array, so no
    // BeginChunk/EndChunk patch is needed.
    unsigned char chunk[UNIT_CHUNK_HEADER + 2];
    Header(chunk, ChunkLetters(CHUNK_INFO), CHUNK_INFO, sizeof chunk);
    chunk[8] = 1;
    chunk[9] = 1;
    return Put(out, chunk, sizeof chunk);
    TRACE_END;
}

int cDiskScaner::SaveDependencies(FILE* out, cFileInfo* info)
{
    TRACE_BEGIN("cDiskScaner::SaveDependencies");
    // The include list holds pairs for all units. Only this unit's pairs are written, each as its
    // text from strs.
    std::vector<const char*> names;
    for (int i = 0; g_includeList && i <= g_includeList->last; ++i) {
        const tIncludePair* pair = g_includeList->items[i];
        if (pair && pair->unit == info->unit)
            names.push_back(strs.Text(pair->str));
    }
    int start, size = 0;
    return BeginChunk(out, CHUNK_DEPENDENCIES, &start) &&
           PutTextTable(out, names.data(), int(names.size()), UNIT_MAX_TEXT, &size) &&
           EndChunk(out, CHUNK_DEPENDENCIES, start);
    TRACE_END;
}

int cDiskScaner::SaveExp(FILE* out, cFileInfo*)
{
    TRACE_BEGIN("cDiskScaner::SaveExp");
    int start, size = 0;
    // Nothing here depends on the unit, so every unit gets the same export chunk: the entry count,
    // the imported function and variable counts, then one record per entry.
    int count = g_infTable ? g_infTable->Count() : 0;
    if (!(BeginChunk(out, CHUNK_EXP, &start) && PutInt(out, count, &size) && PutInt(out, g_importFncCount, &size) &&
          PutInt(out, g_importVarCount, &size)))
        return 0;
    for (int i = 0; i < count; ++i) {
        int part = 0;
        if (!ExportClass(out, g_infTable->items[i], &part))
            return 0;
    }
    return EndChunk(out, CHUNK_EXP, start);
    TRACE_END;
}

int cDiskScaner::SaveID(FILE* out, cFileInfo*)
{
    TRACE_BEGIN("cDiskScaner::SaveID");
    int start;
    // The chunk is empty: just the header, whose length equals the header size.
    return BeginChunk(out, CHUNK_ID, &start) && EndChunk(out, CHUNK_ID, start);
    TRACE_END;
}

// Definitions of a table that belong to the unit, in table order.
static std::vector<cGlDef*> OfUnit(const cPtrArray<cGlDef>* table, int unit)
{
    // Null slots are skipped. Table order is kept, so records appear in the chunk in definition
    // order.
    std::vector<cGlDef*> defs;
    for (int i = 0; table && i <= table->last; ++i)
        if (table->items[i] && table->items[i]->m_unit == unit)
            defs.push_back(table->items[i]);
    return defs;
}

int cDiskScaner::SaveGlFnc(FILE* out, cFileInfo* info)
{
    TRACE_BEGIN("cDiskScaner::SaveGlFnc");
    // Only functions of this unit are written, after their count.
    std::vector<cGlDef*> fncs = OfUnit(g_functionDefs, info->unit);
    int start, size = 0;
    if (!(BeginChunk(out, CHUNK_GLFNC, &start) && PutInt(out, int(fncs.size()), &size)))
        return 0;
    for (cGlDef* f : fncs) {
        int part = 0;
        if (!ExportGlFnc(out, f, &part))
            return 0;
    }
    return EndChunk(out, CHUNK_GLFNC, start);
    TRACE_END;
}

int cDiskScaner::SaveCls(FILE* out, cFileInfo* info)
{
    TRACE_BEGIN("cDiskScaner::SaveCls");
    std::vector<cGlDef*> classes = OfUnit(g_classDefs, info->unit);
    int start, size = 0;
    if (!(BeginChunk(out, CHUNK_CLS, &start) && PutInt(out, int(classes.size()), &size)))
        return 0;
    for (cGlDef* c : classes) {
        int part = 0;
        if (!ExportCls(out, c, &part))
            return 0;
    }
    return EndChunk(out, CHUNK_CLS, start);
    TRACE_END;
}

int cDiskScaner::SaveClsinf(FILE* out, cFileInfo*)
{
    TRACE_BEGIN("cDiskScaner::SaveClsinf");
    std::vector<const char*> names;
    // Collects the name of every class of every unit, not only this unit's.
    for (int i = 0; g_classDefs && i <= g_classDefs->last; ++i)
        names.push_back(IdText(g_classDefs->items[i]->m_name));
    int start, size = 0;
    return BeginChunk(out, CHUNK_CLSINF, &start) &&
           PutTextTable(out, names.data(), int(names.size()), 255, &size) && EndChunk(out, CHUNK_CLSINF, start);
    TRACE_END;
}

int cDiskScaner::SaveStr(FILE* out, cFileInfo* info)
{
    TRACE_BEGIN("cDiskScaner::SaveStr");
    int start, size = 0;
    return BeginChunk(out, CHUNK_STR, &start) && ExportStrTbl(out, &strs, &size, info) &&
           EndChunk(out, CHUNK_STR, start);
    TRACE_END;
}

int cDiskScaner::SaveLnk(FILE* out, cFileInfo* info)
{
    TRACE_BEGIN("cDiskScaner::SaveLnk");
    if (!g_externLinks)
        return 0;
    std::vector<const cExternLink*> links;
    // Only links registered for this unit are written, each as operand, unit, name length and
    // name.
    for (int i = 0; i <= g_externLinks->last; ++i)
        if (g_externLinks->items[i]->unit == info->unit)
            links.push_back(g_externLinks->items[i]);
    int start, size = 0;
    if (!(BeginChunk(out, CHUNK_LNK, &start) && PutInt(out, int(links.size()), &size)))
        return 0;
    for (const cExternLink* l : links) {
        int n = CheckedNameLength(l->name, UNIT_MAX_NAME, "Link name");
        if (n < 0 || !(PutInt(out, l->operand, &size) && PutInt(out, l->unit, &size) && PutInt(out, n, &size) &&
                       PutText(out, l->name, n, &size)))
            return 0;
    }
    return EndChunk(out, CHUNK_LNK, start);
    TRACE_END;
}

int cDiskScaner::SaveCod(FILE* out, cFileInfo* info)
{
    TRACE_BEGIN("cDiskScaner::SaveCod");
    // Example: codeStart 10 with codeCount 5 writes code[10] through code[14]. The range must end
    // at or before the member codeCount.
    if (!code || info->codeStart < 0 || info->codeCount < 0 || info->codeStart + info->codeCount > codeCount)
        return 0;
    int start, size = 0;
    if (!(BeginChunk(out, CHUNK_COD, &start) && PutInt(out, info->codeCount, &size)))
        return 0;
    for (int i = 0; i < info->codeCount; ++i) {
        const tInstruction& ins = code[info->codeStart + i];
        // Each instruction is written as three words: category, code and argument.
        if (!PutEntry(out, ins.category, ins.code, ins.argument, &size))
            return 0;
    }
    return EndChunk(out, CHUNK_COD, start);
    TRACE_END;
}

int cDiskScaner::SaveUnit(FILE* out, cFileInfo* info)
{
    // Chunks are written in this fixed order, and the first failure stops the unit. SaveLnk must
    // follow SaveCls, because writing class entries can add the links it writes.
    return SaveInfo(out, info) && SaveDependencies(out, info) && SaveExp(out, info) && SaveID(out, info) &&
           SaveGlFnc(out, info) && SaveCls(out, info) && SaveStr(out, info) && SaveLnk(out, info) &&
           SaveCod(out, info);
}

int cDiskScaner::Save(const char* name)
{
    TRACE_BEGIN("cDiskScaner::Save");
    if (!units || !name)
        return 0;
    size_t length = std::strlen(name);
    // The name needs room for the three characters that get replaced: "game.xyz" becomes
    // "game.csc".
    if (length < 3 || length > SAVE_MAX_NAME) {
        g_log.Print(LOG_SCRIPTER, "Unable to save: output name of %i characters (3 to %i): %.40s\n",
                    int(length > 0x7FFFFFFF ? 0x7FFFFFFF : length), int(SAVE_MAX_NAME), name);
        return 0;
    }
    std::string fileName(name, length - 3);
    fileName += "csc";
    FILE* out = OpenDirect(fileName.c_str(), "wb");
    if (!out) {
        g_log.Print(LOG_SCRIPTER, "Unable to open file (%s)!", fileName.c_str());
        return 0;
    }
    int ok = 1;
    // All units go one after another into the one file; the first unit that fails ends the loop.
    for (int i = 0; ok && i <= units->last; ++i)
        ok = SaveUnit(out, units->items[i]);
    // Once the file is opened, it is closed on every path. A failed close fails the save, since
    // buffered bytes may not have reached the file.
    if (std::fclose(out) != 0)
        ok = 0;
    return ok;
    TRACE_END;
}
