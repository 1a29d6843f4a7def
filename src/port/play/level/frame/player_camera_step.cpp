/*
 * Drives the player camera from the player's step result and reports the view in use. After a step
 * whose player still exists, the result is turned into camera input, teleports and tremors are
 * applied to the rig, and the camera is updated against the collision and zoom hosts. The frame's
 * view is then chosen between the player camera and an event camera by the active handle, and its
 * field of view is published for later readers. Log lines appear when a reported value changes, so
 * the last ones are remembered between steps.
 */
#include "player_camera_step.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>

#include "actor_world.h"
#include "actor_world_random.h"
#include "camera_follow_view.h"
#include "field_of_view.h"
#include "level_frame_loop.h"
#include "level_load_steps.h"
#include "level_objects.h"

namespace tovik::play {

// The memory carries over what a frame leaves out. A look offset stays in force until a frame
// brings a new aim vector. The field of view comes from the frame if it has one, otherwise from
// the rig once some frame has given one; before that the input keeps its default.
PlayerCameraInput player_camera_input(const SoloActorFrame& frame, const PlayerCamera& camera,
                                      PlayerCameraInputMemory& memory) {
    PlayerCameraInput input;
    input.mode = frame.camera_request | frame.camera_flags;
    // The look offset is the second stick's vector (up to 60 degrees of pitch
    // and 160 of yaw), which swings the follow camera about the player; the
    // head's step is the head view's rotation, read only in the head view.
    if (frame.has_aim_vector != 0) memory.look_offset = frame.aim_vector;
    input.look_offset = memory.look_offset;
    input.turn_rates = frame.turn_vector;
    if (frame.has_field_of_view != 0) {
        input.fov = frame.field_of_view;
        memory.fov_seen = true;
    } else if (memory.fov_seen) {
        input.fov = camera.rig.fov;
    }
    const SoloActorFrame::LookTarget& look = frame.look_target;
    if (look.present != 0) {
        input.lock = PlayerCameraLock{look.value, static_cast<std::int32_t>(look.second_word)};
    }
    input.lock_point = static_cast<std::int32_t>(look.word);
    // Left empty when the frame has no camera step; the step function tests for this before it
    // allows the head view.
    if (frame.has_camera_step != 0) input.aim_quaternion = frame.camera_step;
    return input;
}

std::string player_camera_status(const PlayerCamera& camera) {
    std::ostringstream text;
    text << "lock ";
    if (camera.lock_object == 0) {
        text << "none";
    } else {
        text << camera.lock_object;
    }
    text << ", +cf4 " << camera.mode;
    return text.str();
}

// Angle in degrees between the second rows of two matrices, whatever their lengths: rows (0, 1, 0)
// and (2, 0, 0) have dot product 0 and give 90. A zero-length row gives 0 instead of dividing by
// zero.
double camera_forward_angle(const CameraRows4& a, const CameraRows4& b) {
    const auto length = [](const Float4& row) {
        return std::sqrt(double(row[0]) * row[0] + double(row[1]) * row[1] +
                         double(row[2]) * row[2]);
    };
    const double la = length(a[1]), lb = length(b[1]);
    if (la == 0.0 || lb == 0.0) return 0.0;
    const double dot =
        (double(a[1][0]) * b[1][0] + double(a[1][1]) * b[1][1] + double(a[1][2]) * b[1][2]) /
        (la * lb);
    // Rounding can push the cosine of two parallel rows slightly past 1, where acos would return
    // NaN, so it is clamped first.
    return std::acos(std::clamp(dot, -1.0, 1.0)) * 57.29577951308232;
}

// The collision and zoom hosts are obtained from hosts_, so the class must declare hosts_ before
// them: members are initialised in declaration order. The random source keeps a reference to the
// world, which must outlive this object.
PlayerCameraStep::PlayerCameraStep(ActorWorld& world, std::uint64_t player, std::ostream& out)
    : world_(world),
      player_(player),
      out_(out),
      hosts_(world.collision_world()),
      collision_(hosts_.collision_host()),
      zoom_(hosts_.zoom_host()) {
    random_ = [&world] { return static_cast<std::int32_t>(next_random(*world.random_state())); };
    // A felt tremor draws from the actor world's random state too.
    game_random = random_;
}

void PlayerCameraStep::step(const SoloActorFrame& frame, float dt, std::uint32_t frame_number) {
    // A teleported player takes the rig along without disturbing its
    // motion; a quick turn starts the rig's turn over, a second long.
    for (const SoloActorFrame::Teleport& teleport : frame.teleports) {
        shift_camera_rig(camera_.rig, teleport.offset);
    }
    if (frame.quick_turn != 0) camera_.rig.orientation.restart(1.0f);
    // This is the eye the previous update left, since the camera is not updated until further
    // down. The tremors are sampled there so that their shake is already on the rig when the
    // update runs.
    const Float4& eye = camera_.camera_matrix[3];
    last_tremor =
        sample_tremors(tremors, dt, {eye[0], eye[1], eye[2], eye[3]}, tremor_settings, game_random);
    set_rig_tremor_shake(camera_.rig.tremor, last_tremor.camera, 0.35f);
    PlayerCameraInput input = player_camera_input(frame, camera_, memory_);
    // The view through the head turns with the head's rotation, which only
    // the combat's aim layer gives: without it the camera keeps its view
    // behind the agent, said once.
    if ((input.mode & kPlayerCameraHead) != 0 && !input.aim_quaternion) {
        // The bit is cleared before the input is copied and the follow view is built, so both see
        // the same mode.
        input.mode &= ~kPlayerCameraHead;
        if (!head_view_refused_) {
            head_view_refused_ = true;
            out_ << "Camera at frame " << frame_number
                 << ": the view through the head needs the head's aim rotation, which the aim "
                    "layer gives "
                    "with --combat; the camera stays behind the agent\n";
        }
    }
    PlayerCameraInput hosted = input;
    hosted.look_at_host = look_at_host;
    // Only the low eight bits of the mode reach the follow view: 0x104 would arrive as 0x04.
    const PlayerCameraFollowView view =
        build_camera_follow_view(world_.actor(player_), static_cast<std::uint8_t>(input.mode));
    update_player_camera(camera_, hosted, view, dt, &collision_, &zoom_, &random_);

    const std::string status = player_camera_status(camera_);
    // Pitch and yaw are printed but not compared, so turning the camera alone adds no line; a
    // change of lock or mode does.
    if (status != last_status_) {
        last_status_ = status;
        out_ << "Camera at frame " << frame_number << ": " << status << ", pitch " << camera_.pitch
             << ", yaw " << camera_.yaw << "\n";
    }
    const double angle = camera_forward_angle(camera_.camera_matrix, camera_.rig_matrix);
    // The angle is compared in whole half degrees to keep small jitter out of the log: 12.3 gives
    // 25 and 12.4 also gives 25, so moving between them prints nothing.
    const long long halves = std::llround(angle * 2.0);
    if (halves != last_rotation_) {
        last_rotation_ = halves;
        char degrees[32];
        std::snprintf(degrees, sizeof degrees, "%.2f", angle);
        const Float4& d90 = camera_.aim_quaternion;
        out_ << "Camera view rotation at frame " << frame_number << ": +50 forward is " << degrees
             << " degrees from +da0 (+d90 " << d90[0] << " " << d90[1] << " " << d90[2] << " "
             << d90[3] << ")\n";
    }
}

// The rig keeps its shake as a scalar curve, while the shake setter works on a CameraShake. The
// curve's fields are copied in, changed and copied back, with the two tangents standing in for the
// phases and the remaining time for the period copy. A field missed on the way back would leave
// the curve half updated.
void set_rig_tremor_shake(ScalarCameraCurve& tremor, float amplitude, float period) {
    CameraShake shake{tremor.target,
                      {tremor.start_tangent, tremor.end_tangent},
                      tremor.duration,
                      tremor.inverse_duration,
                      tremor.remaining};
    set_camera_shake(shake, amplitude, period);
    tremor.target = shake.amplitude;
    tremor.start_tangent = shake.phase[0];
    tremor.end_tangent = shake.phase[1];
    tremor.duration = shake.period;
    tremor.inverse_duration = shake.inverse_period;
    tremor.remaining = shake.period_copy;
}

CameraFrame PlayerCameraStep::camera_frame() const {
    CameraFrameSources sources;
    sources.player_camera = [this] {
        CameraFrame frame;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) frame.view[r][c] = camera_.camera_matrix[r][c];
        }
        frame.fov = camera_.rig.fov;
        return frame;
    };
    // Without a handle function the handle is a constant 0, the value that means no active world
    // object.
    sources.camera_handle = camera_handle ? camera_handle : [] { return std::uint64_t{0}; };
    sources.ni_world = ni_world;
    sources.cameras = level_cameras;
    return ni_event_camera_frame(sources);
}

// Does nothing when the player has no result in this pass or has been deleted, so the published
// field of view and the last handle stay as they were. The time step is the world's own, or the
// loop's fixed step if the world reports none.
void PlayerCameraStep::after_step(FrameLoop& loop) {
    if (player_ >= loop.results.size() || loop.world.deleted(player_)) return;
    const float dt = loop.world.world_step().value_or(loop.fixed_step);
    step(loop.results[player_], dt, loop.frame);
    if (camera_handle) {
        const std::uint64_t handle = camera_handle();
        if (handle != last_handle_) {
            last_handle_ = handle;
            out_ << "Camera at frame " << loop.frame << ": ";
            if (handle == 0) {
                out_ << "back to the player camera\n";
            } else {
                // The stream is set back to decimal because the frame numbers of later lines go to
                // the same stream.
                out_ << "the view is the active world object 0x" << std::hex << handle << std::dec
                     << "\n";
            }
        }
    }
    // The lighting that follows, and whoever sets up a camera, read the
    // step's field of view from the game thread's angle.
    current_fov_angle() = camera_frame().fov;
}

// Deletion is checked before the actor is looked up; a deleted player counts as having no active
// world object.
std::uint64_t player_camera_handle(ActorWorld& world, std::uint64_t player) {
    if (world.deleted(player)) return 0;
    return world.actor(player).active_world_objects().current;
}

// The level objects take ownership of the step, while the loop keeps a pointer to its camera and
// the stage a reference to it. The objects must therefore outlive the loop's use of both, and the
// load must outlive the step, which points at its camera list.
PlayerCameraStep& set_up_player_camera(LevelLoad& load, LevelObjects& objects, FrameLoop& loop,
                                       std::ostream& out) {
    auto made = std::make_unique<PlayerCameraStep>(loop.world, loop.player, out);
    made->level_cameras = &load.population.population.cameras;
    // The local player's camera state is its active world object: a camera a
    // script pushed, or an event camera switched on; 0 while there is none.
    made->camera_handle = [&world = loop.world, player = loop.player] {
        return player_camera_handle(world, player);
    };
    PlayerCameraStep& camera = objects.own("player camera", std::move(made));
    loop.player_camera = &camera.camera();
    loop.stages.add("camera", [&camera](FrameStageCall& c) { camera.after_step(c.loop); });
    return camera;
}

}  // namespace tovik::play
