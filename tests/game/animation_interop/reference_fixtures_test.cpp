// Skeleton and SKA files built by the Python fixture writer (struct, from the
// file layouts) and their one-byte mutants, each with the outcome the writer
// expects.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "animation_clip.h"
#include "error_text.h"
#include "reference_runner.h"
#include "skeleton_definition.h"
#include "temp_dir.h"

namespace tovik {
namespace {

// Each manifest line holds kind, file name, bone count and expected outcome, separated by tabs.
// The outcome is either "ok" with a node or frame count, or the exact error text.
TEST(PythonFixtures, FilesAndOneByteMutantsGiveTheirOutcomes) {
    test::TempDir scratch;
    ASSERT_EQ(test::run_animation_reference("fixtures \"" + scratch.path().string() + "\""), "");
    std::ifstream manifest(scratch.path() / "manifest.txt");
    int checked = 0, accepted = 0;
    for (std::string line; std::getline(manifest, line);) {
        std::stringstream fields(line);
        std::string kind, name, bones, expected;
        std::getline(fields, kind, '\t');
        std::getline(fields, name, '\t');
        std::getline(fields, bones, '\t');
        // Read without a tab delimiter, so the error text is taken whole up to the end of the
        // line.
        std::getline(fields, expected);
        const auto bytes = test::read_file_bytes(scratch.path() / name);
        std::string outcome;
        if (kind == "skel") {
            outcome = test::error_of([&] {
                outcome = "ok " + std::to_string(read_skeleton_definition(bytes)->nodes.size());
            });
            // error_of returns an empty string on success, and assigning it replaces what the
            // lambda stored. The file is therefore read again to obtain the count.
            if (outcome.empty()) {
                outcome = "ok " + std::to_string(read_skeleton_definition(bytes)->nodes.size());
            }
        } else {
            // The bone count is parsed in this branch alone, because the skeleton reader does not
            // need it.
            const auto count = static_cast<std::uint32_t>(std::stoul(bones));
            outcome = test::error_of([&] { read_animation_clip(bytes, count); });
            if (outcome.empty()) {
                outcome = "ok " + std::to_string(read_animation_clip(bytes, count).frames.size());
            }
        }
        EXPECT_EQ(outcome, expected) << name;
        ++checked;
        // Searching backwards from position 0 tests for the prefix "ok"; the boolean adds 0 or 1.
        accepted += expected.rfind("ok", 0) == 0;
    }
    // If the manifest were missing or empty the loop would not run at all and nothing would fail,
    // so these lower bounds require real work.
    EXPECT_GE(checked, 30);
    EXPECT_GE(accepted, 6);
}

TEST(PythonFixtures, DecodedValuesMatchTheWriter) {
    test::TempDir scratch;
    ASSERT_EQ(test::run_animation_reference("fixtures \"" + scratch.path().string() + "\""), "");
    const auto skeleton =
        read_skeleton_definition(test::read_file_bytes(scratch.path() / "body.skel"));
    // Parents may have higher indices than their children, so the bind pose cannot be built by one
    // pass in index order that expects each parent to be finished.
    EXPECT_EQ(skeleton->nodes[0].parent, 3);  // a parent after its child
    EXPECT_EQ(skeleton->nodes[3].parent, -1);
    EXPECT_EQ(skeleton->nodes[4].offset, (std::array<float, 3>{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(skeleton->nodes[1].mirror_partner(), 2);
    const auto bind = skeleton_bind_pose(*skeleton);
    EXPECT_EQ(bind[4].bind[12], 1.25f);  // 0.25 + 0 (node 2) + 1 (node 0) + 0 (node 3)
    // Elements 12 to 14 hold the translation, so this is z: 0.75 from node 4 itself and 2 from its
    // ancestors.
    EXPECT_EQ(bind[4].bind[14], 2.75f);
    const AnimationClip walk =
        read_animation_clip(test::read_file_bytes(scratch.path() / "walk.ska"), 3);
    EXPECT_TRUE(walk.loops);
    EXPECT_EQ(walk.frames[2].keys[1].translation, (Float4{2.0f, 1.0f, -0.25f, 1.0f}));
    // The squared length is 0.25 + 0.5625 = 0.8125, so the reader must hand over the stored
    // numbers without normalizing them.
    EXPECT_EQ(walk.frames[2].keys[2].rotation, (Float4{0.0f, 0.5f, 0.0f, -0.75f}));
    EXPECT_EQ(walk.frames[3].yaw, (Float4{1.0f, 0.5f, -0.5f, 9.0f}));
    EXPECT_FALSE(walk.frames[3].keys[1].has_rotation);
    // The first letter sits in the lowest byte: 0x66 is "f" and 0x72 is "r".
    EXPECT_EQ(walk.root_anchor_key(), 0x726f6c66u);  // "flor"
    const AnimationClip turn =
        read_animation_clip(test::read_file_bytes(scratch.path() / "turn.ska"), 1);
    EXPECT_EQ(turn.stride, 8u);
    EXPECT_EQ(turn.frames[3].yaw[0], 0.4f);
}

}  // namespace
}  // namespace tovik
