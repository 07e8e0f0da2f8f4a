/*
 * Loads FX prototypes from ZDFX files, keeps them by name in a manager and turns them into
 * particle systems, and holds the state every effect shares. A prototype file holds a head, a
 * name, a type byte, a data block whose keyframe count must fit its size, and a shader block.
 * cFXManager caches each prototype under the name it was asked for; CreateFX uploads its block
 * into a new particle system of its type. cBaseFX carries position, orientation, owner frame and a
 * blend driven by Update. cFXWriter wraps an output file whose failures stick.
 */
#include "Mesh/FX.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "Core/Exceptions.h"
#include "Core/File.h"
#include "Core/FileManager.h"
#include "Core/Log.h"
#include "Core/StrHash.h"
#include "Mesh/MeshIO.h"
#include "Mesh/Particles.h"
#include "Render/Shader.h"
#include "Render/ShaderManager.h"

cFXManager* g_fxManager = nullptr;

// --- the common base -----------------------------------------------------------------------

cBaseFX::cBaseFX()
{
    // Qualified, so only the base fields are set here, whatever a derived Reset adds.
    cBaseFX::Reset();
}

void cBaseFX::Reset()
{
    // Identity orientation, no owner frame, no shader (-1) and a full blend level of 1.
    orient = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    position = prevPosition = direction = g_vecZero;
    shader = -1;
    flags = 0;
    blendLevel = 1.0f;
    blendTime = 0.0f;
    owner = nullptr;
}

void cBaseFX::Move(const tVector3& p)
{
    prevPosition = position;
    position = p;
}

void cBaseFX::Update(float dt)
{
    // Blending in counts blendLevel up by dt until it reaches blendTime, then clamps it and
    // switches to FX_ON; the level is not reset first, so the blend continues from wherever it
    // was.
    if (flags & FX_BLEND_IN) {
        blendLevel += dt;
        if (blendLevel >= blendTime) {
            blendLevel = blendTime;
            flags = (flags & ~FX_BLEND_IN) | FX_ON;
        }
    } else if (flags & FX_BLEND_OUT) {
        // Blending out counts down to 0 and then clears the last blend flag, leaving the effect
        // off.
        blendLevel -= dt;
        if (blendLevel <= 0.0f) {
            blendLevel = 0.0f;
            flags &= ~FX_BLEND_OUT;
        }
    }
}

void cBaseFX::BlendIn(float time)
{
    // Ignored while already blending in or on, and for a zero time; a call during a blend out
    // turns it around from the current level.
    if ((flags & (FX_BLEND_IN | FX_ON)) || time == 0.0f)
        return;
    flags = (flags & ~(FX_ON | FX_BLEND_OUT)) | FX_BLEND_IN;
    blendTime = time;
}

void cBaseFX::BlendOut(float time)
{
    // Only an effect blending in or on can blend out; the countdown starts from the current level,
    // and Update does not use blendTime while blending out.
    if (!(flags & (FX_BLEND_IN | FX_ON)) || time == 0.0f)
        return;
    flags = (flags & ~(FX_BLEND_IN | FX_ON)) | FX_BLEND_OUT;
    blendTime = time;
}

tMatrix3 BuildDirMatrix(const tVector3& u)
{
    // Example: u (1, 0, 0) gives a -1, b 0, c 0, th -pi/2, so k 0, s -1, t 1 and the rows (0, 0,
    // 1), (0, 1, 0), (-1, 0, 0).
    float a = -u.x, b = u.y, c = u.z;
    // When u lies along z, a and b almost 0, the fixed matrix is returned whatever the sign of c.
    if (a * a + b * b < 0.00001f)
        return {{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
    // a and b stay as they are, not divided by their length: the stored orientations rely on it.
    float th = -acosf(c < -1.0f ? -1.0f : c > 1.0f ? 1.0f : c);
    float k = cosf(th), s = sinf(th), t = 1.0f - k;
    return {{{k + t * b * b, -t * a * b, s * a}, {t * a * b, k + t * a * a, -s * b}, {-s * a, s * b, k}}};
}

void cBaseFX::SetDir(const tVector3& d)
{
    direction = d;
    float len = sqrtf(Vec3LengthSq(d));
    // The orientation is built from the reversed unit direction; a zero direction stays zero and
    // so takes the fixed matrix.
    tVector3 u = len > 0.0f ? Vec3Scale(d, -1.0f / len) : Vec3Negate(d);
    orient = BuildDirMatrix(u);
}

tVector3 cBaseFX::ToWorld(const tVector3& p) const
{
    if (!owner)
        return p;
    const auto& m = owner->m;
    // p is a row vector times the owner's matrix: rows 0 to 2 weight x, y and z, and row 3 adds
    // the translation.
    return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
            p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

// Opens the named file through the file manager and reads it with load(cFile&); 0 without it.
template <class Load>
static int LoadNamedFX(const char* name, Load load)
{
    // A null name or no file manager fails without a log.
    if (!name || !g_fileManager)
        return 0;
    std::unique_ptr<cFile> file(g_fileManager->Open(name));
    if (!file)
        return 0;
    // The file is closed whether or not the load succeeded; the unique_ptr then deletes it.
    int ok = load(*file);
    file->Close();
    return ok ? 1 : 0;
}

int cBaseFX::Load(const char* name)
{
    TRACE_BEGIN("cBaseFX::Load");
    return LoadNamedFX(name, [this](cFile& f) { return Load(f); });
    TRACE_END;
    return 0;
}

int cBaseFX::DownLoad(const void* data, int size)
{
    TRACE_BEGIN("cBaseFX::DownLoad");
    // A block shorter than GetDownDim is refused before any read.
    if (!data || size < GetDownDim())
        return 0;
    cMemFile mem;
    // The memory file reads the caller's block and is detached before it could free it.
    mem.Open(static_cast<const char*>(data), size);
    int ok = Load(mem);
    // The extra part is read from the same memory file right after the main part, and only when
    // the main read succeeded.
    if (ok && HasExtra())
        ok = LoadExtra(mem);
    mem.Open(nullptr, -1);
    return ok;
    TRACE_END;
    return 0;
}

int64_t FXBytesLeft(cFile& file)
{
    // Signed 64-bit, so a length read from the file is compared with what is left without
    // overflow.
    return (int64_t)file.GetSize() - file.GetPos();
}

int ReadShaderBlock(cFile& file)
{
    int32_t n;
    // Returns -2 on a failed or bad read, 0 for an empty block and otherwise a shader id; a name
    // the shader manager does not know, or no shader manager, also gives 0.
    if (!MeshReadI32(&file, &n))
        return -2;
    if (n == 0)
        return 0;
    // The length counts the name's zero and may not exceed the bytes left.
    if (n < 0 || n > FXBytesLeft(file)) {
        g_log.Print(LOG_FX, "Bad shader name length: %d\n", n);
        return -2;
    }
    std::unique_ptr<char[]> name(new char[(size_t)n]);
    if (!MeshReadBytes(&file, name.get(), n))
        return -2;
    if (name[n - 1] != 0) {
        g_log.Print(LOG_FX, "Shader name without its end\n");
        return -2;
    }
    int id = g_shaderManager ? g_shaderManager->GetShaderID(name.get()) : -1;
    if (id < 0)
        id = 0;
    // The chosen shader's textures are loaded now, those of shader 0 too when the name was not
    // found.
    if (cShader* s = g_shaderManager ? g_shaderManager->GetShader(id) : nullptr)
        s->LoadTextures();
    return id;
}

int cBaseFX::LoadShader(cFile& file)
{
    int id = ReadShaderBlock(file);
    // Only -2 is a failure; ReadShaderBlock never gives -1.
    if (id < -1)
        return 0;
    shader = id;
    return 1;
}

int WriteShaderBlock(FILE* f, int shader)
{
    // A negative shader, or one whose name the manager does not give, is written as an empty block
    // of length 0.
    const char* name = shader >= 0 && g_shaderManager ? g_shaderManager->GetShaderName(shader) : nullptr;
    if (!name)
        return MeshWriteI32(f, 0, nullptr);
    // The length counts the terminating zero, as ReadShaderBlock expects.
    int32_t n = (int32_t)strlen(name) + 1;
    return MeshWriteI32(f, n, nullptr) && MeshWrite(f, name, n, nullptr);
}

int cBaseFX::SaveShader(FILE* f)
{
    return WriteShaderBlock(f, shader);
}

// --- writers -------------------------------------------------------------------------------

cFXWriter::cFXWriter(const char* path) : file(path ? OpenDirect(path, "wb") : nullptr), ok(file != nullptr)
{
    // A null path gives a writer whose ok is false, without a log.
    if (path && !file)
        g_log.Print(LOG_FX, "Unable to open fx output file (%s)!", path);
}

cFXWriter::~cFXWriter()
{
    Close();
}

int cFXWriter::Write(const void* data, int count)
{
    // ok sticks at 0 after the first failure, and later writes are skipped.
    ok = ok && file && MeshWrite(file, data, count, nullptr);
    return ok;
}

int cFXWriter::Close()
{
    if (file) {
        // A failed fclose turns ok to 0; the file is dropped either way, so a second Close only
        // returns ok.
        ok = (fclose(file) == 0) && ok;
        file = nullptr;
    }
    return ok;
}

// --- prototypes ----------------------------------------------------------------------------

cFXPrototype::~cFXPrototype()
{
    // The prototype owns its name and data arrays.
    delete[] name;
    delete[] data;
}

void cFXPrototype::SetName(const char* n)
{
    delete[] name;
    name = MeshStrDup(n);
}

// Magic and version of a "ZDFX" file; 0 for another file.
static int ReadFXHead(cFile& file)
{
    char magic[4];
    int32_t version;
    // Fails on a short read, a magic other than ZDFX, or a missing version.
    if (!MeshReadBytes(&file, magic, 4) || memcmp(magic, "ZDFX", 4) || !MeshReadI32(&file, &version))
        return 0;
    // Another version only logs a warning; the load goes on.
    if (version != FX_VERSION)
        g_log.Print(LOG_FX, "WARNING: FX version obsolete: %d current %d\n", version, FX_VERSION);
    return 1;
}

// The stored name: n counts its zero and is at most 160.
static int ReadFXName(cFile& file, char* buffer)
{
    int32_t n;
    if (!MeshReadI32(&file, &n))
        return 0;
    if (n < 1 || n > FX_NAME_MAX) {
        g_log.Print(LOG_FX, "Bad FX name length: %d\n", n);
        return 0;
    }
    if (!MeshReadBytes(&file, buffer, n))
        return 0;
    // The last byte is forced to zero even where the file stored another, so the buffer always
    // ends a string.
    buffer[n - 1] = 0;
    return 1;
}

// The data size m of a block with its keyframes: at least the block, within the file, and
// long enough for the keyframes the block counts.
static int CheckFXData(cFile& file, int32_t m)
{
    if (m < PS_BLOCK_SIZE || m > FXBytesLeft(file)) {
        g_log.Print(LOG_FX, "Bad FX data size: %d\n", m);
        return 0;
    }
    return 1;
}

static int KeysFit(const uint8_t* block, int64_t size)
{
    int32_t k;
    // The keyframe count sits at byte 76 of the block; memcpy reads it without any alignment need.
    memcpy(&k, block + 76, 4);
    // Computed in 64 bits, so a huge count cannot wrap past the size check.
    if (k < 0 || PS_BLOCK_SIZE + (int64_t)PS_KEY_SIZE * k > size) {
        g_log.Print(LOG_FX, "FX keyframes beyond the data: %d\n", k);
        return 0;
    }
    return 1;
}

int cFXPrototype::Load(cFile& file)
{
    TRACE_BEGIN("cFXPrototype::Load");
    char buffer[FX_NAME_MAX];
    int32_t m;
    if (!ReadFXHead(file) || !ReadFXName(file, buffer))
        return 0;
    SetName(buffer);
    if (!MeshReadBytes(&file, &type, 1) || !MeshReadI32(&file, &m) || !CheckFXData(file, m))
        return 0;
    // Earlier data is dropped; dataSize stays 0 until the block is read and its keyframes fit, so
    // a failed load leaves no size over unchecked bytes.
    delete[] data;
    data = new uint8_t[(size_t)m];
    dataSize = 0;
    if (!MeshReadBytes(&file, data, m) || !KeysFit(data, m))
        return 0;
    dataSize = m;
    // The shader block follows the data; an empty or unknown shader name gives id 0.
    int id = ReadShaderBlock(file);
    if (id < -1)
        return 0;
    shader = id;
    return 1;
    TRACE_END;
    return 0;
}

int cFXPrototype::Load(const char* n)
{
    return LoadNamedFX(n, [this](cFile& f) { return Load(f); });
}

// --- the manager ---------------------------------------------------------------------------

cFXManager::cFXManager() : names(new cStrHash(79)), prototypes(5, 5) {}

cFXManager::~cFXManager()
{
    ReleaseAll();
    delete names;
}

void cFXManager::ReleaseAll()
{
    // Prototypes are deleted and the name table emptied together, since the table's values are
    // indexes into the list.
    for (int i = 0; i < prototypes.Count(); ++i)
        delete prototypes.Get(i);
    prototypes.Clear();
    names->Empty();
}

int cFXManager::LoadFX(const char* name)
{
    if (name) {
        // A name loaded before returns its cached index without touching the file.
        int index = names->FindExact(name);
        if (index >= 0)
            return index;
    }
    // A null name skips the cache; its load then fails and gives -1.
    return LoadFXLow(name);
}

int cFXManager::LoadFXLow(const char* name)
{
    TRACE_BEGIN("cFXManager::LoadFXLow");
    cFXPrototype* p = new cFXPrototype;
    if (!p->Load(name)) {
        delete p;
        g_log.Print(LOG_FX, "Unable to load FX: %s\n", name ? name : "");
        return -1;
    }
    int index = prototypes.Append(p);
    // Keyed by the name it was asked for: the stored name may be spelled otherwise, and a key
    // that never matches would load the file again on every request.
    if (name)
        names->Add(name, index);
    return index;
    TRACE_END;
    return -1;
}

cBaseFX* cFXManager::CreateFX(const char* name)
{
    TRACE_BEGIN("cFXManager::CreateFX");
    int index = LoadFX(name);
    if (index < 0) {
        g_log.Print(LOG_FX, "FX prototype not found: %s\n", name ? name : "");
        return nullptr;
    }
    cFXPrototype* p = prototypes.Get(index);
    // The prototype's type byte chooses the particle system; null is returned when none is made.
    cParticleSystem* s = NewParticleSystem(p->type);
    if (!s)
        return nullptr;
    // A system that refuses the block is deleted and null returned.
    if (!s->UpLoad(p->data, p->dataSize)) {
        delete s;
        return nullptr;
    }
    // Each new system takes the prototype's shader id.
    s->shader = p->shader;
    return s;
    TRACE_END;
    return nullptr;
}

void InitFXManager()
{
    // A second call keeps the existing manager.
    if (g_fxManager)
        return;
    g_log.Print(LOG_SYSTEM, "Initializing FX Manager\n");
    g_fxManager = new cFXManager;
}

void CloseFXManager()
{
    // Deletes the manager with all its prototypes; a later InitFXManager makes a fresh one.
    g_log.Print(LOG_SYSTEM, "Destroing FX Manager\n");
    delete g_fxManager;
    g_fxManager = nullptr;
}
