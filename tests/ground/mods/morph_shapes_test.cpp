/*
 * Tests how morph targets are matched to a table of 16-byte shape names, how weights become vertex
 * deltas, and how the first weighted draw is logged once. The shape map links these steps: it has
 * one entry per table row, holding the index of a model shape or -1. The first test gets its map
 * from map_morph_shapes, and the other two write theirs by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "error_text.h"
#include "mod_set.h"
#include "morph_shapes.h"

namespace morph_shapes_test {
namespace {

using namespace tovik;
using namespace tovik::mods;
using tovik::test::error_of;

// Names are cut at 16 bytes and shorter ones are padded with zeros, so a name of 16 bytes has no
// terminator in its field.
std::vector<std::array<std::uint8_t, 16>> table_of(const std::vector<std::string>& names) {
    std::vector<std::array<std::uint8_t, 16>> table;
    for (const std::string& name : names) {
        std::array<std::uint8_t, 16> field{};
        std::memcpy(field.data(), name.data(), std::min<std::size_t>(16, name.size()));
        table.push_back(field);
    }
    return table;
}

using Weights = std::vector<std::pair<std::uint64_t, float>>;

// Shape s moves only vertex s % 3, by (1, 2, 3) in position and (0, 0, 1) in normal, so the effect
// of each shape can be told apart in the deltas.
gfx::ReplacementModel model_with(const std::vector<std::string>& names) {
    gfx::ReplacementModel model;
    model.vertices.resize(3);
    for (std::size_t s = 0; s < names.size(); ++s)
        model.shapes.push_back({names[s], {static_cast<std::uint32_t>(s % 3)}, {{1, 2, 3}}, {{0, 0, 1}}});
    return model;
}

TEST(MorphShapes, MapsShapesByNameOrByNameAndIndex) {
    std::vector<std::string> names(13, "OTHER");
    names[3] = names[12] = "MOUTH_A";
    names[5] = "BLINK@";  // a name ending in "@" is taken whole
    const auto table = table_of(names);
    const auto map = map_morph_shapes(model_with({"MOUTH_A", "MOUTH_A@12", "BLINK@"}), table);
    EXPECT_EQ(map[3], 0);
    EXPECT_EQ(map[12], 1);
    EXPECT_EQ(map[5], 2);
    // Three of the 13 rows are mapped, which leaves ten at -1.
    EXPECT_EQ(std::count(map.begin(), map.end(), -1), 10);
    EXPECT_EQ(shape_table_name(table_of({"SIXTEEN_BYTES_XY"})[0]), "SIXTEEN_BYTES_XY");

    struct Case {
        std::vector<std::string> shapes;
        std::string error;
    };
    // Row 5 is BLINK@, so MOUTH_A@5 fails although both the name and the index exist. Six index
    // digits are accepted and seven are not. MOUTH_A@3 names the row that plain MOUTH_A takes,
    // while MOUTH_A@12 names the second one and may stand beside it.
    const std::vector<Case> cases = {
        {{"MOUTH_A@5"}, "morph target \"MOUTH_A@5\" is no shape of the part's table (13 shapes)"},
        {{"MOUTH_A@0000012"}, "morph target \"MOUTH_A@0000012\" is no shape of the part's table (13 shapes)"},
        {{"MOUTH_A@000012"}, ""},
        {{"BLINK@x"}, "morph target \"BLINK@x\" is no shape of the part's table (13 shapes)"},
        {{"MOUTH_A", "MOUTH_A@3"}, "morph targets \"MOUTH_A\" and \"MOUTH_A@3\" are one shape"},
        {{"BLINK@", "BLINK@"}, "morph targets \"BLINK@\" and \"BLINK@\" are one shape"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { map_morph_shapes(model_with(c.shapes), table); }), c.error) << c.shapes[0];
}

TEST(MorphShapes, DeltasOnlyWhenAWeightMovesAMappedShape) {
    const gfx::ReplacementModel model = model_with({"A", "B"});
    const std::vector<std::int16_t> map = {-1, 0, 1};
    std::vector<float> buffer;
    // Nothing moves: row 0 is unmapped, row 1 has weight zero and row 7 lies outside the map.
    EXPECT_EQ(morph_deltas(model, map, Weights{{0, 1.0f}, {1, 0.0f}, {7, 1.0f}}, buffer), nullptr);
    // One moving weight: every mapped entry is added, the zero one too.
    const std::vector<float>* out = morph_deltas(model, map, Weights{{1, 0.0f}, {2, 0.5f}, {0, 3.0f}}, buffer);
    ASSERT_EQ(out, &buffer);
    // Three vertices with six floats each: all position offsets come first, then all normal
    // offsets.
    ASSERT_EQ(buffer.size(), 18u);
    // Row 2 maps to shape B, which moves vertex 1 by 0.5 * (1, 2, 3).
    EXPECT_EQ((std::vector<float>(buffer.begin() + 3, buffer.begin() + 6)), (std::vector<float>{0.5f, 1, 1.5f}));
    EXPECT_EQ(buffer[3 * (3 + 1) + 2], 0.5f);  // normal offset of vertex 1
    EXPECT_EQ(buffer[0], 0.0f);
}

TEST(MorphShapes, LogsTheFirstWeightedDrawOnceAcrossThreads) {
    auto set = std::make_shared<ModSet>();
    set->mods.push_back(Mod{"Faces", {}, {}, {}});
    // The entry points into the mods vector, so no mod may be added after this line.
    set->model_entries["X"] = FileEntry{"x.glb", &set->mods[0], {}};
    std::vector<std::string> lines;
    std::mutex mutex;
    install_mod_set(set, [&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    CharacterModelOverrides overrides;
    overrides.lods[0] = {std::make_shared<gfx::ReplacementModel>(model_with({"A", "B"}))};
    overrides.shape_maps = {{-1, 0, 1}};
    overrides.part_keys = {"CHR/FACE.HOG/HEAD.SKM"};
    // Atomics can be neither copied nor moved, so the vector gets its final size here.
    overrides.shapes_logged = std::make_shared<std::vector<std::atomic<bool>>>(1);
    log_shapes_drawn(overrides, 0, Weights{{0, 1.0f}});  // moves nothing: no line, flag stays clear
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] { log_shapes_drawn(overrides, 0, Weights{{1, 0.25f}, {0, 1.0f}, {2, 0.5f}}); });
    for (std::thread& t : threads) t.join();
    // The log callback refers to lines and mutex on this stack, so the set is removed before they
    // go away.
    install_mod_set(nullptr);
    // Four racing draws give one line. Row 0 is left out of it despite its weight of 1, because no
    // shape is mapped there.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Mods (port-only): models/CHR/FACE.HOG/HEAD.SKM: shapes drawn (first weighted: "
                         "A 0.250, B 0.500)"}));
}

}  // namespace
}  // namespace morph_shapes_test
