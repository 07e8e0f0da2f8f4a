// Ship steering: turning toward the target point, thrust along the nose, paths, node chains,
// evasion and the obstacle ray.
#include "Core/Log.h"
#include "Core/Random.h"
#include "Ships/Ships.h"
#include "Ships/Turn.h"
#include "World/InfoNodes.h"
#include "World/Location.h"
#include "World/Phys.h"
#include "World/ZoneMan.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const float kDegToRad = 0.017453292f;

// Rodrigues' rotation of v about the unit axis k, given the cosine and sine of the angle: v·c +
// (k×v)·s + k(k·v)(1−c). TurnEntity passes c and s in so it computes them once for all three axes.
tVector3 Rotate(const tVector3& v, const tVector3& k, float c, float s)
{
    tVector3 kxv = Vec3Cross(k, v);
    float kv = Vec3Dot(k, v);
    return {v.x * c + kxv.x * s + k.x * kv * (1 - c), v.y * c + kxv.y * s + k.y * kv * (1 - c),
            v.z * c + kxv.z * s + k.z * kv * (1 - c)};
}

// A unit vector across u: built from the world axis in which u has its smallest component.
tVector3 Perpendicular(const tVector3& u)
{
    // The comparison uses signed components. Example: u = (0,0,1) picks the X axis; u×X = (0,1,0),
    // and (0,1,0)×u = (1,0,0), which is returned. A zero u gives the zero vector.
    tVector3 axis = u.x > u.y ? g_vecAxisY : g_vecAxisX;
    float least = u.x > u.y ? u.y : u.x;
    if (u.z < least)
        axis = g_vecAxisZ;
    return UnitOrZeroVec(Vec3Cross(Vec3Cross(u, axis), u));
}

}  // namespace

tVector3 UnitOrZeroVec(tVector3 v)
{
    if (Vec3LengthSq(v) > 0.0f)
        Vec3Normalize(v);
    return v;
}

void CurrentAxes(cBaseEntity* e, tVector3& right, tVector3& up, tVector3& forward)
{
    if (e->m_phys) {
        const tMatrix3& o = e->m_phys->Orient();
        right = {o.m[0][0], o.m[0][1], o.m[0][2]};
        up = {o.m[1][0], o.m[1][1], o.m[1][2]};
        forward = {o.m[2][0], o.m[2][1], o.m[2][2]};
    } else {
        right = e->m_axisX;
        up = e->m_axisY;
        forward = e->m_axisZ;
    }
}

// Every row of the body's orientation, or each axis field, is rotated with the same cosine and
// sine, so the axes turn together. A zero axis or angle returns first.
void TurnEntity(cBaseEntity* e, const tVector3& axis, float angle)
{
    if (Vec3LengthSq(axis) == 0.0f || angle == 0.0f)
        return;
    float c = std::cos(angle), s = std::sin(angle);
    if (e->m_phys) {
        tMatrix3& o = e->m_phys->Orient();
        for (auto& row : o.m) {
            tVector3 r = Rotate({row[0], row[1], row[2]}, axis, c, s);
            row[0] = r.x;
            row[1] = r.y;
            row[2] = r.z;
        }
    } else {
        e->m_axisX = Rotate(e->m_axisX, axis, c, s);
        e->m_axisY = Rotate(e->m_axisY, axis, c, s);
        e->m_axisZ = Rotate(e->m_axisZ, axis, c, s);
    }
}

void cObjShip::FlyShip(float dt)
{
    if (m_ctrlFlags & SHIPCTRL_FACE)
        FaceTarget(dt);
    if (m_ctrlFlags & SHIPCTRL_MOVE)
        MoveTo(dt);
    if (m_ctrlFlags & SHIPCTRL_PATH)
        FlyOnPath();
    if (!(m_ctrlFlags & SHIPCTRL_ATTACKING))
        return;
    // While evading, the attack checks are skipped until the path reports its end. The attack
    // target is then restored if it still exists and is not dying.
    if (m_ctrlFlags & SHIPCTRL_EVADING) {
        // The evasion path is over: back to the attack.
        if (m_brainFlags & BRAIN_PATH_ENDED) {
            m_ctrlFlags &= ~SHIPCTRL_EVADING;
            cBaseEntity* e = attackTarget.Get();
            if (e && !(e->m_flags & ENTF_DYING))
                SetTarget(e);
            m_brainFlags &= ~SHIPBRAIN_ALIGNED;
        }
        return;
    }
    // Out of energy or closer than 75 units, the ship sidesteps across its nose and 200 units
    // ahead. Example: at the origin with nose (0,0,1) and evadeDist 100, the point is (110,0,200).
    // The obstacle check below still runs in this call and may replace it.
    if ((m_brainFlags & SHIPBRAIN_NO_ENERGY) || targetDist < 75.0f) {
        tVector3 e = Perpendicular(m_axisZ);
        tVector3 p = Vec3Add(Vec3Add(m_pos, Vec3Scale(e, 1.1f * evadeDist)), Vec3Scale(m_axisZ, 200.0f));
        SetPathTarget(p.x, p.y, p.z);
        m_ctrlFlags |= SHIPCTRL_EVADING;
        g_log.Print(LOG_TALVER, "Evadeing from salve!\n");
    }
    // A miss delays the next ray by a second. A hit switches to evading, so the early return above
    // stops further checks until that path ends.
    if (g_gameTime > nextObstacleCheck) {
        tZoneQuery q{};
        q.entity = this;
        if (g_location && g_location->zones && g_location->zones->RayHit(m_pos, m_axisZ, q, 200.0f, ZONERAY_SKIP)) {
            tVector3 e = Perpendicular(Vec3Sub(q.point, m_pos));
            tVector3 p = Vec3Add(q.point, Vec3Scale(e, 1.1f * evadeDist));
            SetPathTarget(p.x, p.y, p.z);
            m_ctrlFlags |= SHIPCTRL_EVADING;
        } else {
            nextObstacleCheck = g_gameTime + 1.0f;
        }
    }
}

void cObjShip::FaceTarget(float dt)
{
    tVector3 v = (m_brainFlags & BRAIN_LEG_8) ? m_nextLeg : Vec3Sub(m_targetPoint, m_pos);
    // Aligned is set again only within about 11.5 degrees (cosine 0.98) or when fully aligned.
    m_brainFlags &= ~SHIPBRAIN_ALIGNED;
    v = UnitOrZeroVec(v);
    tVector3 right, up, dir;
    CurrentAxes(this, right, up, dir);
    float c = Vec3Dot(v, dir);
    if (c < 0.99999f) {
        if (c > 0.98f)
            m_brainFlags |= SHIPBRAIN_ALIGNED;
        // k = dir × v, so a positive turn takes the nose toward v. When v is almost straight
        // behind, that product vanishes and up + right is used instead.
        tVector3 k = c <= -0.99999f ? Vec3Add(up, right) : Vec3Cross(dir, v);
        k = UnitOrZeroVec(k);
        float a = std::acos(Clamp1(c));
        // Example: m_pitchSpeed 90 and dt 0.1 allow 9 degrees (about 0.157 rad) this call.
        // Autopilot allows 3 degrees.
        float limit = dt * m_pitchSpeed * kDegToRad;
        if (m_ctrlFlags & SHIPCTRL_AUTOPILOT)
            limit /= 3.0f;
        bool limited = a > limit;
        if (limited)
            a = limit;
        // The applied share of the allowed step grows by 1.3 per turning call, kept between 0.1
        // and 0.9. From the reset value 0.1 it goes 0.13, 0.169, … and reaches 0.9 on the ninth
        // call.
        m_turnTuning = std::min(0.9f, std::max(0.1f, 1.3f * m_turnTuning));
        TurnEntity(this, k, m_turnTuning * a);

        // Banking: a ship turning at its limit rolls so the turn becomes a pitch.
        if (limited && !(m_brainFlags & BRAIN_FLAGS_NOBANCK)) {
            // n comes from the axes before this call's turn. p is n without its right-axis part,
            // so it lies in the up–forward plane; rolling about p × n brings that plane toward n.
            tVector3 n = UnitOrZeroVec(Vec3Cross(dir, k));
            tVector3 p = UnitOrZeroVec(Vec3Sub(n, Vec3Scale(right, Vec3Dot(n, right))));
            float cb = std::max(-1.0f, Vec3Dot(n, p));
            if (Vec3LengthSq(p) > 0.0f && cb < 0.99999f) {
                tVector3 axis = cb <= -0.99999f ? dir : UnitOrZeroVec(Vec3Cross(p, n));
                // The roll step is capped at half the unlimited turn rate, since 0.008726646 is
                // half of kDegToRad.
                float roll = std::min(std::acos(std::min(1.0f, cb)), dt * m_pitchSpeed * 0.008726646f);
                TurnEntity(this, axis, roll);
            }
        }
        return;
    }
    // Fully aligned, the turn share resets so the next turn starts at its smallest.
    m_brainFlags |= SHIPBRAIN_ALIGNED;
    m_turnTuning = 0.1f;
    if (!(m_ctrlFlags & SHIPCTRL_ROLL_LEADER) || !leader)
        return;
    tVector3 lr, lu, ld;
    CurrentAxes(leader, lr, lu, ld);
    // Roll matching needs the two noses within about 8 degrees (cosine 0.99).
    if (Vec3Dot(dir, ld) < 0.99f)
        return;
    // b is the leader's up axis with its part along this ship's nose removed. r is the signed
    // angle from this ship's up to b.
    tVector3 b = UnitOrZeroVec(Vec3Sub(lu, Vec3Scale(dir, Vec3Dot(lu, dir))));
    float cu = Clamp1(Vec3Dot(up, b));
    float r = std::acos(cu);
    if (Vec3Dot(right, b) < 0.0f)
        r = -r;
    // Within about 8 degrees the roll stops here, and rollRate keeps its value.
    if (cu >= 0.99f)
        return;
    float acc = std::copysign((m_pitchSpeed / 3.0f) * kDegToRad, r);
    // If covering r at the current rate takes longer than 0.9 of the braking time, the rate grows;
    // otherwise it is braked. Example: r 0.5, rollRate 0.2, acc 0.5 give stopTime 0.36 and
    // reachTime 2.5, so it accelerates. A zero rate always accelerates.
    float stopTime = 0.9f * std::fabs(rollRate / acc);
    float reachTime = rollRate != 0.0f ? std::fabs(r / rollRate) : 9999999.0f;
    if (reachTime > stopTime) {
        rollRate += acc * dt;
    } else {
        float delta = -acc * dt;
        if (-delta > rollRate)
            delta = -rollRate;
        rollRate += delta;
    }
    float limit = m_phys ? static_cast<cPhysObj*>(m_phys)->maxTurnRate : 0.0f;
    if (m_phys)
        rollRate = std::max(-limit, std::min(limit, rollRate));
    float step = rollRate * dt;
    // The last step is cut to the remaining angle so the roll does not overshoot b.
    if (std::fabs(r) < std::fabs(step))
        step = r;
    // A positive angle about the nose takes the up axis toward the right one's negative side;
    // the step's sign follows the side the leader's up lies on.
    TurnEntity(this, dir, -step);
}

void cObjShip::MoveTo(float dt)
{
    (void)dt;
    if (!m_phys)
        return;
    // Matching the leader only pushes while slower than it. A leader without a body counts as
    // speed 0, so it is never pushed toward.
    if ((m_ctrlFlags & SHIPCTRL_MATCH_LEADER) && leader) {
        float leaderSpeed = leader->m_phys ? leader->m_phys->speed : 0.0f;
        if (m_phys->speed < leaderSpeed)
            m_phys->AddForce(Vec3Scale(m_axisZ, thrust));
        return;
    }
    m_toTarget = Vec3Sub(m_targetPoint, m_pos);
    tVector3 leg = UnitOrZeroVec(Vec3Sub(m_targetPoint, m_legStart));
    float dist = std::sqrt(Vec3LengthSq(m_toTarget));
    if (dist != 0.0f)
        m_toTarget = Vec3Scale(m_toTarget, 1.0f / dist);
    // targetDist feeds FlyShip's 75-unit test.
    targetDist = dist;
    if ((m_ctrlFlags & SHIPCTRL_TO_SLOT) && 10.0f * trgReach > dist) {
        m_brainFlags |= SHIPBRAIN_REACHED;
        return;
    }
    // The ship has also arrived once the target lies behind it along the leg. Example: leg (0,0,0)
    // to (0,0,100), ship at (0,0,105): the dot of (0,0,−1) with (0,0,1) is −1.
    if (Vec3Dot(m_toTarget, leg) < 0.0f || dist < trgReach) {
        m_brainFlags |= SHIPBRAIN_REACHED;
        return;
    }
    if ((m_brainFlags & BRAIN_NEXT_LEG) && dist < 50.0f && !(m_brainFlags & BRAIN_FLAGS_NOALLIGNAX))
        m_brainFlags |= BRAIN_LEG_8;
    float force = thrust, cap = maxSpeed;
    if (m_ctrlFlags & SHIPCTRL_HURRY) {
        force *= 3.0f;
        cap *= 3.0f;
    }
    // Above the cap while moving forward, the thrust reverses. Otherwise full thrust pushes along
    // the nose even before it is aligned.
    if (m_phys->speed > cap && Vec3Dot(m_phys->Vel(), m_axisZ) > 0.0f)
        m_phys->AddForce(Vec3Scale(m_axisZ, -force));
    else
        m_phys->AddForce(Vec3Scale(m_axisZ, force));
}

void cObjShip::SetPathTarget(float x, float y, float z)
{
    m_brainFlags &= ~BRAIN_PATH_ENDED;
    m_brainFlags |= SHIPBRAIN_REACHED;
    m_pathIndex = 0;
    m_ctrlFlags |= SHIPCTRL_PATH;
    m_path.clear();
    AddPathPoint(m_pos);
    AddPathPoint({x, y, z});
}

void cObjShip::AddPathPath(const tVector3& point) { AddPathPoint(point); }

// Five random steps, each axis offset by Random15() % 700 − 350, between −350 and 349 for a
// nonnegative result.
void cObjShip::GenerateRandomPath()
{
    m_pathIndex = 0;
    m_brainFlags &= ~BRAIN_PATH_ENDED;
    m_brainFlags |= SHIPBRAIN_REACHED;
    m_path.clear();
    tVector3 p = m_pos;
    AddPathPoint(p);
    for (int i = 0; i < 5; ++i) {
        p.x += float(Random15() % 700 - 350);
        p.y += float(Random15() % 700 - 350);
        p.z += float(Random15() % 700 - 350);
        AddPathPoint(p);
    }
}

void cObjShip::SetNodTarget(int index)
{
    cBaseEntity::SetNodTarget(index);
    if (!g_location)
        return;
    cInfoNode* node = g_location->NodeAt(index);
    if (!node)
        return;
    // The path runs from the current position to the node, then to each node reached through next
    // links; a negative next ends it.
    SetPathTarget(node->position.x, node->position.y, node->position.z);
    // A chain ends at a node already walked or at a next index outside the node table.
    std::vector<bool> seen(size_t(g_location->NodeCount()), false);
    seen[size_t(index)] = true;
    for (int next = node->next; next >= 0; next = node->next) {
        cInfoNode* n = g_location->NodeAt(next);
        if (!n) {
            g_log.Print(LOG_TALVER, "Node path: next node %d of node %d is not in the node list, path ends there\n",
                        next, index);
            return;
        }
        if (seen[size_t(next)]) {
            g_log.Print(LOG_TALVER, "Node path: node %d repeats, the loop is cut there\n", next);
            return;
        }
        seen[size_t(next)] = true;
        AddPathPath(n->position);
        node = n;
        index = next;
    }
}

void cObjShip::DoPathFrom(const char* name)
{
    if (!g_location || !name)
        return;
    int index = g_location->GetNodeID(name);
    // An unknown name gives a negative id and leaves steering untouched.
    if (index >= 0)
        SetNodTarget(index);
}
