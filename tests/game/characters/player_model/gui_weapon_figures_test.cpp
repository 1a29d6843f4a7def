/*
 * Exercises the GUI drawing of weapon previews, figure callbacks and gun parts against a fake
 * host, so nothing is rendered. Figures plays the host: its services record what reaches them and
 * return matrices that are easy to recognise, while weapon_display and character_display build the
 * widgets that drive the draw functions. Painter wraps a Figures and adds textures, geometry and a
 * light transform for the gun part tests. Refusals are compared as complete message text, and
 * several tests also check that a refused draw leaves no preview, painter or batch behind. Both
 * fixtures hold lambdas that capture this, so they have to be built in place and not copied or
 * moved.
 */
#include "gui_weapon_figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_widget.h"

namespace tovik {
namespace {

using test::error_of;

// Every ordered comparison with NaN is false, which the bounds cases below rely on.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A 1056-byte gun record with its bounds and attach byte written.
GunModel gun_record(float min_x = -1.0f, float max_x = 1.0f, std::uint8_t attach = 0) {
    // The record tracks which of its bytes were written, and reading an unwritten float is an
    // error, so any field the draw reads has to be stored here first.
    GunModel record;
    const auto put = [&](std::size_t at, float value) {
        tovik::gun_store_float(record, at, value);
    };
    const float min[4] = {min_x, -2.0f, -3.0f, 1.0f};
    const float max[4] = {max_x, 2.0f, 3.0f, 1.0f};
    // Each bound is four consecutive floats: min fills 0x3e0 to 0x3ec and max fills 0x3f0 to
    // 0x3fc. On y and z min is always below max, so the x arguments alone decide whether the box
    // counts as ordered.
    for (std::size_t i = 0; i < 4; ++i) {
        put(0x3e0 + 4 * i, min[i]);
        put(0x3f0 + 4 * i, max[i]);
    }
    tovik::gun_store_byte(record, 0x417, attach);
    return record;
}

// record() goes through map::at, which throws std::out_of_range for an absent handle. A draw that
// skipped is_loaded would surface that exception's text instead of the refusal the tests expect.
class Library final : public GuiWeaponModels {
public:
    std::map<std::uint32_t, GunModel> models;
    bool is_loaded(std::uint32_t handle) const override { return models.contains(handle); }
    const GunModel& record(std::uint32_t handle) const override { return models.at(handle); }
};

// Holds the matrix by value, so a recorded call stays comparable after the draw has returned.
struct PreviewCall {
    std::uint32_t handle = 0;
    ConsoleMatrix matrix{};
    std::uint8_t flag = 0;
};

// A matrix of one repeated value is no real transform. It works as a tag: 0.5, 3 or 7 in a result
// tells which source it came from.
ConsoleMatrix filled(float value) {
    ConsoleMatrix m;
    m.fill(value);
    return m;
}

// A figure host whose services record what they are given.
struct Figures {
    GuiFigureHost host;
    Library library;
    GuiDrawList list;
    std::vector<PreviewCall> previews;
    std::vector<std::string> painters;
    // Filled by both the model view and the box view service, in call order, as min then max.
    std::vector<std::pair<ConsoleVector, ConsoleVector>> bounds_seen;
    std::vector<float> fades_seen;
    // The handle reported for a weapon box widget; with the default 0 the box draw ends without a
    // preview.
    std::uint32_t box_model = 0;
    int state_token = 0;

    // The draws need a non-null state to pass on, and the services here ignore it. The pointer
    // really addresses an int, so nothing may read through it as an IeDrawState.
    const IeDrawState* state() const { return reinterpret_cast<const IeDrawState*>(&state_token); }

    Figures() {
        GuiFigureServices& s = host.services;
        s.top_matrix = [](const IeDrawState&) { return filled(0.5f); };
        s.compute_gui_model_view = [this](const ConsoleMatrix& top, const std::array<float, 4>&,
                                          const ConsoleVector& min, const ConsoleVector& max,
                                          const std::array<float, 16>&, float fade) {
            bounds_seen.emplace_back(min, max);
            fades_seen.push_back(fade);
            GuiModelView view;
            // Entry 2 is the one matrix written, and its first element is changed to 9. A preview
            // matrix of 9 followed by 0.5 values therefore proves that the top matrix was handed
            // in and that entry 2 of the view was the one drawn.
            view.matrices[2] = top;
            view.matrices[2][0] = 9.0f;
            view.flag = 0x11;
            return view;
        };
        s.compute_gui_box_view = [this](const ConsoleMatrix&, const std::array<float, 4>& place,
                                        const ConsoleVector& min, const ConsoleVector& max) {
            bounds_seen.emplace_back(min, max);
            // Spreads the first placement value over the matrix. The character widgets sit at x 7,
            // so their box preview has to arrive as all sevens.
            return filled(place[0]);
        };
        s.loadout_weapon_box_model = [this](gui::Widget&, std::uint32_t) { return box_model; };
        s.draw_hud_weapon_preview = [this](GuiDrawList&, const IeDrawState*, std::uint32_t h,
                                           const GuiWeaponModels&, const ConsoleMatrix& m,
                                           std::uint8_t flag) {
            previews.push_back({h, m, flag});
        };
        s.draw_roster_figure = [this](GuiDrawList&, gui::Widget&, const GuiWeaponModels*) {
            painters.push_back("roster");
        };
        s.draw_loadout_figure = [this](GuiDrawList&, gui::Widget&, const GuiWeaponModels*) {
            painters.push_back("loadout");
        };
        s.draw_stats_figure = [this](GuiDrawList&, gui::Widget&, const GuiWeaponModels*) {
            painters.push_back("stats");
        };
    }
};

gui::Widget weapon_display(std::int32_t model, float fade) {
    gui::Widget widget;
    widget.type = 26;
    widget.rect = {10, 20, 30, 40};
    // The reference points into the widget's own data, so the two stores below are what the
    // returned widget carries.
    auto& data = gui::store_new_record(widget.data.weapon_display);
    data.model = model;
    data.fade = fade;
    return widget;
}

// The callback number is the widget's whole figure data here, so it alone selects which painter or
// weapon box the draw runs.
gui::Widget character_display(std::uint32_t callback) {
    gui::Widget widget;
    widget.type = 28;
    widget.rect = {7, 8, 9, 10};
    widget.data.figure_callback = callback;
    return widget;
}

TEST(GuiWeaponDisplay, RefusesWhatItCannotDraw) {
    struct Case {
        bool library;
        bool loaded;
        bool state;
        std::string error;
    };
    // Each case takes away one requirement and leaves the other two met, so a message can come
    // from that requirement alone.
    const Case cases[] = {
        {false, true, true, "00440580: GuiWeaponDisplay model 5 without --weapon-models"},
        {true, false, true, "00440580: weapon model handle 5 is not loaded"},
        {true, true, false, "00440580: GuiWeaponDisplay without the IE matrix stack"},
    };
    for (const Case& c : cases) {
        Figures f;
        if (c.loaded) f.library.models[5] = gun_record();
        gui::Widget widget = weapon_display(5, 0.0f);
        EXPECT_EQ(error_of([&] {
                      draw_gui_weapon_display(f.host, c.library ? &f.library : nullptr, f.list,
                                              c.state ? f.state() : nullptr, widget);
                  }),
                  c.error);
        EXPECT_TRUE(f.previews.empty());
    }
}

// A model is drawn when fade is below 1, the attach byte is 0 and the bounds are ordered. A fade
// of 0.999 still draws while 1 does not. The order test behaves as min <= max: 2 and 2 draw, 1 and
// -1 do not, and NaN on either side makes the comparison false, so nothing is drawn. None of these
// skips is an error.
TEST(GuiWeaponDisplay, DrawsOnlyUnfadedModelsWithOrderedBounds) {
    struct Case {
        float fade;
        float min_x, max_x;
        std::uint8_t attach;
        bool drawn;
    };
    const Case cases[] = {
        {0.0f, -1.0f, 1.0f, 0, true},  {0.999f, -1.0f, 1.0f, 0, true},
        {1.0f, -1.0f, 1.0f, 0, false}, {0.0f, -1.0f, 1.0f, 1, false},
        {0.0f, 1.0f, -1.0f, 0, false}, {0.0f, kNaN, 1.0f, 0, false},
        {0.0f, -1.0f, kNaN, 0, false}, {0.0f, 2.0f, 2.0f, 0, true},
    };
    for (const Case& c : cases) {
        Figures f;
        f.library.models[5] = gun_record(c.min_x, c.max_x, c.attach);
        gui::Widget widget = weapon_display(5, c.fade);
        draw_gui_weapon_display(f.host, &f.library, f.list, f.state(), widget);
        // A wrong count has to stop the test here, because the checks below index previews[0].
        ASSERT_EQ(f.previews.size(), c.drawn ? 1u : 0u) << c.fade << " " << c.min_x;
        if (!c.drawn) continue;
        ConsoleMatrix expected = filled(0.5f);
        expected[0] = 9.0f;
        EXPECT_EQ(f.previews[0].handle, 5u);
        EXPECT_EQ(f.previews[0].matrix, expected);
        EXPECT_EQ(f.previews[0].flag, 0x11);
        EXPECT_EQ(f.fades_seen, std::vector<float>{c.fade});
        EXPECT_EQ(f.bounds_seen[0].first, (ConsoleVector{c.min_x, -2.0f, -3.0f, 1.0f}));
        EXPECT_EQ(f.bounds_seen[0].second, (ConsoleVector{c.max_x, 2.0f, 3.0f, 1.0f}));
    }
}

TEST(GuiWeaponDisplay, UnwrittenBoundsNameTheModel) {
    Figures f;
    GunModel record = gun_record();
    // Offset 0x3f4 is max y. Clearing a single byte of it is enough to make the whole float
    // unreadable, although min and the rest of max are still written.
    tovik::gun_clear_written(record, 0x3f4, 1);
    // The reason is taken from the reader itself, so the test pins the prefix that each draw adds
    // and not the reader's wording. An empty reason would mean that the float could still be read.
    const std::string reason = error_of([&] { (void)tovik::gun_record_float(record, 0x3f4); });
    ASSERT_FALSE(reason.empty());
    f.library.models[5] = record;
    gui::Widget widget = weapon_display(5, 0.0f);
    EXPECT_EQ(
        error_of([&] { draw_gui_weapon_display(f.host, &f.library, f.list, f.state(), widget); }),
        "00440580: model 5 bounds +3e0: " + reason);
    // The same record goes through the weapon box path, which has to wrap the same reason in its
    // own prefix. Both prefixes name +3e0, where the bounds start, even though the unwritten byte
    // lies in the second vector.
    Figures box;
    box.library.models[6] = record;
    box.box_model = 6;
    gui::Widget boxed = character_display(kAttachedWeaponBoxCallback);
    EXPECT_EQ(error_of([&] {
                  draw_gui_character_display(box.host, &box.library, box.list, box.state(), boxed);
              }),
              "002bf4b0: model 6 bounds +3e0: " + reason);
}

// The callback number must match exactly, and one number leads to one painter. 0x2c2341 is just
// one above the loadout callback, yet it is refused, and the message prints it in decimal as
// 2892609.
TEST(GuiCharacterDisplay, DispatchesFiguresByCallback) {
    struct Case {
        std::uint32_t callback;
        std::string painter;
    };
    for (const Case& c :
         {Case{0x2a5460, "roster"}, Case{0x2c2340, "loadout"}, Case{0x35df30, "stats"}}) {
        Figures f;
        gui::Widget widget = character_display(c.callback);
        // Library and state are both null: the three painter callbacks do not need them, unlike
        // the weapon boxes.
        draw_gui_character_display(f.host, nullptr, f.list, nullptr, widget);
        EXPECT_EQ(f.painters, std::vector<std::string>{c.painter});
    }
    Figures f;
    gui::Widget other = character_display(0x2c2341);
    EXPECT_EQ(
        error_of([&] { draw_gui_character_display(f.host, &f.library, f.list, f.state(), other); }),
        "GuiCharacterDisplay: callback 2892609 is not hosted");
    EXPECT_TRUE(f.painters.empty());
    // An unset service has to be noticed before it is called, so that the refusal can name it.
    // This callback was painted in the loop above, so the missing service is the sole difference.
    f.host.services.draw_stats_figure = nullptr;
    gui::Widget stats = character_display(kStatsFigureCallback);
    EXPECT_EQ(
        error_of([&] { draw_gui_character_display(f.host, &f.library, f.list, f.state(), stats); }),
        "GUI figures: the host has no draw_stats_figure service (the GUI drawing does not "
        "provide it yet).");
}

// Both box callbacks take their model from loadout_weapon_box_model and then behave alike. A
// handle of 0 ends the draw before any requirement is checked. Otherwise a library, a loaded model
// and a state are each required, and a missing one is an error, while a non-zero attach byte or
// inverted bounds skip the preview silently.
TEST(GuiCharacterDisplay, WeaponBoxes) {
    struct Case {
        std::uint32_t callback;
        std::uint32_t model;
        bool library, loaded, state;
        std::uint8_t attach;
        std::string error;
        bool drawn;
    };
    const Case cases[] = {
        // Model 0 draws nothing and needs nothing.
        {kListedWeaponBoxCallback, 0, false, false, false, 0, "", false},
        {kAttachedWeaponBoxCallback, 0, false, false, false, 0, "", false},
        {kListedWeaponBoxCallback, 4, false, true, true, 0,
         "002bf4b0: the loadout weapon box model 4 without --weapon-models", false},
        {kListedWeaponBoxCallback, 4, true, false, true, 0,
         "002bf4b0: weapon model handle 4 is not loaded", false},
        {kAttachedWeaponBoxCallback, 4, true, true, false, 0,
         "002bf4b0: the weapon box without the IE matrix stack", false},
        {kAttachedWeaponBoxCallback, 4, true, true, true, 1, "", false},
        {kAttachedWeaponBoxCallback, 4, true, true, true, 0, "", true},
        {kListedWeaponBoxCallback, 4, true, true, true, 0, "", true},
    };
    for (const Case& c : cases) {
        Figures f;
        f.box_model = c.model;
        if (c.loaded) f.library.models[4] = gun_record(-1.0f, 1.0f, c.attach);
        gui::Widget widget = character_display(c.callback);
        EXPECT_EQ(error_of([&] {
                      draw_gui_character_display(f.host, c.library ? &f.library : nullptr, f.list,
                                                 c.state ? f.state() : nullptr, widget);
                  }),
                  c.error);
        ASSERT_EQ(f.previews.size(), c.drawn ? 1u : 0u) << c.callback << " " << c.model;
        if (!c.drawn) continue;
        EXPECT_EQ(f.previews[0].handle, 4u);
        EXPECT_EQ(f.previews[0].matrix, filled(7.0f));  // the box view of the widget's placement
        // The box view service returns a bare matrix, so unlike the 0x11 of the model view this
        // flag comes from the box draw itself.
        EXPECT_EQ(f.previews[0].flag, 0x80);
    }
    // Inverted bounds draw nothing.
    Figures f;
    f.box_model = 4;
    f.library.models[4] = gun_record(1.0f, -1.0f);
    gui::Widget widget = character_display(kListedWeaponBoxCallback);
    draw_gui_character_display(f.host, &f.library, f.list, f.state(), widget);
    EXPECT_TRUE(f.previews.empty());
}

// The tests write a chunk as {program, 1, false, bytes}, where the first and last values decide
// whether the mesh is hosted. The texture argument is an index into the gun's textures.
GunPartMesh part_mesh(std::vector<GunPartChunk> chunks, std::int16_t texture) {
    GunPartMesh mesh;
    mesh.chunks = std::move(chunks);
    mesh.texture_slot = texture;
    return mesh;
}

// The decoded mesh is cached by handle and part, but the hosted check runs on each request. Parts
// 2 and 3 are therefore decoded once and still refused twice.
TEST(GuiGunPartMesh, DecodesOnceAndRefusesUnhostedProgramsEveryTime) {
    Figures f;
    const GunModel record = gun_record();
    std::vector<std::pair<std::uint32_t, std::uint64_t>> decoded;
    f.host.services.decode_gun_part = [&](std::uint32_t h, const GunModel&, std::uint64_t part,
                                          std::int32_t lod) {
        EXPECT_EQ(lod, 0);
        decoded.emplace_back(h, part);
        // Part 1 is hosted because 40 bytes is acceptable for program 8. Part 2 has the same
        // program with too many bytes, part 3 has a program that is not accepted at all, and any
        // later part makes the decoder itself fail.
        if (part == 1) return part_mesh({{8, 1, false, 40}, {12, 1, false, 0}}, 2);
        if (part == 2) return part_mesh({{8, 1, false, 80}}, 2);
        if (part == 3) return part_mesh({{22, 1, false, 48}}, 2);
        throw std::runtime_error("descriptors run past the HOG");
    };
    const auto first = gui_gun_part_mesh(f.host, 9, record, 1);
    const auto second = gui_gun_part_mesh(f.host, 9, record, 1);
    EXPECT_EQ(first, second);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(error_of([&] { gui_gun_part_mesh(f.host, 9, record, 2); }),
                  "003855d0: model 9 part 2 runs a WX1 program that is not hosted");
        EXPECT_EQ(error_of([&] { gui_gun_part_mesh(f.host, 9, record, 3); }),
                  "003855d0: model 9 part 3 runs a WX1 program that is not hosted");
    }
    // A decoder exception is passed on with the model and part put in front of its text.
    EXPECT_EQ(error_of([&] { gui_gun_part_mesh(f.host, 9, record, 4); }),
              "003855d0: model 9 part 4: descriptors run past the HOG");
    // Part 1 was requested twice and parts 2 and 3 twice each, so a repeated decode would show up
    // as an extra pair here.
    const std::vector<std::pair<std::uint32_t, std::uint64_t>> once = {
        {9, 1}, {9, 2}, {9, 3}, {9, 4}};
    EXPECT_EQ(decoded, once);
}

TEST(GuiGunPartMesh, HostedPrograms) {
    struct Case {
        std::int16_t program;
        std::uint32_t bytes;
        bool hosted;
    };
    // Programs 12 and 14 pass at the sizes tried, even 0 and 500. Programs 8 and 10 need a byte
    // count from 40 to 79: 39 and 80 fall just outside. Programs 9 and 0 are refused with 48
    // bytes, which would be enough for 8 or 10.
    const Case cases[] = {{12, 0, true},  {14, 500, true}, {8, 40, true},  {10, 79, true},
                          {8, 39, false}, {10, 80, false}, {9, 48, false}, {0, 48, false}};
    for (const Case& c : cases) {
        // The first chunk is always hosted, so the verdict depends on the second one. A check that
        // stopped after the first chunk would wrongly accept the last four cases.
        EXPECT_EQ(
            gun_part_mesh_hosted(part_mesh({{12, 1, false, 0}, {c.program, 1, false, c.bytes}}, 0)),
            c.hosted)
            << c.program << " " << c.bytes;
    }
    // With no chunks there is no program to refuse.
    EXPECT_TRUE(gun_part_mesh_hosted(part_mesh({}, 0)));
}

// The width serves as the texture's identity: the upload log stores it, and texture id n in
// Painter has width n + 1.
Texture texture_of(std::uint32_t width) {
    Texture t;
    t.width = width;
    t.height = 1;
    t.rgba.assign(width * 4, 0x7f);
    return t;
}

// A figure painter's part: two triangles over four vertices, or none.
struct Painter {
    Figures f;
    std::vector<Texture> textures = {texture_of(1), texture_of(2), texture_of(3), texture_of(4)};
    std::vector<std::pair<std::uint32_t, std::uint32_t>> uploads;  // slot, texture width
    GuiFigureGeometry geometry;
    // The slot the fake geometry service reports as bound. Setting it to 0 makes the service hand
    // back the gun texture slot it was given.
    std::uint32_t bound_slot = 0x90300001;
    GuiGunPartPaint paint;

    Painter() {
        // Vertex 1 has light values above, below and between the limits, and a negative u, so one
        // vertex reaches both clamps and the coordinate offset. The two triangles share the edge
        // between vertices 0 and 2.
        geometry.vertices = {{{1, 2, 3}, {10, 20, 30}, 0.25f, 0.5f},
                             {{4, 5, 6}, {300, -4, 0.5f}, -1.0f, 2.0f},
                             {{7, 8, 9}, {0, 0, 0}, 0.0f, 0.0f},
                             {{0, 0, 1}, {1, 1, 1}, 1.0f, 1.0f}};
        geometry.triangles = {{0, 1, 2}, {2, 3, 0}};
        f.host.services.set_texture = [this](std::uint32_t slot, const Texture& t) {
            uploads.emplace_back(slot, t.width);
        };
        f.host.services.draw_gui_part_geometry =
            [this](std::uint32_t, std::uint64_t, const GunPartMesh&, const GunPalette&,
                   std::uint32_t gun_slot, GuiFigureGeometry& out) {
                // The geometry must arrive empty on each call; otherwise vertices from an earlier
                // part would leak into this one.
                EXPECT_TRUE(out.vertices.empty() && out.triangles.empty());
                out = geometry;
                return bound_slot == 0 ? gun_slot : bound_slot;
            };
        paint.gun_textures = &textures;
        paint.list = &f.list;
        paint.draw_state = 0x3870c0;
        paint.matrix = filled(3.0f);
        // A light transform that shows what it was given.
        paint.light = [](const std::array<float, 3>& l, std::int32_t limit) {
            std::array<std::int32_t, 3> out{};
            // Floors first and then limits, so light 300, -4 and 0.5 becomes 255, 0 and 0.
            for (std::size_t i = 0; i < 3; ++i)
                out[i] = std::clamp(static_cast<std::int32_t>(std::floor(l[i])), 0, limit);
            return out;
        };
    }
};

// The chunk programs choose the colour. With 12 and 14 together each vertex gets a constant 127 in
// all four channels and its light is ignored; with 12 and 8 the light goes through the paint's
// transform with limit 255 and alpha is 128. Position, coordinates and batch settings are the same
// in both cases.
TEST(GuiGunPart, VerticesFollowTheColourAndCoordinateRules) {
    struct Case {
        std::vector<GunPartChunk> chunks;
        bool flare;
    };
    const Case cases[] = {{{{12, 1, false, 0}, {14, 1, false, 0}}, true},
                          {{{12, 1, false, 0}, {8, 1, false, 48}}, false}};
    for (const Case& c : cases) {
        Painter p;
        const GunPartMesh mesh = part_mesh(c.chunks, 2);
        draw_gui_gun_part(p.f.host, p.paint, mesh, GunPalette{}, 9, 1);
        ASSERT_EQ(p.f.list.batches.size(), 1u);
        const GuiBatch& batch = p.f.list.batches[0];
        EXPECT_EQ(batch.flags, 1u);
        EXPECT_EQ(batch.slot, 0x90300001u);
        EXPECT_EQ(batch.flush, 0x3870c0u);
        EXPECT_EQ(batch.clip_matrix, filled(3.0f));
        EXPECT_TRUE(batch.own_clip);
        EXPECT_EQ(batch.texture_flags, 32u);
        EXPECT_EQ(batch.strips, std::vector<std::int32_t>{6});
        // Triangles are written out corner by corner, so the shared vertices 0 and 2 appear twice:
        // four source vertices become six, all in the single strip of length 6.
        const std::uint32_t order[] = {0, 1, 2, 2, 3, 0};
        ASSERT_EQ(batch.vertices.size(), 6u);
        for (std::size_t k = 0; k < 6; ++k) {
            const GuiFigureVertex& s = p.geometry.vertices[order[k]];
            GuiVertex expected;
            expected.x = s.position[0];
            expected.y = s.position[1];
            expected.z = s.position[2];
            expected.w = 1.0f;
            if (c.flare) {
                expected.r = expected.g = expected.b = expected.a = 127;
            } else {
                const auto colour = p.paint.light(s.light, 255);
                expected.r = colour[0];
                expected.g = colour[1];
                expected.b = colour[2];
                expected.a = 128;
            }
            // Both coordinates are shifted by 2048. For vertex 1, u of -1 becomes 2047 and v of 2
            // becomes 2050.
            expected.s = s.u + 2048.0f;
            expected.t = s.v + 2048.0f;
            // The extra word holds the bit pattern of 1.0f, not the integer 1.
            expected.extra_word = std::bit_cast<std::uint32_t>(1.0f);
            EXPECT_EQ(batch.vertices[k], expected) << c.flare << " vertex " << k;
        }
        if (!c.flare) {
            EXPECT_EQ(batch.vertices[1].r, 255);  // 300 limited
            EXPECT_EQ(batch.vertices[1].g, 0);
        }
    }
}

TEST(GuiGunPart, EachTextureIdIsUploadedOnce) {
    Painter p;
    // The same host serves six draws. Uploads follow the first use of an id, so the order is 2, 0,
    // 3, and the repeats add a batch without another upload. Id 2 goes to slot 0x80000002 and has
    // width 3.
    for (std::int16_t id : {2, 2, 0, 2, 0, 3})
        draw_gui_gun_part(p.f.host, p.paint, part_mesh({{12, 1, false, 0}}, id), GunPalette{}, 9,
                          1);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> uploads = {
        {0x80000002u, 3}, {0x80000000u, 1}, {0x80000003u, 4}};
    EXPECT_EQ(p.uploads, uploads);
    EXPECT_EQ(p.f.list.batches.size(), 6u);

    // The own geometry binds the gun texture slot.
    Painter own;
    // With 0 here the fake returns the slot passed in, so the batch shows which slot the draw
    // offered for id 1.
    own.bound_slot = 0;
    draw_gui_gun_part(own.f.host, own.paint, part_mesh({{12, 1, false, 0}}, 1), GunPalette{}, 9, 1);
    ASSERT_EQ(own.f.list.batches.size(), 1u);
    EXPECT_EQ(own.f.list.batches[0].slot, 0x80000001u);
}

TEST(GuiGunPart, RefusalsAndEmptyParts) {
    struct Case {
        std::int16_t texture;
        std::string error;
    };
    // Four textures exist, so valid ids run from 0 to 3 and the cases sit just outside both ends.
    // The id is checked before anything is uploaded.
    for (const Case& c : {Case{-1, "0038af40: model 9 part 5 texture id -1 not decoded"},
                          Case{4, "0038af40: model 9 part 5 texture id 4 not decoded"}}) {
        Painter p;
        EXPECT_EQ(error_of([&] {
                      draw_gui_gun_part(p.f.host, p.paint, part_mesh({}, c.texture), GunPalette{},
                                        9, 5);
                  }),
                  c.error);
        EXPECT_TRUE(p.uploads.empty());
        EXPECT_TRUE(p.f.list.batches.empty());
    }
    // No triangles: the texture is installed but no batch appended.
    Painter empty;
    empty.geometry.triangles.clear();
    draw_gui_gun_part(empty.f.host, empty.paint, part_mesh({{8, 1, false, 48}}, 1), GunPalette{}, 9,
                      5);
    EXPECT_TRUE(empty.f.list.batches.empty());
    EXPECT_EQ(empty.uploads.size(), 1u);
    // A triangle past the geometry's vertices is refused.
    Painter broken;
    // Index 4 is the first one past the four vertices. The batch must be appended after the
    // indices have been checked, or a partly filled one would remain in the list.
    broken.geometry.triangles = {{0, 1, 4}};
    EXPECT_EQ(error_of([&] {
                  draw_gui_gun_part(broken.f.host, broken.paint, part_mesh({{12, 1, false, 0}}, 1),
                                    GunPalette{}, 9, 5);
              }),
              "0038af40: model 9 part 5: triangle vertex 4 outside its 4 vertices");
    EXPECT_TRUE(broken.f.list.batches.empty());
}

}  // namespace
}  // namespace tovik
