/*
 * Builds backpack records word by word and checks when a backpack is drawn, how far it has faded
 * and which error text comes back for unusable input. The same kind of record goes through two
 * entry points: backpack_draw_entry_of takes a context struct, while backpack_visibility takes a
 * world matrix, a packed box test, a zone state and an owner view. Table cases start from a fresh
 * record, change a few inputs and compare the result. Both loops also check that a marker byte in
 * the transform survives the call.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "backpack_draw.h"
#include "error_text.h"

namespace backpack_draw_test {
namespace {

using namespace tovik;
using tovik::test::error_of;

// Copies four bytes in host order with no bounds check, so offset + 4 must not exceed
// bytes.size().
void put(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}

// A backpack in a region, held twice, with no owner, aged `age` seconds;
// its transform words are their own byte offsets.
BackpackRecord backpack(float age) {
    BackpackRecord b;
    // 0x318 bytes is just enough for the last word, the age at +0x314. Words not set below stay
    // zero, including +0x300, so a record has no owner until a case sets one.
    b.object.assign(0x318, 0);
    b.transform.assign(0x60, 0);
    put(b.object, 0x2F8, 3);
    put(b.object, 0x2E4, 1);
    put(b.object, 0x2E8, 2);
    put(b.object, 0x314, std::bit_cast<std::uint32_t>(age));
    for (std::uint32_t o = 0; o < 0x60; o += 4) put(b.transform, o, 0x1000 + o);
    // Must come after the loop, which would otherwise overwrite this marker with part of the word
    // at +0x50.
    b.transform[0x50] = 0xAB;
    return b;
}

// A context in which the plain record is drawn. The viewer id 44 matters once a case sets +0x300
// and puts an id at +0x304.
BackpackDrawContext seen() {
    BackpackDrawContext c;
    c.region_known = 1;
    c.region_visible = 1;
    c.root_bytes_supplied = 1;
    c.owner_view_present = 1;
    c.viewer_id = 44;
    c.viewer_a = 1;
    c.viewer_b = 1;
    return c;
}

TEST(BackpackDraw, AlphaFadesOverThreeSecondsAndWraps) {
    struct Case {
        float age;
        std::uint8_t alpha;
    };
    // The expected values follow 127 * (3 - age) / 3, cut toward zero and kept as one byte. Age
    // 1.5 gives 63.5, so 63; age 4 gives -42.3, so -42, stored as 256 - 42 = 214. Ages of zero or
    // less do not fade and give 255.
    const Case cases[] = {{0.0f, 255}, {-1.0f, 255}, {1.5f, 63}, {3.0f, 0}, {4.0f, 214}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        BackpackRecord b = backpack(c.age);
        const BackpackDrawEntry e = backpack_draw_entry_of(b, 0x77, seen());
        EXPECT_EQ(e.drawn, 1);
        EXPECT_EQ(e.alpha, c.alpha);
        EXPECT_EQ(e.clip, 0x77u);
        // The position starts at transform +0x40, and the matrix covers the 16 words from +0x10 to
        // +0x4C, so position[0] and matrix[12] come from the same word.
        EXPECT_EQ(e.position[0], 0x1040u);
        EXPECT_EQ(e.matrix[0], 0x1010u);
        EXPECT_EQ(e.matrix[15], 0x104Cu);
    }
}

TEST(BackpackDraw, WhenABackpackIsLeftOut) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture; whatever they
        // change has to arrive through the two parameters.
        void (*change)(BackpackRecord&, BackpackDrawContext&);
        bool drawn;
    };
    const Case cases[] = {
        {"no region", [](BackpackRecord& b, BackpackDrawContext&) { put(b.object, 0x2F8, 0); }, false},
        {"region hidden", [](BackpackRecord&, BackpackDrawContext& c) { c.region_visible = 0; }, false},
        {"region unknown", [](BackpackRecord&, BackpackDrawContext& c) { c.region_known = 0; }, false},
        {"region cancelled", [](BackpackRecord&, BackpackDrawContext& c) { c.region_cancelled = 1; }, false},
        {"carried by the viewer",
         [](BackpackRecord& b, BackpackDrawContext&) {
             put(b.object, 0x300, 1);
             put(b.object, 0x304, 44);
         },
         false},
        {"carried by another",
         [](BackpackRecord& b, BackpackDrawContext&) {
             put(b.object, 0x300, 1);
             put(b.object, 0x304, 45);
         },
         true},
        {"viewer byte C set",
         [](BackpackRecord& b, BackpackDrawContext& c) {
             // Same owner and id as the case that hides the viewer's own backpack; viewer_c alone
             // turns the result back to drawn.
             put(b.object, 0x300, 1);
             put(b.object, 0x304, 44);
             c.viewer_c = 1;
         },
         true},
        {"hold count 0, no part", [](BackpackRecord& b, BackpackDrawContext&) { put(b.object, 0x2E8, 0); }, false},
        {"hold count 0, third part",
         [](BackpackRecord& b, BackpackDrawContext&) {
             // With a hold count of zero, a nonzero part word is enough to draw. The count is read
             // as signed: 0xFFFFFFFF in the last case acts as -1 and hides the backpack.
             put(b.object, 0x2E8, 0);
             put(b.object, 0x2D8, 9);
         },
         true},
        {"not held, first part",
         [](BackpackRecord& b, BackpackDrawContext&) {
             put(b.object, 0x2E4, 0);
             put(b.object, 0x130, 9);
         },
         true},
        {"hold count negative", [](BackpackRecord& b, BackpackDrawContext&) { put(b.object, 0x2E8, 0xFFFFFFFFu); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BackpackRecord b = backpack(1.0f);
        BackpackDrawContext context = seen();
        c.change(b, context);
        const BackpackDrawEntry e = backpack_draw_entry_of(b, 1, context);
        EXPECT_EQ(e.drawn, c.drawn ? 1 : 0);
        EXPECT_EQ(b.transform[0x50], 0xAB);  // the draw holds the backpack read-only
        // The call passes clip 1, so a zero here shows that a left-out backpack does not carry its
        // clip into the entry.
        if (!c.drawn) {
            EXPECT_EQ(e.clip, 0u);
        }
    }
}

TEST(BackpackDraw, ErrorsNameTheRoutine) {
    BackpackRecord b = backpack(1.0f);
    BackpackDrawContext c = seen();
    c.root_bytes_supplied = 0;
    EXPECT_EQ(error_of([&] { backpack_draw_entry_of(b, 0, c); }),
              "00253fe0: the root bytes of the region +2f8 are not supplied");
    // Restores the root bytes first, so that the missing owner view is the one thing left to
    // report.
    c = seen();
    c.owner_view_present = 0;
    put(b.object, 0x300, 5);
    EXPECT_EQ(error_of([&] { backpack_draw_entry_of(b, 0, c); }), "00253fe0: the owner +300's view is not supplied");
    b = backpack(std::numeric_limits<float>::infinity());
    EXPECT_EQ(error_of([&] { backpack_draw_entry_of(b, 0, seen()); }), "00253fe0: a non-finite age +314");
    // A large negative age is still finite and skips the fade, so no range error arises.
    b = backpack(-5e10f);
    EXPECT_EQ(backpack_draw_entry_of(b, 0, seen()).alpha, 255);
    // The fade would be about -1.27e11, far below the smallest 32-bit integer, -2147483648.
    b = backpack(3e9f);
    EXPECT_EQ(error_of([&] { backpack_draw_entry_of(b, 0, seen()); }), "00253fe0: the fade outside cvt.w.s's range");
    EXPECT_EQ(error_of([] { raise_draw_error("0013e250", "no gearpack"); }), "0013e250: no gearpack");
    // A short transform component is refused by the record's own reader.
    b = backpack(1.0f);
    // Cuts off everything from +0x40, which removes the position and the last four matrix words.
    // The size check below shows that the record is not padded back to full length.
    b.transform.resize(0x40);
    EXPECT_NE(error_of([&] { backpack_draw_entry_of(b, 0, seen()); }), "");
    EXPECT_EQ(b.transform.size(), 0x40u);
}

// The owner's view as the combat session gives it: identity, then the
// enabled, present and retired bytes.
BackpackOwnerView owner_view(std::uint32_t identity, std::uint8_t enabled, std::uint8_t present,
                             std::uint8_t retired) {
    BackpackOwnerView v;
    // Each byte is widened to 64 bits before its shift, since shifting a 32-bit int by 32 or more
    // is undefined. owner_view(44, 1, 1, 0) gives 0x010001010000002C.
    v.value = identity | std::uint64_t{enabled} << 32 | std::uint64_t{present} << 40 |
              std::uint64_t{retired} << 48 | std::uint64_t{1} << 56;  // byte 7: pickupable
    v.word = 0x0101;  // has a disguise and items: not read here
    v.supplied = true;
    return v;
}

TEST(BackpackDraw, TheGearDrawingsVisibilitySlot) {
    ConsoleMatrix world = kConsoleIdentity;
    world[12] = 3.0f;
    world[14] = -2.0f;
    // The upper 32 bits carry the float that must come back as the visibility's value, here 17.5.
    const std::uint64_t box_test = std::uint64_t{std::bit_cast<std::uint32_t>(17.5f)} << 32 | 0x15u;
    const ZoneState active{true, true};
    struct Case {
        const char* what;
        float age;
        std::uint32_t owner;  // object +300; the owner id +304 is 44
        ZoneState zone;
        BackpackOwnerView view;
        bool drawn;
        // The same byte as the draw entry's alpha, read as signed: 255 becomes -1 and 214 becomes
        // -42.
        std::int8_t fade;
    };
    // An owner hides the backpack when its identity matches +0x304 and it is enabled, present and
    // not retired; failing one of these is enough to draw it.
    const Case cases[] = {
        {"no owner, not fading", 0.0f, 0, active, {}, true, -1},
        {"no owner, half faded", 1.5f, 0, active, {}, true, 63},
        {"past the fade wraps negative", 4.0f, 0, active, {}, true, -42},
        {"zone inactive", 0.0f, 0, {true, false}, {}, false, -1},
        {"carried by its living owner", 0.0f, 1, active, owner_view(44, 1, 1, 0), false, -1},
        {"its owner retired", 0.0f, 1, active, owner_view(44, 1, 1, 1), true, -1},
        {"its owner disabled", 0.0f, 1, active, owner_view(44, 0, 1, 0), true, -1},
        {"its owner not present", 0.0f, 1, active, owner_view(44, 1, 0, 0), true, -1},
        {"another identity in the owner's place", 0.5f, 1, active, owner_view(45, 1, 1, 0), true, 105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BackpackRecord b = backpack(c.age);
        put(b.object, 0x300, c.owner);
        put(b.object, 0x304, 44);
        const BackpackVisibility v = backpack_visibility(b, world, box_test, c.zone, c.view);
        EXPECT_EQ(v.drawn, c.drawn);
        EXPECT_EQ(v.fade, c.fade);
        EXPECT_EQ(v.value, c.drawn ? 17.5f : 0.0f);
        for (const ConsoleMatrix& m : v.palette) EXPECT_EQ(m, c.drawn ? world : ConsoleMatrix{});
        EXPECT_EQ(b.transform[0x50], 0xAB);  // the slot holds the backpack read-only
    }

    // The gear drawing checks the zone tracker before the slot; without it a
    // backpack in a region has no root bytes.
    BackpackRecord b = backpack(1.0f);
    EXPECT_EQ(error_of([&] { backpack_visibility(b, world, box_test, ZoneState{}, {}); }),
              "00253fe0: the root bytes of the region +2f8 are not supplied");
    put(b.object, 0x300, 1);
    EXPECT_EQ(error_of([&] { backpack_visibility(b, world, box_test, active, {}); }),
              "00253fe0: the owner +300's view is not supplied");
    // Rebuilding the record also clears the owner set above, whose missing view would otherwise be
    // an error too.
    b = backpack(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(error_of([&] { backpack_visibility(b, world, box_test, active, {}); }),
              "00253fe0: a non-finite age +314");
    // Outside any region: never drawn, and no zone is needed.
    b = backpack(0.0f);
    put(b.object, 0x2F8, 0);
    EXPECT_FALSE(backpack_visibility(b, world, box_test, ZoneState{}, {}).drawn);

    // It fills the gear drawing's slot as it is.
    GearWorld gear;
    gear.backpack_visibility = backpack_visibility;
    b = backpack(1.5f);
    EXPECT_EQ(gear.backpack_visibility(b, world, box_test, active, {}).fade, 63);
}

}  // namespace
}  // namespace backpack_draw_test
