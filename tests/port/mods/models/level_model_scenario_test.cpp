/*
 * Checks that a mod's level model takes the place of the disc's while keeping what the game drives
 * through it: material slots, an animated surface and a light switch. A small disc model and a
 * matching glTF are built in memory, written as .glb files into a temporary folder and installed
 * as a mod set. The test then loads the replacement by its key, compares slots and images, and
 * runs the same switch on both models' colour bytes. The set has to be installed before the load,
 * and the fixture removes it afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "colour_patches.h"
#include "gltf_fixture.h"
#include "model_overrides.h"
#include "png_image.h"
#include "static_overrides.h"

#if defined(TOVIK_HAVE_TINYGLTF)
#include <tiny_gltf.h>
#endif

namespace level_model_scenario_test {
namespace {

using namespace tovik;
using namespace tovik::mods;
using namespace tovik::mods_test;

// Both strings serve as the keys the mod's files are entered under and as the keys given to the
// load, so the two sides share one spelling.
constexpr const char* kRoom = "GAMEDATA/M01/LEVEL.HOG/ROOM.WXM";
constexpr const char* kStatue = "GAMEDATA/M01/LEVEL.HOG/STATUE.WXM";

// Red bytes of the disc's four corners (green the same, blue 20 less).
constexpr std::array<int, 4> kRed = {100, 60, 140, 200};

// A level model of four materials, material 1 animated (texture frames), its
// four corners at game (0,0,0), (-4,0,0), (0,-4,0), (-4,-4,0), and one light
// switch (set 7) brightening corners 1 and 2.
WxmModel disc_room() {
    WxmModel disc;
    disc.textures = {"FLOOR", "SCREEN", "WALL", "TRIM"};
    for (std::uint32_t i = 0; i < 4; ++i) {
        WxmMaterial m;
        m.texture = i;
        // Only material 1 carries 0x04; the test expects that flag back on the kept slot, along
        // with texture 1.
        m.flags = i == 1 ? 0x04u : 0;
        disc.materials.push_back(m);
    }
    const std::array<std::array<float, 3>, 4> corners = {
        {{0, 0, 0}, {-4, 0, 0}, {0, -4, 0}, {-4, -4, 0}}};
    for (std::size_t i = 0; i < 4; ++i) {
        WxmVertex v;
        v.x = corners[i][0], v.y = corners[i][1], v.z = corners[i][2];
        v.nz = 1;
        // Corner 0 gets red 100 / 128 = 0.78125 and blue 80 / 128 = 0.625. Blue differs from red
        // at every corner, so no disc corner has the plain grey of a vertex without COLOR_0.
        v.red = static_cast<float>(kRed[i]) / 128, v.green = v.red;
        v.blue = static_cast<float>(kRed[i] - 20) / 128, v.alpha = 1;
        disc.vertices.push_back(v);
    }
    disc.indices = {0, 1, 2, 1, 3, 2};
    disc.meshes = {{0, 0, 3, 0}, {1, 3, 3, 0}, {3, 3, 3, 0}};
    // The two colour words belong to corners 1 and 2. The test's lit condition and its vertex
    // counts depend on exactly these two.
    disc.colour_patches = {{7, {{0, 1, {0x000A14u, 0x050505u}}}}};
    disc.declared_min = {-5, -5, -1};
    disc.declared_max = {1, 1, 1};
    return disc;
}

// The replacement: the same square a little off the disc's corners, in two
// primitives: material_00 with COLOR_0 matching the disc's corners and a base
// colour PNG, material_03 plain.
struct Room {
    GltfWriter writer;
    std::string members;
    // Adds the accessors first, because the JSON in members refers to them by the indices the
    // writer returned; members is therefore only meaningful together with this writer. The extra
    // text goes in after the images array and has to bring its own leading comma.
    explicit Room(const std::string& extra = "") {
        // glTF (x, y, z) is game (-x, z, y).
        const auto pos = writer.floats({0.1f, 0, 0, 4, 0, 0, 0, 0, -4, 4, 0, -4.1f}, "VEC3");
        std::vector<float> colours;
        for (int red : kRed) {
            // COLOR_0 holds half the disc's vertex value: red 100 gives 100 / 256 = 0.390625
            // against 0.78125, and the test expects the same bytes from both.
            const float r = static_cast<float>(red) / 256, b = static_cast<float>(red - 20) / 256;
            colours.insert(colours.end(), {r, r, b, 1});
        }
        const auto colour = writer.floats(colours, "VEC4");
        const auto idx = writer.u16s({0, 2, 1, 1, 2, 3}, "SCALAR");
        const auto uv = writer.floats({0, 0, 1, 0, 0, 1, 1, 1}, "VEC2");
        Image image;
        image.width = image.height = 2;
        image.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
        const std::string png = "data:image/png;base64," + base64_text(write_png(image));
        const std::string p = std::to_string(pos), i = std::to_string(idx);
        // The second primitive shares positions and indices but has no COLOR_0. Its glTF material
        // index is 1 while its name ends in 03; the expected slot order 0, 3, 1 shows that the
        // name picks the disc's material, not the place in the list.
        members = "\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + p +
                  ",\"COLOR_0\":" + std::to_string(colour) + ",\"TEXCOORD_0\":" + std::to_string(uv) + "},\"indices\":" + i +
                  ",\"material\":0},{\"attributes\":{\"POSITION\":" + p + "},\"indices\":" + i +
                  ",\"material\":1}]}],\"materials\":[{\"name\":\"material_00\",\"pbrMetallicRoughness\":"
                  "{\"baseColorTexture\":{\"index\":0}}},{\"name\":\"material_03\"}],\"textures\":[{\"source\":0}],"
                  "\"images\":[{\"uri\":\"" + png + "\"}]" + extra;
    }
};

// Flattens the colours in vertex order, three bytes each, so vertex v starts at 3 * v; the offsets
// in the light switch check rely on this.
std::vector<std::uint8_t> colour_bytes(const WxmModel& model) {
    std::vector<std::uint8_t> out;
    for (const WxmVertex& v : model.vertices) {
        const auto rgb = vertex_colour_bytes(v);
        out.insert(out.end(), rgb.begin(), rgb.end());
    }
    return out;
}

std::size_t nearest(const WxmModel& disc, const WxmVertex& v) {
    std::size_t best = 0;
    double best_distance = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < disc.vertices.size(); ++i) {
        const auto& d = disc.vertices[i];
        const double dx = d.x - v.x, dy = d.y - v.y, dz = d.z - v.z;
        const double distance = dx * dx + dy * dy + dz * dz;
        // The strict comparison keeps the lowest index on a tie. A disc model without vertices
        // would still give 0, so it needs at least one.
        if (distance < best_distance) best = i, best_distance = distance;
    }
    return best;
}

class LevelModelScenario : public ::testing::Test {
protected:
    void install(const std::vector<std::pair<std::string, Bytes>>& models) {
        auto set = std::make_shared<ModSet>();
        // The mod goes in before the entries, since each entry points at mods[0]; adding another
        // mod later could move the vector's storage and leave those pointers dangling.
        set->mods.push_back(Mod{"Rooms", dir.path(), {}, {}});
        for (const auto& [key, bytes] : models) {
            const auto path = dir.path() / (std::to_string(set->model_entries.size()) + ".glb");
            write_file(path, bytes);
            set->model_entries[key] = FileEntry{path, &set->mods[0], {}};
        }
        install_mod_set(set, [this](const std::string& line) {
            // The callback may run on a loading thread, so the lock guards the list while it
            // grows.
            std::lock_guard lock(mutex);
            lines.push_back(line.substr(std::string("Mods (port-only): ").size()));
        });
    }
    // Takes the set down while the folder, mutex and lines still exist, as the installed callback
    // reaches the last two through this.
    void TearDown() override { install_mod_set(nullptr); }
    TempDir dir;
    std::mutex mutex;
    std::vector<std::string> lines;
};

TEST_F(LevelModelScenario, MaterialsAnimatedSurfaceAndLightSwitchFollowTheDisc) {
    const WxmModel disc = disc_room();
    const WxmModel disc_before = disc;
    Room room;
    Room skinned(",\"skins\":[{\"joints\":[0]}]");
    install({{kRoom, room.writer.glb(room.members)}, {kStatue, skinned.writer.glb(skinned.members)}});

#if defined(TOVIK_HAVE_TINYGLTF)
    {
        // A second reader takes the mod's file without a complaint.
        const Bytes glb = room.writer.glb(room.members);
        tinygltf::TinyGLTF loader;
        tinygltf::Model model;
        std::string error, warning;
        ASSERT_TRUE(loader.LoadBinaryFromMemory(&model, &error, &warning, glb.data(),
                                                static_cast<unsigned int>(glb.size())))
            << error;
        EXPECT_EQ(warning, "");
        ASSERT_EQ(model.materials.size(), 2u);
        EXPECT_EQ(model.materials[0].name, "material_00");
        EXPECT_EQ(model.materials[1].name, "material_03");
        ASSERT_EQ(model.images.size(), 1u);
        EXPECT_EQ(model.images[0].width, 2);
    }
#endif
    const auto r = load_static_replacement(kRoom, disc);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(load_static_replacement(kStatue, disc), nullptr);
    EXPECT_EQ(load_static_replacement(kStatue, disc), nullptr);  // refused once, logged once
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], std::string("models/") + kStatue +
                            " from Rooms rejected (the model is skinned (a level model is static: remove the "
                            "armature)); the disc's model is drawn");
    EXPECT_NE(lines[0].find("; the collision stays the disc's"), std::string::npos) << lines[0];
    // Only the drawn model is replaced: the disc's (its collision included) is untouched.
    EXPECT_EQ(disc.vertices, disc_before.vertices);
    EXPECT_EQ(disc.indices, disc_before.indices);

    // Slots: material_00 with the PNG, material_03 drawing the disc's
    // texture, and the disc's animated material 1 kept with its record.
    EXPECT_EQ(r->slot_origin, (std::vector<std::uint32_t>{0, 3, 1}));
    ASSERT_EQ(r->images.size(), 3u);
    ASSERT_TRUE(r->images[0].has_value());
    EXPECT_EQ(r->images[0]->width, 2u);
    // Byte 12 is the red of the fourth pixel, so the pixels are checked as well as the size.
    EXPECT_EQ(r->images[0]->rgba[4 * 3], 9);
    EXPECT_FALSE(r->images[1].has_value());
    EXPECT_FALSE(r->images[2].has_value());
    ASSERT_EQ(r->mesh.materials.size(), 3u);
    EXPECT_EQ(r->mesh.materials[2].flags, 0x04u);
    EXPECT_EQ(r->mesh.materials[2].texture, 1u);
    EXPECT_EQ(r->animated_surfaces_kept, 1u);
    // Two primitives of six indices each; the kept animated material adds none here.
    EXPECT_EQ(r->mesh.indices.size(), 12u);

    // The light switch on both: every replacement vertex whose colour is its
    // nearest disc vertex's changes exactly as that vertex does; the plain
    // ones change only where their nearest disc vertex does.
    ASSERT_EQ(r->mesh.colour_patches.size(), 1u);
    EXPECT_EQ(r->mesh.colour_patches[0].key, 7u);
    auto disc_colours = colour_bytes(disc);
    auto replaced_colours = colour_bytes(r->mesh);
    const auto disc_off = disc_colours, replaced_off = replaced_colours;
    std::uint32_t disc_mask = 0, replaced_mask = 0;
    ASSERT_TRUE(toggle_colour_patch(disc_mask, disc.colour_patches[0], 7, true, disc_colours));
    ASSERT_TRUE(toggle_colour_patch(replaced_mask, r->mesh.colour_patches[0], 7, true, replaced_colours));
    std::size_t matched = 0, plain_changed = 0;
    for (std::size_t v = 0; v < r->mesh.vertices.size(); ++v) {
        // The replacement's corners are at most 0.1 off while the disc's lie 4 apart: glTF (4, 0,
        // -4.1) becomes game (-4, -4.1, 0), still nearest to corner 3.
        const std::size_t n = nearest(disc, r->mesh.vertices[v]);
        const bool lit = n == 1 || n == 2;
        if (std::equal(&replaced_off[3 * v], &replaced_off[3 * v + 3], &disc_off[3 * n])) {
            ++matched;
            EXPECT_TRUE(std::equal(&replaced_colours[3 * v], &replaced_colours[3 * v + 3], &disc_colours[3 * n]))
                << v;
        } else {
            EXPECT_EQ(replaced_off[3 * v], 128) << v;  // the plain primitive
            const bool changed = !std::equal(&replaced_colours[3 * v], &replaced_colours[3 * v + 3],
                                             &replaced_off[3 * v]);
            EXPECT_EQ(changed, lit) << v;
            plain_changed += changed ? 1 : 0;
        }
    }
    // The coloured primitive gives 4 matches and the plain one 2 changes, at corners 1 and 2. The
    // switch reaches those corners in both primitives, hence 4 patched vertices.
    EXPECT_EQ(matched, 4u);
    EXPECT_EQ(plain_changed, 2u);
    EXPECT_EQ(r->patched_vertices, 4u);
    // And off again: both back where they started.
    ASSERT_TRUE(toggle_colour_patch(replaced_mask, r->mesh.colour_patches[0], 7, false, replaced_colours));
    EXPECT_EQ(replaced_colours, replaced_off);
}

}  // namespace
}  // namespace level_model_scenario_test
