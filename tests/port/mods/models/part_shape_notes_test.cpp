#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "part_shape_notes.h"

namespace tovik::mods {
namespace {

using Point = std::array<float, 3>;

SkmModel disc_part(const std::vector<Point>& points, std::int32_t bone) {
    SkmChunk chunk;
    for (const Point& p : points) chunk.vertices.push_back({p, {0, 0, 1}, {0, 0}});
    SkmInfluence influence;
    influence.bone = bone;
    chunk.influences.push_back(influence);
    SkmModel model;
    model.chunks.push_back(chunk);
    return model;
}

gfx::ReplacementModel replacement(const std::vector<Point>& points) {
    gfx::ReplacementModel model;
    for (const Point& p : points) {
        gfx::ReplacementVertex v;
        v.position = p;
        model.vertices.push_back(v);
    }
    return model;
}

// Two bones, the second resting 1 above the first, as a gun's might; most
// guns rest every bone at one place, where the bones cannot show a turn.
std::vector<SkeletonBindBone> two_bones() {
    std::vector<SkeletonBindBone> bind(2);
    for (SkeletonBindBone& b : bind) b.bind = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bind[1].bind[14] = 1;
    return bind;
}

// The disc's part is a box 0.2 wide, 0.4 deep and 1 high in the game's axes.
TEST(PartShapeNotes, AReplacementTurnedOrScaledAgainstTheDiscsPartIsNoted) {
    const std::vector<Point> box = {{0, 0, 0}, {0.2f, 0.4f, 1}};
    struct Case {
        const char* what;
        std::vector<Point> model;  // the replacement's corners, in the game's axes
        std::string note;          // its start, or empty for none
    };
    const Case cases[] = {
        {"the disc's box", {{0, 0, 0}, {0.2f, 0.4f, 1}}, ""},
        {"1.4 times larger", {{0, 0, 0}, {0.28f, 0.56f, 1.4f}}, ""},
        {"turned", {{0, 0, 0}, {0.2f, 1, 0.4f}},
         "it stands turned a quarter turn about x against the disc's model (0.2 x 1 x 0.4 against 0.2 x 0.4 x 1), "
         "as a file exported with +Y Up off does: turn +Y Up on in the glTF exporter (Blender: Transform > +Y Up)"},
        {"turned and five times larger", {{0, 0, 0}, {1, 5, 2}},
         "it stands turned a quarter turn about x against the disc's model (1 x 5 x 2 against 0.2 x 0.4 x 1), as a "
         "file exported with +Y Up off does: turn +Y Up on in the glTF exporter (Blender: Transform > +Y Up); turned "
         "back it is 5 times the disc model's size: check the exporter's scale and units too"},
        {"five times larger", {{0, 0, 0}, {1, 2, 5}},
         "it is 5 times the disc model's size (5 against 1 at its largest side): check the exporter's scale and units"},
        {"a hundredth", {{0, 0, 0}, {0.002f, 0.004f, 0.01f}}, "it is 0.01 times the disc model's size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool bone_local : {false, true}) {
            // A bone-local part's points stand at their bone's rest place
            // (1 up), and the replacement's are baked there.
            std::vector<Point> model = c.model;
            if (bone_local)
                for (Point& p : model) p[2] += 1;
            const auto note = part_shape_note(replacement(model), disc_part(box, bone_local ? 1 : 0),
                                              two_bones(), bone_local);
            if (c.note.empty()) {
                EXPECT_FALSE(note.has_value()) << *note;
            } else {
                ASSERT_TRUE(note.has_value());
                EXPECT_EQ(note->substr(0, c.note.size()), c.note);
            }
        }
    }
    // The rest points of a bone-local part stand on their bone.
    EXPECT_EQ(skm_rest_points(disc_part(box, 1), two_bones(), true), (std::vector<Point>{{0, 0, 1}, {0.2f, 0.4f, 2}}));
    EXPECT_FALSE(part_shape_note(replacement({}), disc_part(box, 0), two_bones(), false).has_value());
}

}  // namespace
}  // namespace tovik::mods
