// The weapon figures of GuiWeaponDisplay widgets, drawn from a gun model
// added to the front end's weapon library on a generated disc image.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "error_text.h"
#include "font_disc_fixture.h"
#include "frontend_disc.h"
#include "frontend_disc_fixture.h"
#include "gui_widget.h"
#include "gun_model.h"
#include "gun_part_fixture.h"
#include "ie_draw_state.h"
#include "iso_fixture.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"

namespace frontend_weapon_figures_test {

namespace disc_test = tovik::disc_test;
using tovik::GunModel;
using tovik::test::error_of;

// A one-part gun: no holster, flash, light or hidden part, drawn where it
// stands, its eleven bones at rest, its bounds (-1, -1, -1) to (1, 1, 1).
GunModel one_part_gun() {
    GunModel base;
    tovik::gun_store_byte(base, 0x40C, 1);
    // These five role bytes take 0xFF, which stands for no part.
    for (std::size_t role = 0x410; role <= 0x414; ++role) tovik::gun_store_byte(base, role, 0xFF);
    tovik::gun_store_byte(base, 0x415, 0);
    tovik::gun_store_byte(base, 0x417, 0);
    // Bone records are 0x20 bytes apart from 0x150, with three floats at the start and an index at
    // +0xC. Bone 10 lies at 0x290 and stores 9 at 0x29C, so the bones form a chain; bone 0 gets no
    // index.
    for (std::size_t i = 0; i <= 10; ++i) {
        for (std::size_t k = 0; k < 3; ++k) tovik::gun_store_float(base, 0x150 + 0x20 * i + 4 * k, 0.0F);
        if (i > 0) tovik::gun_store_u32(base, 0x15C + 0x20 * i, static_cast<std::uint32_t>(i - 1));
    }
    // Two rows of four floats: the lower bounds at 0x3E0 and the upper ones at 0x3F0. The refusal
    // cases below spoil one float of either row.
    for (std::size_t k = 0; k < 4; ++k) {
        tovik::gun_store_float(base, 0x3E0 + 4 * k, -1.0F);
        tovik::gun_store_float(base, 0x3F0 + 4 * k, 1.0F);
    }
    return base;
}

// Holds a generated disc image, the front end disc opened on it and one weapon widget. Members are
// destroyed in reverse order, so the disc goes before the image it was built on, and the temporary
// directory goes last. The library is a plain pointer obtained from the disc and must not be used
// after it.
struct Figures {
    disc_test::TempDir dir;
    std::unique_ptr<disc_test::OpenImage> opened;
    std::unique_ptr<tovik::FrontendDisc> disc;
    tovik::WeaponModelLibrary* library = nullptr;
    tovik::IeDrawState state;
    tovik::gui::Widget widget;

    Figures() {
        tovik::frontend_fixture::DiscFiles which;
        which.figures = true;
        const auto iso = disc_test::make_iso(dir.path(), "frontend", tovik::frontend_fixture::disc_files(which));
        opened = std::make_unique<disc_test::OpenImage>(iso);
        // The callback ignores its arguments and returns empty registries, as the figures need no
        // awards.
        disc = std::make_unique<tovik::FrontendDisc>(
            opened->image, iso,
            [](const tovik::Script&, const tovik::StringPool&, const std::vector<std::string>&) {
                return tovik::AwardRegistries{};
            });
        library = disc->weapons();
        widget.type = 26;
        widget.rect = {0, 100, 200, 100};
        // Gives the widget its weapon display record; add() and the tests write through it, so
        // this has to come first.
        tovik::gui::store_new_record(widget.data.weapon_display);
    }
    // Adds the gun with its part's texture id; the widget shows it.
    std::uint32_t add(GunModel model, std::int16_t texture, std::uint16_t program = 8) {
        tovik::test::GunPartFixture part(
            std::vector<tovik::test::SkmChunkSpec>{tovik::test::GunPartFixture::spec(program)}, std::move(model));
        // Part 0's texture id is a 16-bit field at 0x3C0, hence the cast from the signed id.
        tovik::gun_store_u16(part.model, 0x3C0, static_cast<std::uint16_t>(texture));
        // The part fixture ends with this call, so the library is given its own shared copy of the
        // hog bytes.
        const std::uint32_t handle =
            library->add_model(part.model, std::make_shared<const std::vector<std::uint8_t>>(part.hog));
        widget.data.weapon_display->model = static_cast<std::int32_t>(handle);
        return handle;
    }
    // Starts from an empty list on every call, so the batch count belongs to one draw, while the
    // draw state is carried over between calls.
    tovik::GuiDrawList draw(std::uint32_t tick = 0) {
        tovik::GuiDrawList list;
        tovik::draw_weapon_display(*disc, list, &state, widget, tick);
        return list;
    }
};

TEST(FrontendWeaponFigures, APartBecomesOneLitTexturedBatchWithItsSlotKept) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    Figures f;
    const auto texture = static_cast<std::int16_t>(
        f.library->register_texture({"GUN.TDX", 0, 0}, tovik::test::true_colour_tdx(3)));
    f.add(one_part_gun(), texture);
    // Counted after the gun is added but before it is drawn, because it is the first draw that
    // adds the picture to the disc's textures.
    const std::size_t pictures = f.disc->textures().size();

    const tovik::GuiDrawList first = f.draw();
    ASSERT_EQ(first.batches.size(), 1U);
    const tovik::GuiBatch& batch = first.batches[0];
    EXPECT_EQ(batch.flags, 1U);
    // The same number appears as 003836b0 in the part errors further down.
    EXPECT_EQ(batch.flush, 0x3836B0U);
    EXPECT_EQ(batch.texture_flags, 32U);
    EXPECT_TRUE(batch.own_clip);
    ASSERT_EQ(batch.vertices.size(), 3U);  // one triangle
    EXPECT_EQ(batch.strips, std::vector<std::int32_t>{3});
    for (const tovik::GuiVertex& v : batch.vertices) {
        EXPECT_EQ(v.a, 128);  // opaque, not a flare
        EXPECT_EQ(v.w, 1.0F);
        EXPECT_GE(v.s, 2048.0F);
    }
    EXPECT_GE(batch.slot, 0x8000U);
    ASSERT_EQ(f.disc->textures().size(), pictures + 1);
    const tovik::Texture* picture = f.disc->picture(static_cast<std::int32_t>(batch.slot));
    ASSERT_NE(picture, nullptr);
    // Decoding the registered bytes directly must give the same pixels, which shows that the slot
    // holds this gun's texture and not the error picture.
    EXPECT_EQ(picture->rgba, tovik::decode_tdx(tovik::test::true_colour_tdx(3)).rgba);

    // Redrawn: the same slot, no new picture.
    const tovik::GuiDrawList second = f.draw();
    ASSERT_EQ(second.batches.size(), 1U);
    EXPECT_EQ(second.batches[0].slot, batch.slot);
    EXPECT_EQ(second.batches[0].vertices, batch.vertices);
    EXPECT_EQ(f.disc->textures().size(), pictures + 1);

    // A library change rebuilds the caches: a new slot, the old one stays.
    f.library->register_texture({"OTHER.TDX", 0, 0}, tovik::test::true_colour_tdx(4));
    const tovik::GuiDrawList third = f.draw();
    ASSERT_EQ(third.batches.size(), 1U);
    EXPECT_NE(third.batches[0].slot, batch.slot);
    EXPECT_EQ(f.disc->textures().size(), pictures + 2);
    EXPECT_NE(f.disc->picture(static_cast<std::int32_t>(batch.slot)), nullptr);
}

TEST(FrontendWeaponFigures, AnEmptyLibraryTextureDrawsTheErrorPicture) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    Figures f;
    // Registering empty bytes still yields a valid id. That is why the draw falls back to a
    // picture here, while an id the library doesn't have raises an error.
    const auto texture =
        static_cast<std::int16_t>(f.library->register_texture({"GONE.TDX", 0, 0}, std::vector<std::uint8_t>{}));
    f.add(one_part_gun(), texture);
    const tovik::GuiDrawList list = f.draw();
    ASSERT_EQ(list.batches.size(), 1U);
    const tovik::Texture* picture = f.disc->picture(static_cast<std::int32_t>(list.batches[0].slot));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->rgba, tovik::decode_tdx(tovik::test::true_colour_tdx(6)).rgba);  // the disc's ERROR.TDX
}

TEST(FrontendWeaponFigures, SilentCasesAndRefusals) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    Figures f;
    const auto texture = static_cast<std::int16_t>(
        f.library->register_texture({"GUN.TDX", 0, 0}, tovik::test::true_colour_tdx(3)));
    GunModel inverted = one_part_gun();
    // The first upper bound becomes -2, below the lower bound of -1.
    tovik::gun_store_float(inverted, 0x3F0, -2.0F);
    GunModel attached = one_part_gun();
    // A nonzero byte at 0x417 marks the gun as attached, and such a gun is skipped silently.
    tovik::gun_store_byte(attached, 0x417, 1);
    GunModel unbounded = one_part_gun();
    // 0x3E8 is the third lower bound, 8 bytes into the row at 0x3E0. Its four bytes now count as
    // never written, which raises an error where inverted bounds just draw nothing.
    tovik::gun_clear_written(unbounded, 0x3E8, 4);

    struct Case {
        const char* name;
        std::function<void(Figures&)> set_up;
        std::string error;  // empty: nothing drawn, nothing raised
    };
    // The cases share one Figures, so the library keeps growing and a handle can't be written down
    // beforehand; %h stands for it. An expected text ending in a space is matched as a prefix.
    const Case cases[] = {
        {"faded out", [&](Figures& g) { g.add(one_part_gun(), texture); g.widget.data.weapon_display->fade = 1.0F; }, ""},
        {"inverted bounds", [&](Figures& g) { g.add(inverted, texture); }, ""},
        {"attached", [&](Figures& g) { g.add(attached, texture); }, ""},
        {"no model", [&](Figures& g) { g.widget.data.weapon_display->model = 99; },
         "00440580: weapon model handle 99 is not loaded"},
        {"texture id past the library",
         [&](Figures& g) { g.add(one_part_gun(), 40); },
         "003836b0: model %h part 0 texture id 40 not loaded"},
        {"a WX1 program", [&](Figures& g) { g.add(one_part_gun(), texture, 9); },
         "003836b0: model %h part 0 runs a WX1 program that is not hosted"},
        {"unwritten bounds", [&](Figures& g) { g.add(unbounded, texture); },
         "00440580: model %h bounds +3e0: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case sets the fade to 1, which would hide the figure in every later case if it
        // stayed.
        f.widget.data.weapon_display->fade = 0.0F;
        c.set_up(f);
        std::string expected = c.error;
        // Read after the set-up, since add() is what puts the new handle in the widget.
        const std::string handle = std::to_string(f.widget.data.weapon_display->model);
        if (const auto at = expected.find("%h"); at != std::string::npos) expected.replace(at, 2, handle);
        tovik::GuiDrawList list;
        const std::string error = error_of([&] { tovik::draw_weapon_display(*f.disc, list, &f.state, f.widget, 0); });
        if (expected.empty() || expected.back() != ' ')
            EXPECT_EQ(error, expected);
        else
            EXPECT_EQ(error.rfind(expected, 0), 0U) << error;
        // Holds for the refusals too: a draw that raises an error leaves no partial batch behind.
        EXPECT_TRUE(list.batches.empty());
    }
    // Puts a drawable gun back in the widget, so that the null draw state is the one thing left to
    // refuse.
    f.add(one_part_gun(), texture);
    tovik::GuiDrawList list;
    EXPECT_EQ(error_of([&] { tovik::draw_weapon_display(*f.disc, list, nullptr, f.widget, 0); }),
              "00440580: GuiWeaponDisplay without the IE matrix stack");
}

}  // namespace frontend_weapon_figures_test
