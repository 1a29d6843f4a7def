#pragma once
// The scene draw's hooks: console routines the scene renderer does not draw
// itself call back into the play session at their place in the frame's draw
// order (and those the order did not reach run after the scene), each at
// most once a frame, with the frame's report of where each ran.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tovik::play {

// The hooked routines by what they stand for.
inline constexpr std::uint32_t kHeatHazeCopyHook = 0x0037bd40;
inline constexpr std::uint32_t kWaterEffectsHook = 0x002b1cb0;
inline constexpr std::uint32_t kDecalsHook = 0x00278650;
inline constexpr std::uint32_t kEffectsHook = 0x003ec300;
inline constexpr std::uint32_t kCoronaPass0Hook = 0x0025f230;  // GOB glows of pass 1
inline constexpr std::uint32_t kCoronaPass1Hook = 0x0025f270;  // GOB glows of pass 0
inline constexpr std::uint32_t kCoronaPass2Hook = 0x0025f4c0;  // the environment's lights
inline constexpr std::uint32_t kVisionLayersHook = 0x0025f930;
// The hook that clears the depth buffer.
inline constexpr std::uint32_t kDepthClearHook = 0x0037a1e0;

// The hooked routines, in the order the ones left out of the scene draw run
// after it.
inline constexpr std::uint32_t kSceneDrawHookOrder[] = {
    kHeatHazeCopyHook, kWaterEffectsHook, kDecalsHook,       kEffectsHook,   kCoronaPass0Hook,
    kCoronaPass1Hook,  kCoronaPass2Hook,  kVisionLayersHook, kDepthClearHook};

class SceneDrawHooks {
public:
    using Hook = std::function<void()>;
    // Draws particle object `number` of the frame; none when the frame has
    // no particle objects.
    using ParticleObject = std::function<void(std::uint32_t number)>;

    void set_hook(std::uint32_t routine, Hook hook);
    // A new frame with `particle_objects` particle objects.
    void begin_frame(std::uint32_t particle_objects, ParticleObject draw_particle_object = {});

    // One call of the scene renderer (its draw-hook callback) or of the
    // after-scene pass: a value above 0xEFFFFFFF naming a particle object
    // draws it; any other routine runs its hook once a frame ("Scene draw
    // hook N run twice in a frame", "Scene draw hook N is not hosted", N in
    // decimal).
    void run_scene_draw_hook(std::uint32_t value);
    // Every hook the scene draw did not reach, in their fixed order.
    void run_after_scene();

    // "in the scene draw[ r...]; after it (not in this frame's sequence)
    // none|[ r...][; depth cleared (0037a1e0), then the actor walks 7140 /
    // 10e0]", routines in lower-case hexadecimal.
    std::string report_text() const;

    bool in_scene = false;  // the scene draw is running
    bool depth_cleared = false;

private:
    std::map<std::uint32_t, Hook> hooks_;
    std::vector<std::uint32_t> run_;
    std::vector<std::uint32_t> in_scene_list_;
    std::vector<std::uint32_t> after_list_;
    std::uint32_t particle_objects_ = 0;
    ParticleObject draw_particle_object_;
};

}  // namespace tovik::play
