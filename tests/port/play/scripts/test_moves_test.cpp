/*
 * Runs script move lines through apply_script_line_moves against a world with one player and
 * checks the text printed and the script recorded. A line is first parsed by
 * parse_input_script_line, then applied with a ScriptMoveContext that carries the actor, an
 * optional recorder, an optional backpack target, the frame number and the output stream. The same
 * context can serve several lines, with its fields changed in between.
 */
#include "test_moves.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "actor_world.h"
#include "error_text.h"
#include "script_recorder.h"
#include "temp_dir.h"

namespace test_moves_test {
namespace {

using tovik::play::InputScriptRecord;
using tovik::play::parse_input_script_line;

// The order of the members matters: the initializer of player calls world, so world has to be
// declared first.
struct MoveWorld {
    tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
    std::uint64_t player = world.add_player({}, nullptr, std::nullopt, {}, true);
    tovik::SoloActorSimulation& actor() { return world.actor(player); }
};

TEST(TestMoves, TeleportAndRiseMoveThePlayerAndGoToTheRecorder) {
    MoveWorld w;
    tovik::test::TempDir dir;
    std::ostringstream out;
    {
        // The inner block destroys the recorder before its file is read back below.
        tovik::play::ScriptRecorder recorder(dir.path() / "moves.script");
        tovik::play::ScriptMoveContext context{w.actor(), &recorder, std::nullopt, 4, out};
        tovik::play::apply_script_line_moves(parse_input_script_line("teleport 3 -2 1 90"), context);
        context.frame = 5;
        // A rise is relative: 1 + 1.5 gives height 2.5, while x, y and heading stay. It is printed
        // and recorded as a teleport to the resulting place, not as a rise.
        tovik::play::apply_script_line_moves(parse_input_script_line("rise 1.5"), context);
        // An input line moves nothing.
        tovik::play::apply_script_line_moves(parse_input_script_line("1 0 0 0 0"), context);
    }
    EXPECT_EQ(out.str(),
              "Test teleport at frame 4 (host test convenience; 001bc4b0 mode 2): (3, -2, 1) heading 90\n"
              "Test teleport at frame 5 (host test convenience; 001bc4b0 mode 2): (3, -2, 2.5) heading 90\n");
    std::ifstream in(dir.path() / "moves.script");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "teleport 3 -2 1 90\nteleport 3 -2 2.5 90\n");
}

TEST(TestMoves, ToBackpackNeedsABackpackAtTheOtherConsolesHuman) {
    MoveWorld w;
    std::ostringstream out;
    tovik::play::ScriptMoveContext context{w.actor(), nullptr, std::nullopt, 0, out};
    const InputScriptRecord line = parse_input_script_line("tobackpack");
    // With no target the line raises an error and prints nothing; the comparison of the whole
    // output below would show any text left by this call.
    EXPECT_EQ(tovik::test::error_of([&] { tovik::play::apply_script_line_moves(line, context); }),
              "Script tobackpack: no backpack within 1.5 m of the other console's human");
    // The last value is the heading, which comes out as 0 in the teleport message.
    context.backpack_near_remote_human = tovik::play::TestMoveTarget{2.0f, 3.0f, 0.5f, 0.0f};
    tovik::play::apply_script_line_moves(line, context);
    EXPECT_EQ(out.str(),
              "Script tobackpack: the player placed on the backpack at (2, 3, 0.5) (port-only test convenience)\n"
              "Test teleport at frame 0 (host test convenience; 001bc4b0 mode 2): (2, 3, 0.5) heading 0\n");
}

}  // namespace
}  // namespace test_moves_test
