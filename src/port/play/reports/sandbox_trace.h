#pragma once
// trace.json of a run with --output: a head that describes the level, then
// one record per world step in its "frames" array. The pass end takes the
// stream and closes the array and the object (the trace closes them itself
// when it goes first). Written without spaces, numbers with 9 significant
// digits.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "named_npc_activity.h"

namespace tovik::play {

struct SandboxTraceHead {
    std::string mission;
    std::uint64_t objects = 0;
    bool textured = false;
    std::uint64_t textures_missing = 0;
    std::uint64_t materials_untextured = 0;
    std::array<float, 3> start{};
    float yaw = 0.0f;
    std::optional<std::uint64_t> activate_all_npcs;  // with --activate-all
};

// What one world step shows of the player.
struct SandboxTraceRecord {
    std::uint32_t frame = 0;
    std::array<float, 3> root{};
    float heading = 0.0f;  // degrees
    float speed = 0.0f;    // the two floats of the player's locomotion record
    float turn = 0.0f;
    bool quick_turn = false;
    std::uint32_t found_ledge = 0;     // the step's found-ledge word
    std::int64_t ledge_slot = -1;      // the step's ledge action's slot, -1 without one
    std::uint32_t mode = 0;            // the status record's mode word
    std::uint32_t flags3204 = 0;       // the second stealth word (movement flags)
    std::uint32_t turn_pose = 0;       // the locomotion record's turn-pose flag
    std::uint32_t physical_mode = 0;   // the physical state's movement mode
    std::uint32_t pad_selector = 0;    // the player's pad selector word
    std::uint32_t crouch_camera = 0;   // the step's camera request word (crouch camera 0x800)
    std::array<float, 3> component{};  // the player's working position
    // The shadow slots and receiver groups of the newest shadow scene.
    std::uint64_t shadow_slots = 0;
    std::uint64_t shadow_receivers = 0;
    // The camera the step settled: the rig camera's position and forward
    // axis, the rig's boom and half field of view; none without a camera.
    struct Camera {
        std::array<float, 3> position{};
        std::array<float, 3> forward{};
        std::array<float, 3> boom{};
        float half_fov = 0.0f;
    };
    std::optional<Camera> camera;
    // With --dt or --dt-trace: the step's dt and the physical state's
    // position, and whether that position is set.
    std::optional<float> dt;
    std::array<float, 3> physical{};
    bool physical_set = false;
    // The step's object action: whether it was rejected, and the first
    // motion it installed (empty when none, or for the retained motion).
    struct ObjectAction {
        bool rejected = false;
        std::string motion;
    };
    std::optional<ObjectAction> object_action;
    // With --foot-trace: the world heights of skeleton nodes 16, 12, 11 and
    // 7, then each floor contact's height and its weight.
    std::optional<std::array<float, 8>> feet;
    // With --activate-all or --npc-trace: the named script NPCs marked
    // active (an empty list writes an empty array).
    std::optional<std::vector<NpcTraceEntry>> npcs;
    // Port-only, in a level with mission scripts: each pathed object's root
    // (its ID and the path's position), so a run can follow its waypoints.
    struct PathedRoot {
        std::uint32_t id = 0;
        std::array<float, 3> position{};
    };
    std::vector<PathedRoot> pathed;
};

class SandboxTrace {
public:
    // Opens "trace.json" in `folder` and writes the head; none when the file
    // cannot be opened, which is no error of the run but is said on `report`
    // (the standard error stream without one) with the file and the cause.
    static std::unique_ptr<SandboxTrace> open(const std::filesystem::path& folder,
                                              const SandboxTraceHead& head);
    static std::unique_ptr<SandboxTrace> open(const std::filesystem::path& folder,
                                              const SandboxTraceHead& head, std::ostream& report);

    SandboxTrace() = default;
    SandboxTrace(const SandboxTrace&) = delete;
    SandboxTrace& operator=(const SandboxTrace&) = delete;
    // A trace whose stream the pass end never took (the run failed on its
    // way) is closed here, so that what it recorded stays readable JSON.
    ~SandboxTrace();

    void record(const SandboxTraceRecord& record);
    // The open stream, for the pass end to close; no records after.
    std::unique_ptr<std::ostream> release();

private:
    std::unique_ptr<std::ofstream> out_;
    bool written_ = false;
};

}  // namespace tovik::play
