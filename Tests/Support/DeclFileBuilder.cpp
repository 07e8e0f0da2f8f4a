/*
 * Serialises a tDeclFile as 32-bit little-endian integers and raw name bytes without terminators.
 * The order is the class count, then each class's header, name, variables and functions, then the
 * global function and variable counts, followed by the global variables and then the global
 * functions. Each optional field, when set, is written in place of the value derived from the
 * vectors, so a test can make a count or length disagree with the data that follows.
 * MakeDeclFixture builds the standard declarations on top of this.
 */
#include "Support/DeclFileBuilder.h"

#include <cstring>

#include "Script/ScriptTypes.h"

namespace {

// Appends to the vector it refers to, so that vector must outlive the writer.
class cByteWriter {
public:
    explicit cByteWriter(std::vector<unsigned char>& out) : out(out) {}
    void Int(int32_t v)
    {
        size_t at = out.size();
        out.resize(at + 4);
        PutInt32(out, at, v);
    }
    void Text(const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
    void Var(const tDeclVar& v)
    {
        Int(v.type);
        Int(v.nameLength.value_or(int32_t(v.name.size())));
        Int(v.index);
        Int(v.valueCount.value_or(int32_t(v.values.size())));
        Text(v.name);
        for (int32_t x : v.values)
            Int(x);
    }
    void Fnc(const tDeclFnc& f)
    {
        Int(f.paramCount.value_or(int32_t(f.params.size())));
        Int(f.returnType);
        Int(f.nameLength.value_or(int32_t(f.name.size())));
        Int(f.baseId);
        Int(f.index);
        Int(f.latent);
        Text(f.name);
        for (int32_t x : f.params)
            Int(x);
    }

private:
    std::vector<unsigned char>& out;
};

}  // namespace

// Writes value lowest byte first over four existing bytes starting at at, so -1 becomes FF FF FF
// FF; the vector must already hold at + 4 bytes.
void PutInt32(std::vector<unsigned char>& bytes, size_t at, int32_t value)
{
    uint32_t u = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(u >> (8 * i));
}

std::vector<unsigned char> tDeclFile::Bytes() const
{
    std::vector<unsigned char> out;
    cByteWriter w(out);
    // The class count written is one less than the number of classes, and 0 when there are none:
    // the fixture's four classes write 3.
    w.Int(classCount.value_or(classes.empty() ? 0 : int32_t(classes.size()) - 1));
    for (const tDeclClass& c : classes) {
        w.Int(c.fncCount.value_or(int32_t(c.fncs.size())));
        w.Int(c.varCount.value_or(int32_t(c.vars.size())));
        w.Int(c.nameLength.value_or(int32_t(c.name.size())));
        w.Int(c.size);
        w.Int(c.parent);
        w.Text(c.name);
        for (const tDeclVar& v : c.vars)
            w.Var(v);
        for (const tDeclFnc& f : c.fncs)
            w.Fnc(f);
    }
    // The global header gives the function count before the variable count, even though the
    // variables are written first.
    w.Int(fncCount.value_or(int32_t(fncs.size())));
    w.Int(varCount.value_or(int32_t(vars.size())));
    for (const tDeclVar& v : vars)
        w.Var(v);
    for (const tDeclFnc& f : fncs)
        w.Fnc(f);
    return out;
}

tDeclFile MakeDeclFixture()
{
    tDeclFile file;
    // Parent -1 means no parent; the other classes name their parent by its position in classes.
    tDeclClass root{"cBaseClass", 48, -1, {}, {}, {}, {}, {}};
    root.vars.push_back({TYPE_FLOAT, "m_lifeTime", 4, {}, {}, {}});
    const char* base[] = {"Update", "Draw",          "Begin", "End", "Pause",  "Init",
                          "Spawn",  "Precache", "WaitForTarget", "Use", "SetName"};
    for (int32_t id = 0; id < 11; ++id) {
        // Base functions use their id as both baseId and index; only Pause (id 4) is latent.
        tDeclFnc f{TYPE_VOID, base[id], id, id, id == 4 ? 1 : 0, {}, {}, {}};
        if (id == 4)
            f.params = {TYPE_FLOAT};
        if (id == 10)
            f.params = {TYPE_STRING};
        root.fncs.push_back(f);
    }
    file.classes.push_back(root);

    tDeclClass entity{"cBaseEntity", 200, 0, {}, {}, {}, {}, {}};
    // m_health starts at byte 48, where the 48 bytes of cBaseClass end.
    entity.vars.push_back({TYPE_INT, "m_health", 48, {}, {}, {}});
    entity.fncs.push_back({TYPE_VOID, "SetPos", -1, 0, 0, {TYPE_FLOAT, TYPE_FLOAT, TYPE_FLOAT}, {}, {}});
    entity.fncs.push_back({TYPE_FLOAT, "GetSpeed", -1, 1, 0, {}, {}, {}});
    file.classes.push_back(entity);

    tDeclClass target{"cObjTarget", 240, 1, {}, {}, {}, {}, {}};
    target.fncs.push_back({TYPE_INT, "Lock", -1, 0, 0, {TYPE_INT}, {}, {}});
    file.classes.push_back(target);

    tDeclClass loner{"cLoner", 16, -1, {}, {}, {}, {}, {}};
    loner.vars.push_back({TYPE_STRING, "m_label", 8, {}, {}, {}});
    file.classes.push_back(loner);

    float half = 0.5f;
    int32_t halfBits;
    // HALF is stored as the bit pattern of 0.5f, because values hold int32 fields.
    std::memcpy(&halfBits, &half, 4);
    file.vars.push_back({TYPE_INT, "g_detail", 0, {}, {}, {}});
    file.vars.push_back({TYPE_INT, "MAX_SHIPS", 1, {32}, {}, {}});
    file.vars.push_back({TYPE_FLOAT, "HALF", 2, {halfBits}, {}, {}});
    file.fncs.push_back({TYPE_VOID, "Print", -1, 0, 0, {TYPE_STRING}, {}, {}});
    file.fncs.push_back({TYPE_INT, "Random", -1, 1, 0, {TYPE_INT, TYPE_INT}, {}, {}});
    return file;
}
