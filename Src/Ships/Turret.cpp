// The turret's property block: what the entity dummy that spawns it hands over.
#include "Core/File.h"
#include "Core/Log.h"
#include "Mesh/MeshManager.h"
#include "Mesh/Model.h"
#include "Ships/Ships.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kDegToRad = 0.017453292f;
// A name's count includes its terminating zero; names are at most 159 bytes.
constexpr uint32_t kMaxName = 160;

// One counted name of the block: 1 with the name (empty for a count of 0 or 1), 0 on a
// short read or a count past the longest name.
int ReadName(cFile* file, char (&name)[kMaxName + 1])
{
    uint32_t n = 0;
    name[0] = 0;
    if (file->Read(&n, 4) != 4)
        return 0;
    if (n < 2)
        return 1;
    if (n > kMaxName) {
        g_log.Print(LOG_TALVER, "cObjTurret: model name of %u bytes in the property block\n", n);
        return 0;
    }
    if (file->Read(name, int(n)) != int(n))
        return 0;
    name[n] = 0;
    return 1;
}

cModel* LoadModel(const char* name)
{
    cModel* model = g_meshManager ? g_meshManager->GetMesh(name) : nullptr;
    if (!model)
        g_log.Print(LOG_TALVER, "Unable to load mesh: %s\n", name ? name : "");
    return model;
}

}  // namespace

cObjTurret::~cObjTurret()
{
    delete m_baseModel;
    delete m_supportModel;
}

void cObjTurret::SetBaseModel(const char* name)
{
    delete m_baseModel;
    m_baseModel = LoadModel(name);
}

void cObjTurret::SetSupportModel(const char* name)
{
    delete m_supportModel;
    m_supportModel = LoadModel(name);
}

int cObjTurret::Load(void* from)
{
    auto* file = static_cast<cFile*>(from);
    if (!file)
        return 0;
    char name[kMaxName + 1];
    void (cObjTurret::*setters[3])(const char*) = {&cObjTurret::SetModel, &cObjTurret::SetBaseModel,
                                                    &cObjTurret::SetSupportModel};
    for (auto set : setters) {
        if (!ReadName(file, name))
            return 0;
        if (name[0])
            (this->*set)(name);
    }
    uint8_t params[32];
    if (file->Read(params, 32) != 32)
        return 0;
    std::memcpy(m_yawLimits, params, 8);
    std::memcpy(m_pitchLimits, params + 8, 8);
    std::memcpy(&m_turnRate, params + 16, 4);
    std::memcpy(&m_gunBulletType, params + 20, 4);
    std::memcpy(&m_gunReload, params + 24, 4);
    std::memcpy(&m_rangeSq, params + 28, 4);
    return 1;
}

int cObjTurret::Download(void* block, int size)
{
    // Read in place: the memory file lets go of the dummy's block before it would free it.
    cMemFile file;
    if (block && size > 0 && file.Open(static_cast<const char*>(block), size)) {
        Load(&file);
        file.Open(nullptr, 0);
    }
    m_restUp = m_axisY;
    m_restForward = m_aimForward = m_axisZ;
    m_restRight = m_aimRight = m_axisX;
    for (float* limit : {&m_yawLimits[0], &m_yawLimits[1], &m_pitchLimits[0], &m_pitchLimits[1]})
        *limit = std::cos(*limit * kDegToRad);
    m_turnRate *= kDegToRad;
    m_rangeSq *= m_rangeSq;
    m_targetDistSq = m_rangeSq;
    return 1;
}

void cObjTurret::UpdateWorldMatrix()
{
    const tMatrix4 local = {{{m_axisX.x, m_axisX.y, m_axisX.z, 0},
                             {m_axisY.x, m_axisY.y, m_axisY.z, 0},
                             {m_axisZ.x, m_axisZ.y, m_axisZ.z, 0},
                             {m_pos.x, m_pos.y, m_pos.z, 1}}};
    if (m_parentMatrix)
        Mat4Mul(local, *m_parentMatrix, m_world);
    else
        m_world = local;
}
