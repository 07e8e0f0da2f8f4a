// Landing pads and gates of a capital ship, read from its skeleton's dummies, and the actions
// the ship's Use offers: cut-scenes, docking, warp and attaching.
#pragma once
#include <cstdint>
#include <vector>

class cMeshDummy;
class cObjCapitalShip;

// Extra data of a landing dummy: the kind, and for a pad the count and its gate names.
enum { LANDING_PAD = 1, LANDING_GATE = 2 };

class cLandingPad {
public:
    virtual ~cLandingPad() = default;
    // Links the pad with the gates its dummy names, and each gate back with the pad.
    virtual void ConnectGate();
    cObjCapitalShip* m_ship = nullptr;
    cMeshDummy* m_dummy = nullptr;
    std::vector<int32_t> m_gateIndices;
    int32_t m_padIndex = -1;
};

class cLandingGate {
public:
    virtual ~cLandingGate() = default;
    virtual void ConnectPad(int index)
    {
        if (index >= 0)
            m_padIndices.push_back(index);
    }
    cObjCapitalShip* m_ship = nullptr;
    cMeshDummy* m_dummy = nullptr;
    std::vector<int32_t> m_padIndices;
};

// The gate names of a pad's extra data, at most `count` and no further than an empty name or
// the data's end; a name without its terminator is not taken.
std::vector<const char*> PadGateNames(const uint8_t* data, int size);
