// Sampling, blending, pose matrices and the guarded rotation arithmetic
// checked bit for bit against the numpy float32 model on random inputs.
#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "aim_arithmetic.h"
#include "animation_clip.h"
#include "clip_sampling.h"
#include "error_text.h"
#include "pose_matrix.h"
#include "reference_runner.h"
#include "skeleton_definition.h"
#include "temp_dir.h"

namespace tovik {
namespace {

// The model's numbers travel as the eight hex digits of their bits, so no decimal conversion can
// round them on the way.
float from_hex(const std::string& word) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
}

std::string hex_of(float v) {
    // Eight digits and the terminating zero. The padding and lower case matter, because the
    // results are compared as text; in this form 0.0 and -0.0 differ, and equal NaN bits match.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", std::bit_cast<std::uint32_t>(v));
    return text;
}

std::string rest_of(std::istream& in) {
    std::string rest;
    // Skips the space left after the outcome word, so the message compares without a leading
    // blank.
    std::getline(in >> std::ws, rest);
    return rest;
}

// The model file is read as a small script. A "case" line loads files and resets the state,
// "sample" lines add weighted samples, and a "blend" line mixes the samples gathered since the
// last one. The state lives outside the loop because each line builds on those before it.
TEST(NumpyModel, RandomClipsOnRandomSkeletonsSampleAndBlendBitForBit) {
    test::TempDir scratch;
    ASSERT_EQ(test::run_animation_reference("sampling \"" + scratch.path().string() + "\" 300 43"),
              "");
    std::ifstream model(scratch.path() / "sampling.txt");
    std::shared_ptr<const SkeletonDefinition> skeleton;
    AnimationClip clip;
    std::vector<BonePose> poses;
    std::vector<PoseContribution> contributions;
    int samples = 0, sample_errors = 0, blends = 0;
    std::string line, name;
    while (std::getline(model, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        if (tag == "case") {
            std::uint32_t bones = 0;
            in >> name >> bones;
            skeleton =
                read_skeleton_definition(test::read_file_bytes(scratch.path() / (name + ".skel")));
            clip =
                read_animation_clip(test::read_file_bytes(scratch.path() / (name + ".ska")), bones);
            // Made once for each case and then passed to every blend in it, so a later blend
            // starts from the poses the earlier one left.
            poses = make_bone_poses(*skeleton);
            contributions.clear();
        } else if (tag == "sample") {
            std::string flags, start, end, offset, phase, weight, outcome;
            in >> flags >> start >> end >> offset >> phase >> weight >> outcome;
            ClipPlaybackControls controls;
            controls.reverse = flags[0] == '1';
            controls.mirror = flags[1] == '1';
            controls.loop = flags[2] == '1';
            controls.range_start = from_hex(start);
            controls.range_end = from_hex(end);
            controls.phase_offset = from_hex(offset);
            ClipSample sample;
            const std::string error = test::error_of(
                [&] { sample = sample_clip(clip, *skeleton, from_hex(phase), controls); });
            // A refused sample has no bone lines after it and adds no contribution. The rest of
            // its line is the expected message.
            if (outcome == "error") {
                EXPECT_EQ(error, rest_of(in)) << name;
                ++sample_errors;
                continue;
            }
            ASSERT_EQ(error, "") << name << ": " << line;
            std::uint32_t frame = 0, next = 0;
            std::string fraction;
            in >> frame >> next >> fraction;
            EXPECT_EQ(sample.frame, frame) << name;
            EXPECT_EQ(sample.next_frame, next) << name;
            EXPECT_EQ(hex_of(sample.fraction), fraction) << name;
            for (const BoneSample& bone : sample.bones) {
                // The bone lines follow their sample directly and must be consumed here, or the
                // outer loop would take them for commands. Overwriting line is harmless, since the
                // stream holds its own copy of the text.
                ASSERT_TRUE(std::getline(model, line));
                // Rebuilds the model's line with the same spacing, including a dash for an absent
                // translation or rotation, so that one text comparison covers presence and bits
                // together.
                std::string ours =
                    "bone " + std::to_string(bone.bone) + " " + hex_of(bone.translation_w) + " ";
                if (bone.has_translation) {
                    for (float v : bone.translation) ours += hex_of(v) + " ";
                } else {
                    ours += "- ";
                }
                ours += "|";
                if (bone.has_rotation) {
                    for (float v : bone.rotation) ours += " " + hex_of(v);
                } else {
                    ours += " -";
                }
                EXPECT_EQ(ours, line) << name;
            }
            contributions.push_back({from_hex(weight), sample});
            ++samples;
        } else if (tag == "blend") {
            std::string outcome;
            in >> outcome;
            const std::string error =
                test::error_of([&] { blend_bone_poses(poses, contributions); });
            // Cleared before the outcome is examined, so that samples of a refused blend do not
            // leak into the next one.
            contributions.clear();
            if (outcome == "error") {
                EXPECT_EQ(error, rest_of(in)) << name;
                continue;
            }
            ASSERT_EQ(error, "") << name;
            for (const BonePose& pose : poses) {
                ASSERT_TRUE(std::getline(model, line));
                std::string ours = "pose " + std::to_string(pose.bone) + " " +
                                   std::to_string(pose.translated) + " " +
                                   std::to_string(pose.rotated);
                for (float v : pose.local) ours += " " + hex_of(v);
                for (float v : pose.translation) ours += " " + hex_of(v);
                for (float v : pose.rotation) ours += " " + hex_of(v);
                EXPECT_EQ(ours, line) << name;
            }
            ++blends;
        }
    }
    // A short or empty model file would skip the comparisons above without a failure; the counts
    // rule that out. Refused blends are not counted, so exactly 600 have to succeed.
    EXPECT_GT(samples, 500);
    EXPECT_GT(sample_errors, 0);
    EXPECT_EQ(blends, 600);
}

TEST(NumpyModel, PoseMatrixQuaternionAndRotationBitForBit) {
    test::TempDir scratch;
    const auto file = scratch.path() / "rotations.txt";
    ASSERT_EQ(test::run_animation_reference("rotations \"" + file.string() + "\" 100000 44"), "");
    std::ifstream model(file);
    int compared = 0;
    for (std::string line; std::getline(model, line);) {
        // A line from the model that begins with "error" stops the test with its text, before its
        // words are parsed as hex.
        ASSERT_NE(line.rfind("error", 0), 0u) << line;
        std::istringstream in(line);
        std::vector<float> w;
        for (std::string word; in >> word;) w.push_back(from_hex(word));
        // The words are 8 for the pose, 4 for the vector, 16 for the matrix, 4 for the quaternion
        // and 4 for the turned vector, which gives the offsets 12, 28 and 32 used below.
        ASSERT_EQ(w.size(), 36u);
        const RigidPose pose = {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
        const Float4 v = {w[8], w[9], w[10], w[11]};
        const Matrix16 m = pose_matrix(pose);
        // ASSERT ends the test at the first wrong bit, where EXPECT could print a message for each
        // of many thousand rows. The row number identifies the input.
        for (int i = 0; i < 16; ++i) ASSERT_EQ(hex_of(m[i]), hex_of(w[12 + i])) << compared;
        // Converts the matrix computed here, not the model's. Its bits have just been proven
        // equal, so a difference at this point belongs to the conversion alone.
        const Float4 q = matrix_to_quaternion(m);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(hex_of(q[i]), hex_of(w[28 + i])) << compared;
        const Float4 r = aim_rotate({w[0], w[1], w[2], w[3]}, v);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(hex_of(r[i]), hex_of(w[32 + i])) << compared;
        ++compared;
    }
    EXPECT_EQ(compared, 100000);
}

}  // namespace
}  // namespace tovik
