// The sound dummies of meshes play through the sound manager: looping 3D sounds that start
// near the listener and stop away from it.
#include "Sound/DummySounds.h"

#include "Mesh/DummyHooks.h"
#include "Sound/Sound.h"
#include "Sound/SoundManager.h"

void InstallDummySoundHooks()
{
    tDummySoundHooks& h = g_dummySoundHooks;
    // Returns 0 without a sound manager. With one it returns 1 and writes the listener's position,
    // or the zero vector when there is no listener.
    h.listener = [](tVector3* p) {
        if (!g_soundManager)
            return 0;
        const cSoundListener* l = g_soundManager->GetListener();
        if (p)
            *p = l ? tVector3{l->position[0], l->position[1], l->position[2]} : g_vecZero;
        return 1;
    };
    h.create = [](const char* name, float minDistance, float maxDistance) {
        if (!g_soundManager)
            return -1;
        // Class 2 and not streamed. Each dummy sound is made looping, and a name already loaded
        // returns the same index, so the looping setting lands on that one shared sound.
        int index = g_soundManager->Create3DSound(name, 2, minDistance, maxDistance, 0);
        if (cSound* s = g_soundManager->GetSound(index))
            s->loopFlag = cSound::LOOP_LOOPING;
        return index;
    };
    h.release = [](int sound) {
        if (g_soundManager)
            g_soundManager->DeleteSound(sound);
    };
    h.play = [](int sound) { return g_soundManager ? g_soundManager->PlaySound(sound) : -1; };
    // 1 while the playing index still names a playing sound, else 0.
    h.playing = [](int playing) {
        cSound* s = g_soundManager ? g_soundManager->GetPlaying(playing) : nullptr;
        return s && s->IsPlaying() ? 1 : 0;
    };
    h.place = [](int playing, const tVector3& p) {
        if (cSound* s = g_soundManager ? g_soundManager->GetPlaying(playing) : nullptr) {
            const float v[3] = {p.x, p.y, p.z};
            s->SetPosition(v);
        }
    };
    h.stop = [](int playing) {
        if (g_soundManager)
            g_soundManager->StopSound(playing);
    };
}
