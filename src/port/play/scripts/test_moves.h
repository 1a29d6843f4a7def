#pragma once
// The test moves of scripted runs: the player moved to a place and heading
// through the game's own teleport (script and pilot teleport lines, a script
// rise line), and the once-per-line moves of the input script's current line.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>

#include "input_script.h"

namespace tovik {
class SoloActorSimulation;
}

namespace tovik::play {

class ScriptRecorder;

struct TestMoveTarget {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float heading = 0.0f;  // degrees
};

// The heading in degrees of an actor's root rotation quaternion (x, y, z, w).
float root_heading_degrees(SoloActorSimulation& player);

// Teleports the player (mode 2, place and orient) and prints "Test teleport
// at frame F (host test convenience; 001bc4b0 mode 2): (x, y, z) heading h".
void test_teleport(SoloActorSimulation& player, const TestMoveTarget& target, std::uint32_t frame,
                   std::ostream& out);

// What the script's current line moves the player with.
struct ScriptMoveContext {
    SoloActorSimulation& player;
    ScriptRecorder* recorder = nullptr;  // --record, when open
    // Where a backpack lies near the other console's human (none without a
    // LAN game).
    std::optional<TestMoveTarget> backpack_near_remote_human;
    std::uint32_t frame = 0;
    std::ostream& out;
    // Run right after the player's teleport (empty: nothing goes along).
    std::function<void()> after_teleport = {};
};

// A teleport, rise or tobackpack line's move; each line moves once (the
// caller remembers which). "Script tobackpack: no backpack within 1.5 m of
// the other console's human" when there is none.
void apply_script_line_moves(const InputScriptRecord& line, ScriptMoveContext& context);

}  // namespace tovik::play
