// The character draw's gates: the clip matrix of a camera frame, the cull
// code, flags, depth and draw mode of a character's box, its man-draw alpha
// and the player's gate text; the textured draw's texture list and the
// images each character's parts name in it; and the window title that
// follows the player.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "actor_fixtures.h"
#include "actor_world.h"
#include "character_draw.h"
#include "character_scene.h"
#include "error_text.h"
#include "frame_draw.h"
#include "level_npc_figures.h"
#include "man_sort_looks.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "player_look.h"
#include "solo_npc_actor_host.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"
#include "vision_modes.h"
#include "worker_pool.h"

namespace character_draw_test {
namespace {

using tovik::play::camera_clip_matrix;
using tovik::play::CameraFrame;
using tovik::play::character_draw_state;
using tovik::play::character_gate;
using tovik::play::CharacterGate;
using tovik::play::player_gate_text;

// A camera at the origin looking along +y with z up, 90 degrees wide.
CameraFrame looking_north() {
    CameraFrame frame;
    frame.view[0] = {1, 0, 0, 0};
    frame.view[1] = {0, 1, 0, 0};
    frame.view[2] = {0, 0, 1, 0};
    frame.view[3] = {0, 0, 0, 1};
    frame.fov = std::numbers::pi_v<float> / 2.0f;
    return frame;
}

std::array<float, 4> clip_of(const tovik::ConsoleMatrix& m, float x, float y, float z) {
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c) out[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
    return out;
}

TEST(CharacterDraw, TheClipMatrixPutsTheViewEdgesAtPlusMinusW) {
    const tovik::ConsoleMatrix clip = camera_clip_matrix(looking_north(), 2.0f, 0.5f, 100.0f);
    // Ten units ahead: w is the depth; at the edge of the view x reaches w
    // (twice as wide as high), z of the near plane is -w.
    const auto ahead = clip_of(clip, 0, 10, 0);
    EXPECT_FLOAT_EQ(ahead[3], 10.0f);
    EXPECT_NEAR(clip_of(clip, 20, 10, 0)[0], 10.0f, 1e-4f);
    EXPECT_NEAR(clip_of(clip, 0, 10, 10)[1], 10.0f, 1e-4f);
    const auto near_plane = clip_of(clip, 0, 0.5f, 0);
    EXPECT_NEAR(near_plane[2], -near_plane[3], 1e-5f);
    const auto far_plane = clip_of(clip, 0, 100, 0);
    EXPECT_NEAR(far_plane[2], far_plane[3], 1e-3f);
}

TEST(CharacterDraw, TheGateFollowsTheBoxAgainstTheView) {
    const CameraFrame frame = looking_north();
    const tovik::ConsoleMatrix clip = camera_clip_matrix(frame, 1.0f, 0.1f, 1000.0f);
    struct Case {
        const char* name;
        std::array<float, 3> low, high, at;
        std::uint8_t gate_byte;
        CharacterGate want;
    };
    const Case cases[] = {
        {"inside", {-1, 9, 0}, {1, 11, 2}, {0, 10, 0}, 0, {1, 0x480000u, 10.0f, 1}},
        {"at the side", {5, 9, 0}, {15, 11, 2}, {10, 10, 0}, 0, {2, 0x480000u, 10.0f, 1}},
        {"behind", {-1, -11, 0}, {1, -9, 2}, {0, -10, 0}, 0, {128, 0x80000000u, -10.0f, 0}},
        // Across the near plane: too close to draw with gate byte 0, drawn
        // with the near-plane handling further out or with gate byte 1, and
        // never with gate byte 2.
        {"near, close", {-1, -1, 0}, {1, 1, 2}, {0, 1, 0}, 0, {4, 0x40480000u, 1.0f, 0}},
        {"near, further", {-1, -1, 0}, {1, 3, 2}, {0, 3, 0}, 0, {4, 0x40480000u, 3.0f, 2}},
        {"near, byte 1", {-1, -1, 0}, {1, 1, 2}, {0, 1, 0}, 1, {4, 0x40480000u, 1.0f, 2}},
        {"near, byte 2", {-1, -1, 0}, {1, 3, 2}, {0, 3, 0}, 2, {4, 0x40480000u, 3.0f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CharacterGate gate = character_gate(clip, frame, c.low, c.high, c.at, c.gate_byte);
        EXPECT_EQ(gate.cull_code, c.want.cull_code);
        EXPECT_EQ(gate.flags, c.want.flags);
        EXPECT_FLOAT_EQ(gate.depth, c.want.depth);
        EXPECT_EQ(gate.mode, c.want.mode);
    }
}

TEST(CharacterDraw, TheAlphaFadesCloseToTheCameraAndTheGateTextSaysSo) {
    CharacterGate gate;
    gate.flags = 0x480000u;
    struct Case {
        float depth;
        std::int32_t alpha;
        std::int32_t reference;
        const char* text;
    };
    const Case cases[] = {
        {10.0f, 128, 128, "mode 1, +2e00 0, alpha 0x80 (RGBAQ.A 0x80, ATST GEQUAL 0x80)"},
        {3.0f, 52, 51, "mode 1, +2e00 0, alpha translucent (RGBAQ.A 0x34, ATST GEQUAL 0x33)"},
        {1.0f, 2, 1, "mode 1, +2e00 0, alpha translucent (RGBAQ.A 0x2, ATST GEQUAL 0x1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        gate.depth = c.depth;
        const tovik::ManDrawAlphaState state = character_draw_state(gate, 128, "Player");
        EXPECT_EQ(state.alpha_int, c.alpha);
        EXPECT_EQ(state.test_reference, c.reference);
        EXPECT_EQ(player_gate_text(1, 0, state), c.text);
    }
    gate.depth = 10.0f;
    EXPECT_EQ(player_gate_text(0, 2, character_draw_state(gate, 128, "Player")),
              "mode 0 (not drawn), +2e00 2, alpha 0x80 (RGBAQ.A 0x80, ATST GEQUAL 0x80)");
}

tovik::Texture image(std::uint8_t seed) {
    return tovik::decode_tdx(tovik::test::true_colour_tdx(seed));
}

// A textured level's player and one NPC figure, both the animation tests'
// small character of four parts: the player's images 0..3 (its last part
// untextured, its first with a LOD-1 image), the figure's 10..13 (its second
// with a LOD-1 image); neither has LOD-1 meshes. The camera looks north at
// them from `distance` away.
struct TexturedCharacters {
    static constexpr std::uint32_t kBones = 16;
    tovik::test::RecordingAnimation player_animation, npc_animation;
    tovik::ActorWorld world = tovik::test::empty_world();
    std::uint64_t player = world.add_player(tovik::test::npc_config(), &player_animation,
                                            tovik::ActorAnimationTuning{}, {}, true);
    tovik::AnimationGraphManifest manifest = tovik::test::character_manifest();
    std::unique_ptr<tovik::AnimatedCharacter> body = character();
    std::vector<tovik::Texture> player_textures{image(0), image(1), image(2), image(3)};
    std::vector<bool> player_textured{true, true, true, false};
    std::vector<std::optional<tovik::Texture>> player_lod1{image(50), std::nullopt, std::nullopt,
                                                           std::nullopt};
    std::vector<const tovik::SkmModel*> player_lod1_meshes =
        std::vector<const tovik::SkmModel*>(4, nullptr);
    tovik::SoloNpcActorHost actor_host;
    tovik::NpcAiSystem ai;
    tovik::NpcNodeGraph nodes;
    std::vector<std::shared_ptr<tovik::play::LevelNpcFigure>> figures;
    tovik::WorkerPool pool{0};
    std::ostringstream out;
    std::unique_ptr<tovik::play::CharacterDraw> draw;

    std::unique_ptr<tovik::AnimatedCharacter> character() const {
        return std::make_unique<tovik::AnimatedCharacter>(
            tovik::test::chain_skeleton(kBones), manifest, tovik::test::character_parts(kBones),
            tovik::test::character_curves(), std::vector<tovik::Matrix16>{});
    }

    TexturedCharacters() {
        auto figure = std::make_shared<tovik::play::LevelNpcFigure>();
        figure->figure.character = character();
        figure->figure.textures = {image(10), image(11), image(12), image(13)};
        figure->figure.textured.assign(4, true);
        figure->figure.lod1_textures = {std::nullopt, image(60), std::nullopt, std::nullopt};
        figure->figure.lod1_parts.assign(4, nullptr);
        ai.actors = &actor_host;
        std::uint64_t random = 1;
        figure->controller = std::make_unique<tovik::NpcAiController>(ai, nodes, -1, 0x20, random);
        tovik::SoloActorConfig config = tovik::test::npc_config();
        config.position = {2.0f, 0.0f, 0.0f, 1.0f};
        tovik::SoloActorController controller;
        controller.ai = figure->controller.get();
        figure->actor = world.add_ai_actor(config, &npc_animation, {}, controller, true, {});
        figures.push_back(figure);
        tovik::play::CharacterDrawSources sources;
        sources.world = &world;
        sources.player = player;
        sources.player_character = body.get();
        sources.player_lod1 = player_lod1_meshes;
        sources.figures = &figures;
        sources.activate_all = true;
        sources.player_textures = &player_textures;
        sources.player_textured = &player_textured;
        sources.player_lod1_textures = &player_lod1;
        draw = std::make_unique<tovik::play::CharacterDraw>(sources, pool, out);
    }

    // The texture index of every part entry of the frame drawn from that far.
    std::vector<std::int32_t> frame(float distance, std::uint32_t number) {
        CameraFrame camera = looking_north();
        camera.view[3] = {1.0f, -distance, 1.0f, 1.0f};
        draw->prepare(camera, 640, 480, number);
        std::vector<std::int32_t> indices;
        for (const tovik::MeshPartEntry& entry : draw->mesh().part_entries)
            indices.push_back(entry.texture_index);
        return indices;
    }
};

// The list holds the player's images, the figure's, then the LOD-1 images;
// a part at LOD 0 names its own image by its character's first place plus
// its number, one at LOD 1 its LOD-1 image or, without one, its own; the
// untextured part names none.
TEST(CharacterDraw, EachCharactersPartsNameTheirImagesInTheDrawTextureList) {
    struct Case {
        const char* name;
        float distance;
        std::vector<std::int32_t> want;
    };
    const Case cases[] = {
        {"LOD 0", 4.0f, {0, 1, 2, -1, 4, 5, 6, 7}},
        {"LOD 1", 200.0f, {8, 1, 2, -1, 4, 9, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TexturedCharacters s;
        EXPECT_EQ(s.frame(c.distance, 1), c.want);
        const std::vector<tovik::Texture>& list = s.draw->texture_list();
        ASSERT_EQ(list.size(), 10u);
        for (const auto& [at, seed] : {std::pair{0, 0}, {3, 3}, {4, 10}, {7, 13}, {8, 50}, {9, 60}})
            EXPECT_EQ(list[at].rgba, image(static_cast<std::uint8_t>(seed)).rgba) << at;
        EXPECT_EQ(s.out.str().find("Character draw textures at frame 1 (draw texture list): 10 images, "
                                   "the player's 4, the NPC figures' 4, LOD 1 2\n"),
                  0u)
            << s.out.str();
    }
}

// The list is built once while nothing changes; a look change builds it
// again from the switched player's own textures and LOD-1 meshes, whose
// parts need not number the ones the level started with (at LOD 1 the
// level's would be one mesh per old part), and clears the changed flag.
TEST(CharacterDraw, ASwitchedPlayerIsDrawnFromItsLooksTexturesAndLodOneMeshes) {
    TexturedCharacters s;
    s.frame(200.0f, 1);
    const std::string built = s.out.str();
    s.frame(200.0f, 2);
    EXPECT_EQ(s.out.str(), built) << "nothing changed";

    tovik::PlayerLook look;
    look.body_state = 1;
    look.textures = {image(20), image(21)};
    look.textured = {true, true};
    look.lod1_meshes.assign(2, nullptr);
    look.lod1_textures.assign(2, std::nullopt);
    look.look_changed = true;
    std::vector<tovik::CharacterPart> parts = tovik::test::character_parts(TexturedCharacters::kBones);
    parts.resize(2);
    s.body->replace_parts(std::move(parts));
    s.draw->follow_look(look);
    EXPECT_EQ(s.frame(200.0f, 3), (std::vector<std::int32_t>{0, 1, 2, 6, 4, 5}));
    EXPECT_FALSE(look.look_changed);
    EXPECT_EQ(s.draw->texture_list()[1].rgba, image(21).rgba);
    EXPECT_EQ(s.out.str().substr(built.size()),
              "Character draw textures at frame 3 (draw texture list): 7 images, the player's 2, the NPC "
              "figures' 4, LOD 1 1\n");
}

// A disc whose MANTEX.HOG holds the cool and hot class images; the warm and
// flare ones are found nowhere and draw with ERROR.TDX, the black one is the
// blank entry. Every read is counted.
struct ThermalDisc {
    int reads = 0;
    std::ostringstream* out = nullptr;
    tovik::CharacterMeshHost host() {
        tovik::CharacterMeshHost h;
        h.archive_members = [this](const tovik::HogPath& path) {
            ++reads;
            return path.back() == "MANTEX.HOG"
                       ? std::vector<std::string>{"_THER_COO_----0.TDX", "_THER_HOT_----0.TDX"}
                       : std::vector<std::string>{};
        };
        h.read_member = [this](const tovik::HogPath&, std::string_view member) {
            ++reads;
            return tovik::test::true_colour_tdx(member == "_THER_COO_----0.TDX" ? 31 : 33);
        };
        h.read_file = [this](const tovik::HogPath&) {
            ++reads;
            return tovik::test::true_colour_tdx(39);
        };
        h.read_member_full = h.read_member;
        h.decode_tdx = [](std::span<const std::uint8_t> bytes) { return tovik::decode_tdx(bytes); };
        h.print = [this](std::string_view text) { *out << text; };
        return h;
    }
};

// Outside thermal vision nothing is read; its first frame reads the five
// class images once and builds the list again with them at its end, the
// blank class with ERROR.TDX's image in its place; leaving and entering
// thermal vision reads nothing more. Night vision reads none.
TEST(CharacterDraw, ThermalVisionReadsTheClassImagesOnceAndListsThemLast) {
    TexturedCharacters s;
    ThermalDisc disc;
    disc.out = &s.out;
    tovik::VisionState vision;
    s.draw->follow_vision(vision, disc.host(), "M01");
    s.frame(4.0f, 1);
    vision.mode = 1;
    s.frame(4.0f, 2);
    EXPECT_EQ(disc.reads, 0);
    EXPECT_TRUE(s.draw->thermal_images().empty());
    EXPECT_EQ(s.draw->vision_modes().night, 1);
    const std::string before = s.out.str();

    vision.mode = 2;
    s.frame(4.0f, 3);
    EXPECT_EQ(s.draw->vision_modes().thermal, 1);
    ASSERT_EQ(s.draw->thermal_images().size(), 5u);
    const std::vector<tovik::Texture>& list = s.draw->texture_list();
    ASSERT_EQ(list.size(), 15u);
    EXPECT_EQ(s.draw->thermal_base(), 10);
    for (const auto& [at, seed] : {std::pair{10, 39}, {11, 31}, {12, 39}, {13, 33}, {14, 39}})
        EXPECT_EQ(list[at].rgba, image(static_cast<std::uint8_t>(seed)).rgba) << at;
    const std::string added = s.out.str().substr(before.size());
    EXPECT_NE(added.find("Thermal images (0038dd40 -> 00403a20, D_0053B360 + 2 k, LOD 0): 0 "
                         "texture-cache entry 0 (blank name, not tracked), 1 COMMON/MANTEX.HOG "
                         "_THER_COO_----0.TDX "),
              std::string::npos)
        << added;
    EXPECT_NE(added.find("Character draw textures at frame 3 (draw texture list): 15 images, the "
                         "player's 4, the NPC figures' 4, LOD 1 2, thermal 5 from 10\n"),
              std::string::npos)
        << added;

    const int reads = disc.reads;
    vision.mode = 0;
    s.frame(4.0f, 4);
    vision.mode = 2;
    s.frame(4.0f, 5);
    EXPECT_EQ(disc.reads, reads);
    EXPECT_EQ(s.draw->texture_list().size(), 15u);
    EXPECT_EQ(s.out.str().find("Thermal images", before.size() + added.size()), std::string::npos);
}

// Both characters sorted by the first look of the Man sort table, the
// player's look following `look`.
void sort_by_the_first_look(TexturedCharacters& s, tovik::PlayerLook& look) {
    look.part_indices = {0, 1, 2, 3};
    s.draw->follow_look(look);
    s.figures[0]->figure.appearance = tovik::test::first_look();
    s.figures[0]->figure.part_pair_indexes = {0, 1, 2, 3};
    s.draw->sort_parts(
        [] { return tovik::BodyPackingRecord{&tovik::test::first_look(), true}; },
        [] { return tovik::test::man_sort_table_bytes(); });
}

// The characters' parts sorted by their looks' Man sort: the player's and
// the figure's draw ranges, their surfaces in sort order (positions 1, 2,
// 0, 3 of the look: hair, torso, mouth, strap). Night vision then leaves
// ghosts of each character's last five frames: the first frame none, the
// sixth five per character, each drawn translucent after the characters at
// half to a tenth of the character's alpha; the level's end reports them.
TEST(CharacterDraw, SortedCharactersLeaveNightGhostsOfTheirLastFiveFrames) {
    TexturedCharacters s;
    tovik::PlayerLook look;
    sort_by_the_first_look(s, look);
    tovik::VisionState vision;
    ThermalDisc disc;
    disc.out = &s.out;
    s.draw->follow_vision(vision, disc.host(), "M01");

    s.frame(4.0f, 1);
    const tovik::CharacterDrawOrder& order = s.draw->draw_order();
    ASSERT_EQ(order.draw_ranges.size(), 2u) << s.out.str();
    EXPECT_EQ(order.draw_ranges[0].actor, 0u);
    EXPECT_EQ(order.draw_ranges[0].order, (std::vector<std::uint32_t>{2, 0, 1, 3}));
    EXPECT_EQ(order.draw_ranges[1].actor, *s.figures[0]->actor);
    EXPECT_EQ(order.draw_ranges[1].first_surface, 4u);
    // The sorted surfaces name the parts' images in their new places.
    EXPECT_EQ(s.draw->mesh().surfaces[0].part_entry, 2u);
    EXPECT_NE(s.out.str().find("Man part sort (00390570; MANSORT2.TXT 00403490: 4 records), player "),
              std::string::npos)
        << s.out.str();
    const std::size_t surfaces = s.draw->mesh().surfaces.size();

    vision.mode = 1;
    s.frame(4.0f, 2);
    EXPECT_EQ(s.draw->mesh().surfaces.size(), surfaces) << "no ghost on the first night frame";
    for (std::uint32_t frame = 3; frame <= 7; ++frame) s.frame(4.0f, frame);
    EXPECT_EQ(s.draw->mesh().surfaces.size(), surfaces * 6) << "five ghosts of each character";
    EXPECT_NE(s.out.str().find("Night ghosts at frame 7 (0038804c, D0 7): 2 actors, 10 ghosts "
                               "(player RGBAQ.A 10 20 30 41 51, PTI tag 0x302e4000), 40 surfaces, "),
              std::string::npos)
        << s.out.str();
    const tovik::NightGhostCounters& counters = s.draw->night_ghost_counters();
    EXPECT_EQ(tovik::night_ghost_report(counters),
              "Night ghosts (0038804c, 0053b350 set): 6 frames (2..7), 30 ghosts drawn\n");
    EXPECT_EQ(s.out.str().find("Character draw order: "), std::string::npos) << s.out.str();
    EXPECT_EQ(s.out.str().find("Vision shading at frame "), std::string::npos) << s.out.str();
}

// The sort reads each character's part names, which change only with its
// packing: they are copied on its first frame and kept while the packing
// stands (a part renamed under a standing packing is not seen), copied
// again for a figure whose packing changed or whose character was rebuilt,
// and for the player after a look change.
TEST(CharacterDraw, PartNamesAreCopiedOnceAndAgainOnlyWhenAPackingChanges) {
    TexturedCharacters s;
    tovik::PlayerLook look;
    sort_by_the_first_look(s, look);
    const std::uint64_t npc = *s.figures[0]->actor;
    const auto names = [&](std::uint64_t actor) {
        const auto span = s.draw->draw_order().character_parts(actor);
        return span ? std::vector<std::string>(span->begin(), span->end())
                    : std::vector<std::string>{};
    };
    const auto renamed = [](tovik::AnimatedCharacter& character, const std::string& suffix) {
        std::vector<tovik::CharacterPart> parts = character.parts();
        for (tovik::CharacterPart& part : parts) part.name += suffix;
        character.replace_parts(std::move(parts));
    };

    s.frame(4.0f, 1);
    EXPECT_EQ(s.draw->part_name_copies(), 2u) << "the player's and the figure's";
    const std::vector<std::string> player_names = names(0), figure_names = names(npc);
    ASSERT_EQ(player_names.size(), 4u);
    ASSERT_EQ(figure_names.size(), 4u);
    for (std::uint32_t frame = 2; frame <= 4; ++frame) s.frame(4.0f, frame);
    EXPECT_EQ(s.draw->part_name_copies(), 2u) << "kept across frames";

    renamed(*s.body, "_P");
    renamed(*s.figures[0]->figure.character, "_N");
    s.frame(4.0f, 5);
    EXPECT_EQ(s.draw->part_name_copies(), 2u);
    EXPECT_EQ(names(0), player_names) << "the player's packing stands";
    EXPECT_EQ(names(npc), figure_names) << "the figure's packing stands";

    struct Change {
        const char* name;
        std::function<void()> change;
        std::uint64_t actor;
        std::string suffix;
    };
    const Change changes[] = {
        {"the figure's packing", [&] { s.figures[0]->figure.appearance = tovik::test::second_look(); },
         npc, "_N"},
        {"the figure rebuilt",
         [&] {
             auto rebuilt = s.character();
             renamed(*rebuilt, "_R");
             s.figures[0]->figure.character = std::move(rebuilt);
         },
         npc, "_R"},
        {"the player's look", [&] { look.look_changed = true; }, 0, "_P"},
    };
    std::uint64_t copies = s.draw->part_name_copies();
    std::uint32_t frame = 6;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.change();
        s.frame(4.0f, frame++);
        EXPECT_EQ(s.draw->part_name_copies(), copies + 1);
        const std::vector<std::string> now = names(c.actor);
        ASSERT_EQ(now.size(), 4u);
        for (std::size_t i = 0; i < now.size(); ++i) {
            const std::string& before = c.actor == 0 ? player_names[i] : figure_names[i];
            EXPECT_EQ(now[i], before + c.suffix);
        }
        s.frame(4.0f, frame++);
        EXPECT_EQ(s.draw->part_name_copies(), copies + 1) << "kept again";
        copies = s.draw->part_name_copies();
    }
}

TEST(CharacterDraw, TheWindowTitleFollowsThePlayer) {
    EXPECT_EQ(tovik::play::play_window_title("TESTLVL", {1.04f, -2.0f, 0.3f},
                                             std::numbers::pi_v<float> / 2.0f, 0.5f),
              L"Tovik sandbox | TESTLVL | pos 1.0, -2.0, 0.3 | heading 90.0 | speed cmd 0.50 | "
              L"WASD/E/Q, P pause, O wire");
}

}  // namespace
}  // namespace character_draw_test
