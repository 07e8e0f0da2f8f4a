// A scripted pilot's hand with a person's limits: it reads the flight HUD as drawn, acts on what
// the HUD showed some time before, looks a few times a second, reads the marks with some error and
// moves the mouse at most 20 units each 20 ms, whatever the frame's length. Levels build their
// pilots on it: what to pick and when is theirs, the hand steers to the selected target's lead
// marker and pulls the trigger.
#pragma once

#include "GameScriptFixture.h"

#include <cstdint>
#include <deque>
#include <random>
#include <vector>

// How quick and how exact a hand is.
struct tHandLimits {
    const char* name;
    float look;       // seconds between looks
    float delay;      // seconds between what the HUD showed and the act on it
    float readError;  // pixels a mark's place may be misread by, at most, on each axis
    float gain;       // share of the practised hand's mouse gain
};
// A practised pilot: ten looks a second, a fifth of a second late, reads the marks exactly.
inline constexpr tHandLimits kPilotsHand{"pilot", 0.1f, 0.2f, 0.0f, 1.0f};
// A newcomer: five looks a second, 0.3 s late, marks misread by up to 4 pixels, half the gain.
inline constexpr tHandLimits kNewcomersHand{"newcomer", 0.2f, 0.3f, 4.0f, 0.5f};

// A contact as the radar draws it: its place from the radar's centre in pixels (y down), its
// colour, and whether it is a capital ship's larger square.
struct tRadarDot {
    float x = 0.0f, y = 0.0f;
    uint32_t colour = 0;
    bool capital = false;
};

// What the pilot reads of the HUD in one frame, all of it as drawn inside the window: the selected
// target (its "TARGET" reading up), its lead marker's offset from the aiming mark and its frame's
// width and centre while the marker is on the screen, or else the tip of the selection's arrow; the
// colour it is marked in (the mission object's own frame and arrow are told apart by theirs); its
// hull and the pilot's own as the texts show them; the speed; the mission clock; the radar's
// contacts that lie inside the window.
struct tHUDReading {
    bool target = false, onScreen = false, arrow = false;
    float offX = 0.0f, offY = 0.0f, width = 0.0f;
    // The arrow's tip from the aiming mark, while it is drawn (also beside an on-screen frame).
    float arrowX = 0.0f, arrowY = 0.0f;
    // The frame's centre from the aiming mark (y down); meaningful while width > 0.
    float frameX = 0.0f, frameY = 0.0f;
    uint32_t colour = 0;  // the target's marks' colour, 0 when none is drawn
    int hull = -1;        // the target's hull in percent, -1 while no target is shown
    int ownHull = -1;     // the pilot's hull in percent
    int speed = -1;       // the speed the gauge's text shows
    float clock = -1.0f;  // seconds on the mission clock, -1 without one
    float radarRadius = 0.0f;
    std::vector<tRadarDot> radar;
    // The contacts of a colour (or any), the nearest the radar's centre first.
    std::vector<tRadarDot> Dots(uint32_t colour) const;
    // The contact the target's marks point to: of the target's colour, its direction from the
    // radar's centre the nearest that of the arrow from the aiming mark, or without the arrow the
    // one at the centre; -1 when none lies there (the target beyond the radar's reach).
    int TargetDot() const;
};

// The shipped window of 800 x 600 through the game's camera, 35 degrees from top to bottom, made
// the recording renderer's camera for as long as it lives, and a font that records the HUD's texts
// of the frame drawn made the HUDs' font (each new HUD takes the bold font).
struct tPersonsScreen {
    explicit tPersonsScreen(cFrameRender& r);
    ~tPersonsScreen();
    cFrameRender& render;
    cViewCamera view;
    cFakeFont font{10, 16};
    int savedX = XRes, savedY = YRes;
    cFont* savedBold = g_boldFont;
    cFont* savedHUD = g_HUDFont;
};

// Whether a point drawn lies inside the window, where a person sees it.
bool InWindow(float x, float y);

// What a HUD item looks like: the window of the HUD's atlas that its quad shows.
struct tPicture {
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
};
tPicture PictureOf(const cHUDItem& item);
// A picture as it was drawn in a frame: the centre of the quad that shows it, and its colour; not
// drawn when no quad did.
struct tDrawnMark {
    bool drawn = false;
    float x = 0.0f, y = 0.0f;
    uint32_t colour = 0;
};
tDrawnMark DrawnMark(const cFakeRender& render, const tPicture& picture);

// A selection's frame as a person sees it: the lines drawn at the camera's focal plane, of the
// mission object's magenta or else of any other colour, each cut to the window; the box round the
// parts that lie inside it, in window pixels (y down). A frame wholly off the window, or one round
// the whole window, is not seen.
struct tDrawnFrame {
    bool seen = false;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    uint32_t colour = 0;
    float Width() const { return x1 - x0; }
};
tDrawnFrame DrawnFrame(const std::vector<cFakeRender::tLine3D>& lines, const cCamera& view, bool mission);
// A selection's arrow as drawn, of the mission object's magenta or else of any other colour: a
// triangle with the arrow's picture at its first corner, 135 pixels from the screen's centre (a
// corner of another picture may lie there too); its tip in window pixels.
struct tDrawnArrow {
    bool drawn = false;
    float x = 0.0f, y = 0.0f;
    uint32_t colour = 0;
};
tDrawnArrow DrawnArrow(const std::vector<cFakeRender::tTriangle>& triangles, bool mission);

class cPersonsHand {
public:
    static constexpr float kMostMouse = 20.0f;  // mouse units each 20 ms
    static constexpr int kW = 0x11, kS = 0x1F, kH = 0x23, kT = 0x14, kY = 0x15, kTab = 0x0F;

    static constexpr uint32_t kEnemy = 0xFFFF0000u;    // hostile ships' marks and contacts
    static constexpr uint32_t kMission = 0xFFFF00FFu;  // the mission object's frame and arrow

    // The seed sets the first look within the first second and draws the misreadings.
    cPersonsHand(tPersonsScreen& screen, uint32_t seed, const tHandLimits& limits = kPilotsHand);
    // The HUD has the aiming mark at the screen's centre and a lead marker.
    bool Ready() const { return aim && knowsMarker; }
    // Once a frame, before a frame of dt seconds runs: records what the last frame's HUD showed.
    // True when the pilot looks in this frame: then Seen() is what it acts on, and the keys and the
    // mouse start empty for the pilot to set until its next look.
    bool Look(float dt);
    const tHUDReading& Seen() const { return acted; }
    // Holds a key (scan code, or INPUT_MOUSE_BUTTON0 + k) until the next look.
    void Press(int code) { down.push_back(code); }
    // Moves the mouse toward the lead marker, by its distance from the aiming mark and how fast it
    // closes (and, by push, how long it has lain off the mark), or along the arrow while it is off
    // the screen; the trigger while the two lie within onMark pixels and the target's frame is at
    // least the given width (in range); the afterburner (Tab) when far behind a target straight ahead.
    void SteerToLead(const tHUDReading& r, float inRange = 20.0f, float onMark = 20.0f, float push = 0.0f);
    // A turret's slower hand on the lead marker (or along the arrow), and holds the trigger while
    // the marker lies on the aiming mark.
    void TrainOnLead(const tHUDReading& r);
    // The keys and the mouse move held in this frame of dt seconds.
    void Hold(cScriptedInput& input, float dt);
    // Reads what the HUD shows now.
    tHUDReading Read() const;

private:
    cFrameRender& render;
    cFakeFont& font;
    const cViewCamera& view;
    tHandLimits limits;
    cHUDItem* aim = nullptr;
    // The lead marker's look, known from the HUD: the hand finds it among the quads drawn.
    tPicture marker;
    bool knowsMarker = false;
    // What the HUD showed, by game time, back to the oldest that a look may still act on.
    std::deque<std::pair<float, tHUDReading>> seen;
    tHUDReading acted;
    std::vector<int> down;
    std::mt19937 misreading;
    // The move toward the lead marker by its offset (gain) and by how fast it closes over a tenth
    // of a second (damping), at most kMostMouse long, or along the arrow while the marker is off the
    // screen; y points down.
    bool Toward(const tHUDReading& r, float gain, float damping, float& ex, float& ey, float push = 0.0f);
    float now = 0.0f, nextLook = 0.0f;
    bool before = false, steered = false;
    float lastX = 0.0f, lastY = 0.0f, sumX = 0.0f, sumY = 0.0f;
    // The mouse's move in units each 20 ms, and what of it the frames have not yet sent.
    float moveX = 0.0f, moveY = 0.0f, carryX = 0.0f, carryY = 0.0f;
};
