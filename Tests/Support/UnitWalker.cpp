/*
 * Parses a byte stream of compiled units into tWalkUnit records for tests to inspect. WalkUnits
 * reads each unit as a fixed run of chunks whose kinds must follow kOrder. Each chunk has an
 * 8-byte header: two letters, a kind byte, a version byte and a little-endian length that counts
 * the header itself. The body goes to ReadChunk through a cBody cursor. A read past the end does
 * not stop at once; it only clears cBody::ok, so ReadChunk runs to its end and WalkUnits then
 * checks ok and exact consumption through Done.
 */
#include "Support/UnitWalker.h"

namespace {

// The chunk kinds every unit must hold, in this order. WalkUnits compares each header's kind byte
// with the next entry and fails at the first mismatch.
const int kOrder[] = {1, 9, 2, 5, 3, 4, 6, 10, 7};

class cBody {
public:
    // at and end bound the chunk body. Both lie inside the chunk, because WalkUnits checks the
    // length before it builds a cBody.
    cBody(const unsigned char* p, size_t n) : at(p), end(p + n) {}
    bool I32(int32_t& v)
    {
        // A body with fewer than four bytes left sets ok false and leaves v and the cursor
        // unchanged.
        if (end - at < 4)
            return ok = false;
        // Little-endian: bytes 01 00 00 00 give 1, and FF FF FF FF give -1 through the
        // unsigned-to-signed cast.
        v = int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
        at += 4;
        return true;
    }
    // A failed read returns 0, so counts and lengths read after a fault come out as zero and loops
    // end early; ok still records the fault.
    int32_t I() { int32_t v = 0; I32(v); return v; }
    uint8_t U8()
    {
        if (at >= end) {
            ok = false;
            return 0;
        }
        return *at++;
    }
    std::string Text(int32_t n)
    {
        // A negative length, or one beyond the remaining bytes, fails and returns an empty string
        // without moving the cursor.
        if (n < 0 || end - at < n) {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(at), size_t(n));
        at += n;
        return s;
    }
    std::vector<std::string> Table()
    {
        // The count comes first, then all the lengths, then the texts in the same order. No text
        // is read until every length is in.
        int32_t n = I();
        std::vector<int32_t> lengths;
        // Checking ok stops a huge count from growing the vector once the body has run out.
        for (int32_t i = 0; ok && i < n; ++i)
            lengths.push_back(I());
        std::vector<std::string> texts;
        for (int32_t l : lengths)
            texts.push_back(Text(l));
        return texts;
    }
    tWalkFnc Fnc()
    {
        // A function record holds the return type, the parameter count k, the name length n, the
        // entry, the frame size and a field that must be zero, then the name and k parameter ints.
        // The declarators of k and n are read in written order.
        tWalkFnc f;
        f.returnType = I();
        int32_t k = I(), n = I();
        f.entry = I();
        f.frameSize = I();
        // A nonzero value here marks the body bad, so Done fails even when every byte was read.
        if (I() != 0)
            ok = false;
        f.name = Text(n);
        for (int32_t i = 0; ok && i < k; ++i)
            f.params.push_back(I());
        return f;
    }
    std::vector<tWalkEntry> Entries(int32_t n)
    {
        std::vector<tWalkEntry> e;
        // Braced initialisation evaluates its three reads left to right, so a, b and c take the
        // stream order.
        for (int32_t i = 0; ok && i < n; ++i)
            e.push_back({I(), I(), I()});
        return e;
    }
    // A body is accepted only if no read failed and every byte was consumed. A trailing byte fails
    // just as a short body does.
    bool Done() const { return ok && at == end; }
    bool ok = true;

private:
    const unsigned char* at;
    const unsigned char* end;
};

// Decodes one chunk body into u by its kind. It returns false only when kind 1's bytes differ from
// 1 or the kind is not handled; read faults are left in b.ok for the caller.
bool ReadChunk(cBody& b, int kind, tWalkUnit& u)
{
    switch (kind) {
    case 1:
        return b.U8() == 1 && b.U8() == 1;
    case 9:
        u.includes = b.Table();
        return true;
    case 2: {
        u.expCount = b.I();
        u.expFunctions = b.I();
        u.expVariables = b.I();
        // Each export record holds five ints besides the name length. They are read only to skip
        // them, and only the name is kept.
        for (int32_t i = 0; b.ok && i < u.expCount; ++i) {
            b.I(), b.I(), b.I();
            int32_t n = b.I();
            b.I(), b.I();
            u.expNames.push_back(b.Text(n));
        }
        return true;
    }
    case 5:
        // Kind 5 has an empty body, so any byte in it makes Done fail.
        return true;
    case 3:
        // n is read once, before the first record.
        for (int32_t n = b.I(), i = 0; b.ok && i < n; ++i)
            u.functions.push_back(b.Fnc());
        return true;
    case 4:
        for (int32_t n = b.I(), i = 0; b.ok && i < n; ++i) {
            tWalkClass c;
            // Fixed part of a class record: name and parent lengths, size, a parent-kind byte and
            // three skipped bytes, the parent index, a native-parent byte and three skipped bytes,
            // then the counts v, f, s, t and bc, then flags.
            int32_t nameLength = b.I(), parentLength = b.I();
            c.size = b.I();
            c.parentKind = b.U8();
            b.U8(), b.U8(), b.U8();
            c.parentIndex = b.I();
            c.nativeParent = b.U8();
            b.U8(), b.U8(), b.U8();
            int32_t v = b.I(), f = b.I(), s = b.I(), t = b.I(), bc = b.I();
            c.flags = b.I();
            c.name = b.Text(nameLength);
            c.parent = b.Text(parentLength);
            // Functions come before variables in the body, although the variable count is read
            // first.
            for (int32_t k = 0; b.ok && k < f; ++k)
                c.functions.push_back(b.Fnc());
            for (int32_t k = 0; b.ok && k < v; ++k) {
                tWalkVar var;
                var.type = b.I();
                int32_t l = b.I();
                var.offset = b.I();
                // One int per variable is read and dropped.
                b.I();
                var.name = b.Text(l);
                c.vars.push_back(var);
            }
            for (int32_t k = 0; b.ok && k < s; ++k) {
                tWalkState st;
                st.type = b.I();
                int32_t l = b.I();
                st.slot = b.I();
                b.I();
                // Per-state counts of functions, own entries and base entries. st_ is named so
                // that it stays distinct from the state object st.
                int32_t sf = b.I(), st_ = b.I(), sb = b.I();
                st.name = b.Text(l);
                for (int32_t m = 0; b.ok && m < sf; ++m)
                    st.functions.push_back(b.Fnc());
                st.own = b.Entries(st_);
                st.base = b.Entries(sb);
                c.states.push_back(st);
            }
            // The class's own and base entry tables follow all of its states.
            c.own = b.Entries(t);
            c.base = b.Entries(bc);
            u.classes.push_back(c);
        }
        return true;
    case 6:
        u.strings = b.Table();
        return true;
    case 10:
        for (int32_t n = b.I(), i = 0; b.ok && i < n; ++i) {
            tWalkLink l;
            l.operand = b.I();
            l.unit = b.I();
            // b.I() is evaluated before Text runs, so the length precedes the text in the stream.
            l.name = b.Text(b.I());
            u.links.push_back(l);
        }
        return true;
    case 7:
        // The count is read as the argument, then that many triples follow.
        u.code = b.Entries(b.I());
        return true;
    }
    // Any kind that is not handled above rejects the chunk.
    return false;
}

}  // namespace

const tWalkChunk* tWalkUnit::Chunk(int kind) const
{
    // Linear search that returns the first chunk of that kind, or null. The pointer is valid only
    // while chunks is unchanged.
    for (const tWalkChunk& c : chunks)
        if (c.kind == kind)
            return &c;
    return nullptr;
}

const tWalkClass* tWalkUnit::Class(const std::string& name) const
{
    // Returns the first class whose name matches exactly, or null. It has the same lifetime rule
    // as Chunk.
    for (const tWalkClass& c : classes)
        if (c.name == name)
            return &c;
    return nullptr;
}

bool WalkUnits(const std::vector<unsigned char>& bytes, std::vector<tWalkUnit>& units, std::string& why)
{
    // Empty input returns true with no units. Otherwise units are read back to back until the
    // bytes end, and a stream that stops inside a unit fails at its next header.
    size_t at = 0;
    while (at < bytes.size()) {
        tWalkUnit unit;
        for (int kind : kOrder) {
            // Eight header bytes must remain before each chunk in kOrder.
            if (bytes.size() - at < 8) {
                why = "unit " + std::to_string(units.size()) + ": no header for kind " + std::to_string(kind);
                return false;
            }
            const unsigned char* h = &bytes[at];
            tWalkChunk c;
            c.letters.assign(reinterpret_cast<const char*>(h), 2);
            c.kind = h[2];
            c.version = h[3];
            // The length is little-endian and includes the 8-byte header.
            c.length = int32_t(uint32_t(h[4]) | uint32_t(h[5]) << 8 | uint32_t(h[6]) << 16 | uint32_t(h[7]) << 24);
            std::string where = "unit " + std::to_string(units.size()) + " chunk kind " + std::to_string(c.kind);
            if (c.kind != kind) {
                why = where + ": expected kind " + std::to_string(kind);
                return false;
            }
            // A length below 8 would leave a negative body, and one beyond the remaining bytes
            // would read past the buffer. For example, at offset 100 of 120 bytes, a length of 24
            // fails.
            if (c.version != 1 || c.length < 8 || size_t(c.length) > bytes.size() - at) {
                why = where + ": bad version or length " + std::to_string(c.length);
                return false;
            }
            // Keeps the raw chunk, header included, for byte-level checks.
            c.bytes.assign(h, h + c.length);
            cBody body(h + 8, size_t(c.length) - 8);
            // A unit is pushed only after all its chunks pass, so on failure units holds only
            // complete earlier units.
            if (!ReadChunk(body, kind, unit) || !body.Done()) {
                why = where + ": body does not fill its length " + std::to_string(c.length);
                return false;
            }
            unit.chunks.push_back(c);
            at += size_t(c.length);
        }
        units.push_back(unit);
    }
    return true;
}

std::string ChunkLetters(const tWalkUnit& unit)
{
    std::string s;
    for (const tWalkChunk& c : unit.chunks)
        s += (s.empty() ? "" : " ") + c.letters;
    return s;
}
