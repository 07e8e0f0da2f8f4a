/*
 * Implements the root native class: default no-op hooks, an owned malloc'd name, latent waits (a
 * timed pause or a wait on a target), and the export of the root function table. A target is kept
 * as an object ID plus a serial and looked up through g_classManager on each use, so an object
 * that was removed or replaced reads as no target. ScrExport must run before CallBaseFunction can
 * find any handler. It places each base function at the position equal to its BASEFNC ID and
 * raises g_lastBaseFunctionID to match. Freeze, UnFreeze and LatentKill act on the object's record
 * in the table and do nothing while the object has no live ID.
 */
#include "Script/Runtime/BaseClass.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/Export.h"
#include "Script/Runtime/NativeThunk.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

// Stays -1 until ScrExport adds its first row. The class manager refuses base functions whose ID
// is above it.
int32_t g_lastBaseFunctionID = -1;

// Never entered in the replicator list: class ID -1 stands for cBaseClass.
cClassReplicator cBaseClass::s_replicator = {"cBaseClass", sizeof(cBaseClass), -1, nullptr, nullptr, nullptr};

namespace {

// Serials start at 1, because 0 is the serial that SetTarget(nullptr) stores for "no target".
uint32_t s_nextSerial = 1;

// Uses malloc so that it matches the std::free in SetName and in the destructor. A null source or
// a failed allocation gives a null name.
char* CopyName(const char* s)
{
    if (!s)
        return nullptr;
    size_t n = std::strlen(s) + 1;
    char* c = static_cast<char*>(std::malloc(n));
    if (c)
        std::memcpy(c, s, n);
    return c;
}

// The live record of an object ID, or null.
cObjRecord* LiveRecord(int id)
{
    // Null when there is no manager, or when the ID is negative, past the end of the table, or
    // freed.
    return g_classManager ? g_classManager->GetObject(id) : nullptr;
}

}  // namespace

cObjClass::cObjClass()
{
    TRACE_BEGIN("cObjClass::cObjClass");
    TRACE_END;
}

cObjClass::~cObjClass()
{
    TracePush("cObjClass::~cObjClass");
    TracePop();
}

cBaseClass::cBaseClass()
    : m_lifeTime(0),
      m_latentDuration(0),
      m_latentStart(0),
      m_objectID(-1),
      m_classID(-1),
      m_latentActive(0),
      m_latentKind(0),
      m_name(nullptr),
      m_targetID(-1),
      m_targetSerial(0),
      m_serial(s_nextSerial++)
{
    // After the counter wraps past the largest uint32_t, numbering starts again at 1.
    if (s_nextSerial == 0)  // 0 never names an object
        s_nextSerial = 1;
}

cBaseClass::~cBaseClass()
{
    std::free(m_name);
    m_name = nullptr;
}

cBaseClass* cBaseClass::Create()
{
    return new (std::nothrow) cBaseClass;
}

cClassReplicator* cBaseClass::GetReplicator()
{
    return &s_replicator;
}

void cBaseClass::DestroyClass()
{
    delete this;
}

const char* cBaseClass::GetClassName()
{
    return GetReplicator()->name;
}

int cBaseClass::IsClassOf(const char* name)
{
    if (!name)
        return 0;
    // Walks the replicator chain through its parent links and compares names exactly, case
    // included, so a class also counts as any ancestor whose name is on the chain.
    for (const cClassReplicator* r = GetReplicator(); r; r = r->parent)
        if (r->name && std::strcmp(r->name, name) == 0)
            return 1;
    return 0;
}

void cBaseClass::Update(float) {}
void cBaseClass::Draw() {}
void cBaseClass::Begin() {}
void cBaseClass::End() {}
void cBaseClass::Precache() {}
void cBaseClass::Spawn() {}
void cBaseClass::Init() {}
void cBaseClass::Use(int, int) {}
void cBaseClass::DrawAIDebug() {}
void cBaseClass::UpdateInactive(float) {}
void cBaseClass::DoSignal(cBaseClass*) {}
int cBaseClass::PostSignal(tSignalMsg*)
{
    return 0;
}
void cBaseClass::SetAsSignaling(int) {}
int cBaseClass::IsSignaling()
{
    return 0;
}

void cBaseClass::SetName(const char* name)
{
    // Copy first: the text may be our own name.
    char* copy = CopyName(name);
    std::free(m_name);
    m_name = copy;
}

void cBaseClass::Pause(float seconds)
{
    // The wait is measured in m_lifeTime, which only AddLifeTime advances. Pause(2) at lifetime 5
    // ends once lifetime reaches 7.
    m_latentDuration = seconds;
    m_latentStart = m_lifeTime;
    m_latentKind = LATENT_PAUSE;
    m_latentActive = 1;
}

void cBaseClass::WaitForTarget(int objectID)
{
    // An ID without a live record leaves the current target unchanged; the wait is armed in either
    // case.
    if (cObjRecord* r = LiveRecord(objectID))
        SetTarget(r->ResolveNative());
    m_latentKind = LATENT_TARGET;
    m_latentActive = 1;
}

void cBaseClass::Freeze()
{
    // Only the frozen bit: the managed, hidden and inactive bits still hold afterwards.
    if (cObjRecord* r = LiveRecord(m_objectID))
        r->flags |= OBJF_FROZEN;
}

void cBaseClass::UnFreeze()
{
    if (cObjRecord* r = LiveRecord(m_objectID))
        r->flags &= ~OBJF_FROZEN;
}

void cBaseClass::AddLifeTime(float frameTime)
{
    m_lifeTime += frameTime;
}

void cBaseClass::SetTarget(cBaseClass* object)
{
    if (!object) {
        m_targetID = -1;
        m_targetSerial = 0;
        return;
    }
    // Storing the serial lets GetTarget tell this object apart from a later object that receives
    // the same ID.
    m_targetID = object->m_objectID;
    m_targetSerial = object->m_serial;
}

cBaseClass* cBaseClass::GetTarget() const
{
    cObjRecord* r = LiveRecord(m_targetID);
    if (!r)
        return nullptr;
    cBaseClass* object = r->ResolveNative();
    // A different serial means the ID now belongs to another object, and that object is not
    // returned.
    return object && object->m_serial == m_targetSerial ? object : nullptr;
}

tVector3 cBaseClass::GetPos()
{
    return tVector3{0, 0, 0};
}

void cBaseClass::LatentKill()
{
    if (!m_latentActive)
        return;
    m_latentActive = 0;
    // Resets the record's execution state to its start: the data stack goes back to the object's
    // own words, the call stack is emptied, and no instruction pointer remains.
    if (cObjRecord* r = LiveRecord(m_objectID))
        r->SwitchToBack();
}

int cBaseClass::LatentCare()
{
    int over = 0;
    switch (m_latentKind) {
    case LATENT_PAUSE:
        // NaN compares false: such a wait never ends by itself.
        over = m_lifeTime - m_latentStart >= m_latentDuration && m_latentDuration >= 0;
        break;
    case LATENT_TARGET: {
        cBaseClass* target = GetTarget();
        // The wait ends when the target is gone or is no longer in a latent wait itself.
        over = !target || !target->m_latentActive;
        break;
    }
    // Any other kind never finishes here.
    default:
        break;
    }
    // Only a finished wait clears m_latentActive, and that is exactly when LatentCare returns 1.
    if (over)
        m_latentActive = 0;
    return over;
}

cExportInf* cBaseClass::ScrExport()
{
    TRACE_BEGIN("cBaseClass::ScrExport");
    cExportInf* inf = cExportInf::GetExportInf();
    if (!inf)
        return nullptr;
    inf->SetParentName("none");
    // The byte offset of m_lifeTime inside the object, which is what the exported variable
    // records.
    int32_t lifeTimeAt = static_cast<int32_t>(reinterpret_cast<char*>(&m_lifeTime) - reinterpret_cast<char*>(this));
    inf->AddVariable("m_lifeTime", TYPE_FLOAT, lifeTimeAt);

    struct tRow {
        const char* name;
        int latent;
        void* handler;
        int32_t param1, param2;
    };
    // Row order is ID order: a row's index becomes its base-function ID. For example, Use is row 9
    // and takes two int parameters.
    const tRow rows[BASEFNC_COUNT] = {
        {"Update", 1, MemberHandler<&cBaseClass::Update>(), TYPE_FLOAT, -1},
        {"Draw", 0, MemberHandler<&cBaseClass::Draw>(), -1, -1},
        {"Begin", 0, MemberHandler<&cBaseClass::Begin>(), -1, -1},
        {"End", 0, MemberHandler<&cBaseClass::End>(), -1, -1},
        {"Pause", 1, MemberHandler<&cBaseClass::Pause>(), TYPE_FLOAT, -1},
        {"Init", 0, MemberHandler<&cBaseClass::Init>(), -1, -1},
        {"Spawn", 0, MemberHandler<&cBaseClass::Spawn>(), -1, -1},
        {"Precache", 0, MemberHandler<&cBaseClass::Precache>(), -1, -1},
        {"WaitForTarget", 1, MemberHandler<&cBaseClass::WaitForTarget>(), TYPE_INT, -1},
        {"Use", 0, MemberHandler<&cBaseClass::Use>(), TYPE_INT, TYPE_INT},
        {"SetName", 0, MemberHandler<&cBaseClass::SetName>(), TYPE_STRING, -1},
    };
    for (int id = 0; id < BASEFNC_COUNT; ++id) {
        const tRow& row = rows[id];
        // The parameter list ends at the first -1.
        cExportKey* key = cExportKey::ExportFnc(row.name, row.latent, TYPE_VOID, -1, row.param1, row.param2, -1);
        // A key that cannot be made is skipped, so that row's ID gets no handler from this loop.
        if (!key)
            continue;
        key->baseFunction = id;
        key->address = row.handler;
        int position = inf->AddFunction(key);
        // CallBaseFunction indexes the root table by ID, so any position other than the row index
        // is reported.
        if (position != id)
            g_log.Print(LOG_SCRIPTER, "WRONG BASECLASS ID\n");
        if (g_lastBaseFunctionID < id)
            g_lastBaseFunctionID = id;
    }
    return inf;
    TRACE_END;
}

int CallBaseFunction(cBaseClass* object, int id, const tWord* args)
{
    // id must lie within the root table's functions, from 0 to last.
    if (!object || !g_baseExportInf || id < 0 || id > g_baseExportInf->functions->last)
        return 0;
    cExportKey* key = g_baseExportInf->functions->items[id];
    if (!key || !key->address)
        return 0;
    // Returns 1 as soon as the handler has been called; the call itself reports nothing back.
    CallMemberHandler(key->address, object, args);
    return 1;
}
