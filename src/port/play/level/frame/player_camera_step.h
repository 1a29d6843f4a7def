#pragma once
// The player camera step of a level pass: after each world step the camera
// input is filled from what the player's frame record asks for, the camera
// rig follows the player, changes of the camera's lock and mode and of the
// angle between the camera's and the rig's forward axes are reported, and the
// camera of the step is settled (a playing NI event camera's, or the player
// camera's), which the frame draw then draws from.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera_world_hosts.h"
#include "level_object_hooks.h"
#include "player_camera.h"
#include "solo_actor_frame.h"
#include "tremors.h"

namespace tovik {
class ActorWorld;
class NiEventWorld;
}  // namespace tovik

namespace tovik::play {

struct FrameLoop;

// What the camera input keeps between steps: whether the player's frame has
// ever asked for a field of view, and the last look offset it gave.
struct PlayerCameraInputMemory {
    bool fov_seen = false;
    Float4 look_offset{};
};

// The camera input of a step from its defaults and the player's frame
// record: the mode word from the crouch-camera and camera words, the look
// offset latched, the turn rates, the field of view (65 degrees until one is
// asked for, then the rig's current one on steps without a request), the
// lock target with its point, and the head view's rotation.
PlayerCameraInput player_camera_input(const SoloActorFrame& frame, const PlayerCamera& camera,
                                      PlayerCameraInputMemory& memory);

// "lock " + the locked object (or "none") + ", +cf4 " + the mode word.
std::string player_camera_status(const PlayerCamera& camera);

// The angle in degrees between the forward axes (second rows) of two camera
// matrices; 0 when either axis has length 0.
double camera_forward_angle(const CameraRows4& a, const CameraRows4& b);

class PlayerCameraStep {
public:
    PlayerCameraStep(ActorWorld& world, std::uint64_t player, std::ostream& out);
    PlayerCameraStep(const PlayerCameraStep&) = delete;
    PlayerCameraStep& operator=(const PlayerCameraStep&) = delete;

    // The step's camera after the world step that ended as frame `frame`,
    // with the step's `dt` and the player's frame record.
    void step(const SoloActorFrame& frame, float dt, std::uint32_t frame_number);

    // The camera the step settled: an NI event camera's when one plays,
    // else the player camera's matrix and field of view.
    CameraFrame camera_frame() const;
    // The camera stage of a step pass whose world stepped, before its
    // trace record, zone presence and HUD (which reads the camera's rows);
    // the settled camera's field of view becomes the current one.
    void after_step(FrameLoop& loop);

    PlayerCamera& camera() { return camera_; }
    const PlayerCamera& camera() const { return camera_; }
    // Sources of the settled camera besides the player camera.
    const NiEventWorld* ni_world = nullptr;
    const std::vector<PopulationCamera>* level_cameras = nullptr;
    // The current camera handle of the local player's camera state (0: the
    // player camera); none without one.
    std::function<std::uint64_t()> camera_handle;
    const PlayerCameraLookAtHost* look_at_host = nullptr;
    // The level's live tremors, sampled at the camera before each step's rig
    // update; their camera amount drives the rig's tremor shake.
    std::vector<Tremor> tremors;
    TremorSettings tremor_settings;
    // The game's random integers, which a positive tremor total draws one
    // of: the actor world's.
    GameRandomSource game_random;
    TremorSample last_tremor;

private:
    ActorWorld& world_;
    std::uint64_t player_;
    std::ostream& out_;
    PlayerCamera camera_;
    PlayerCameraInputMemory memory_;
    CameraWorldHosts hosts_;
    CameraCollisionHost collision_;
    CameraZoomHost zoom_;
    CameraRandom random_;
    std::string last_status_;
    bool head_view_refused_ = false;
    long long last_rotation_ = 0;  // half degrees
    std::uint64_t last_handle_ = 0;
};

class LevelObjects;
struct LevelLoad;

// The rig's tremor curve as the tremors' camera shake record: the amplitude
// is its target, the two phases its start and end tangents, the period its
// duration (and the time remaining) with its inverse.
void set_rig_tremor_shake(ScalarCameraCurve& tremor, float amplitude, float period);

// The local player's current camera handle: its active world object (a
// camera a script pushed, or an event camera switched on), 0 while the
// player camera is in use.
std::uint64_t player_camera_handle(ActorWorld& world, std::uint64_t player);

// The level's player camera, run at the end of every step pass of `loop`
// (before what the step's end already ran).
PlayerCameraStep& set_up_player_camera(LevelLoad& load, LevelObjects& objects, FrameLoop& loop,
                                       std::ostream& out);

}  // namespace tovik::play
