/*
 * Turns a script line's teleport, rise or tobackpack entry into one absolute target and sends it
 * through the player's own teleport. The heading is read back from the root rotation, so rise and
 * tobackpack keep the way the player faces. A failed teleport throws, so the callback and the
 * recorder run only after a move that took place.
 */
#include "test_moves.h"

#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>

#include "script_recorder.h"
#include "solo_actor_simulation.h"

namespace tovik::play {

float root_heading_degrees(SoloActorSimulation& player) {
    // The root's rotation turns about the vertical (z) axis.
    const Float4 rotation = player.root_matrix().rotation;
    // For a turn about z the quaternion holds z = sin(h/2) and w = cos(h/2), so atan2 gives half
    // the heading: z = w = 0.7071 gives 45 degrees, doubled to 90.
    return 2.0f * std::atan2(rotation[2], rotation[3]) * 57.29578f;
}

void test_teleport(SoloActorSimulation& player, const TestMoveTarget& target, std::uint32_t frame,
                   std::ostream& out) {
    const float h = target.heading * 3.1415927f / 180.0f;
    const float c = std::cos(h);
    const float s = std::sin(h);
    // The rows hold the turned axes, then the position: heading 90 makes the first row (0, 1, 0).
    const ActorTeleportTarget rows = {{{c, s, 0.0f, 0.0f},
                                       {-s, c, 0.0f, 0.0f},
                                       {0.0f, 0.0f, 1.0f, 0.0f},
                                       {target.x, target.y, target.z, 1.0f}}};
    const SoloActorTeleportResult result =
        player.teleport(static_cast<std::uint32_t>(ActorTeleportMode::PlaceAndOrient), rows);
    if (result.done == 0) {
        throw std::runtime_error("Test teleport at frame " + std::to_string(frame) +
                                 ": a root is parented (001bc4b0 writes nothing)");
    }
    const Float4 at = player.root_matrix().position;
    out << "Test teleport at frame " << frame << " (host test convenience; 001bc4b0 mode 2): (" << at[0]
        << ", " << at[1] << ", " << at[2] << ") heading " << root_heading_degrees(player) << "\n";
}

void apply_script_line_moves(const InputScriptRecord& line, ScriptMoveContext& context) {
    std::optional<TestMoveTarget> target;
    // The first entry present wins, so a line with both teleport and rise only teleports.
    if (line.teleport) {
        const auto& t = *line.teleport;
        target = TestMoveTarget{t[0], t[1], t[2], t[3]};
    } else if (line.rise) {
        const Float4 at = context.player.root_matrix().position;
        target = TestMoveTarget{at[0], at[1], at[2] + *line.rise, root_heading_degrees(context.player)};
    } else if (line.tobackpack) {
        if (!context.backpack_near_remote_human) {
            throw std::runtime_error(
                "Script tobackpack: no backpack within 1.5 m of the other console's human");
        }
        target = *context.backpack_near_remote_human;
        target->heading = root_heading_degrees(context.player);
        context.out << "Script tobackpack: the player placed on the backpack at (" << target->x << ", "
                    << target->y << ", " << target->z << ") (port-only test convenience)\n";
    }
    if (!target) return;
    test_teleport(context.player, *target, context.frame, context.out);
    if (context.after_teleport) context.after_teleport();
    // The resolved target is recorded, so a rise of 0.5 from z 1.0 is written as a teleport to z
    // 1.5.
    if (context.recorder) context.recorder->write_teleport(target->x, target->y, target->z, target->heading);
}

}  // namespace tovik::play
