// The HUD, fades, sounds and temporary effects as the world reaches them: every call is
// written to one journal, one line each, so a test compares a timeline.
#pragma once
#include "World/EventHooks.h"

#include <cstdio>
#include <string>
#include <vector>

// While alive, cFakeEvents replaces every world event hook with a lambda that writes to its
// journal or state. s_current is a single static, so only one instance can be live at a time, and
// copying is deleted.
class cFakeEvents {
public:
    cFakeEvents()
    {
        s_current = this;
        // The old hooks are kept for the destructor. Resetting to {} first leaves empty any hook
        // that is not set below.
        saved = g_eventHooks;
        g_eventHooks = {};
        // The lambdas capture nothing, so they reach the instance through s_current.
        g_eventHooks.hudMessage = [](const char* t) { Note("msg " + std::string(t)); };
        g_eventHooks.hudBigMessage = [](const char* t) { Note("big " + std::string(t)); };
        g_eventHooks.hudHidden = [] { return s_current->hudHidden; };
        g_eventHooks.setHUDHidden = [](int h) {
            s_current->hudHidden = h;
            Note("hud " + std::to_string(h));
        };
        g_eventHooks.splashText = [](float x, float y, const char* t, float, int, int) {
            s_current->splashes.push_back({x, y, t});
            Note("splash " + std::string(t));
            // The returned value is the splash's 0-based index in splashes, so "link" and "end
            // splash" lines name splashes by the same numbers.
            return int(s_current->splashes.size()) - 1;
        };
        g_eventHooks.linkSplash = [](int a, int b) { Note("link " + std::to_string(a) + "<-" + std::to_string(b)); };
        g_eventHooks.endSplash = [](int i) { Note("end splash " + std::to_string(i)); };
        g_eventHooks.hudFontHeight = [] { return 20.0f; };
        // fading is set here and never cleared by fadeIn; fadeRunning reports it until a test
        // resets it.
        g_eventHooks.fadeOut = [](float, int, unsigned c, float) {
            s_current->fading = 1;
            char b[32];
            // The colour is written as eight hex digits, so the whole value shows up in a timeline
            // comparison.
            std::snprintf(b, sizeof b, "fade out %08X", c);
            Note(b);
        };
        g_eventHooks.fadeIn = [](float, int, unsigned c, float) {
            char b[32];
            std::snprintf(b, sizeof b, "fade in %08X", c);
            Note(b);
        };
        g_eventHooks.fadeRunning = [] { return s_current->fading; };
        g_eventHooks.letterbox = [](int on) { Note("letterbox " + std::to_string(on)); };
        g_eventHooks.createSound = [](const char* name, int, int) {
            s_current->sounds.push_back(name);
            // As with splashes, the sound's index is returned, and playSoundAt uses it to write
            // the sound's name.
            return int(s_current->sounds.size()) - 1;
        };
        g_eventHooks.playSoundAt = [](int i, const tVector3&) { Note("play " + s_current->sounds[size_t(i)]); };
        // liveFX is only ever set by the test; the hook just reports it.
        g_eventHooks.tmpFXCount = [] { return s_current->liveFX; };
        g_eventHooks.impactFX = [](const char* name, const tVector3& p, const tVector3& f, const tVector3& r,
                                   const tVector3& u) {
            s_current->fx.push_back({p, f, r, u});
            // A null name is written as "(none)" so that the line is still readable.
            Note("fx " + std::string(name ? name : "(none)"));
        };
    }
    ~cFakeEvents()
    {
        g_eventHooks = saved;
        s_current = nullptr;
    }
    cFakeEvents(const cFakeEvents&) = delete;
    cFakeEvents& operator=(const cFakeEvents&) = delete;

    // Note writes through s_current, so it can only be called while an instance is alive.
    static void Note(const std::string& line) { s_current->journal += line + "\n"; }
    // The journal so far, emptied.
    std::string Take()
    {
        std::string j;
        j.swap(journal);
        return j;
    }

    struct tSplash {
        float x, y;
        std::string text;
    };
    struct tFX {
        tVector3 position, forward, right, up;
    };
    std::string journal;
    int hudHidden = 0;
    int fading = 0;
    int liveFX = 0;
    std::vector<std::string> sounds;
    std::vector<tSplash> splashes;
    std::vector<tFX> fx;

private:
    tWorldEventHooks saved;
    static inline cFakeEvents* s_current = nullptr;
};
