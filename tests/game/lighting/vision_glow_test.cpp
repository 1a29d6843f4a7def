#include "vision_glow.h"

#include <gtest/gtest.h>

#include <vector>

namespace tovik {
namespace vision_glow_test {

GlowSourceRecord glowing(float x) {
    GlowSourceRecord r;
    r.record_class = 15;
    r.variant = 4;
    r.visible = {1, 1};
    r.position = {x, 2.0f, 3.0f, 1.0f};
    r.reference_absent = 1;
    return r;
}

std::vector<GlowSourceRecord> records() {
    std::vector<GlowSourceRecord> r(8, glowing(0.0f));
    for (std::size_t i = 0; i < r.size(); ++i) r[i].position[0] = static_cast<float>(i);
    r[1].kind = 0x80;        // skipped
    r[2].variant = 5;        // no glow
    r[3].variant = 6;        // glows
    r[4].visible[1] = 0;     // hidden
    r[5].record_class = 14;  // no glow
    r[6].ranged = 1;         // size from its range
    r[6].range_low = 4.0f;
    r[6].range_high = 1.0f;
    r[7].reference_absent = 0;  // carries a reference
    r[7].reference = -300;
    r[7].owner_id = 9;
    return r;
}

std::vector<std::uint64_t> indices(const std::vector<GlowItem>& items) {
    std::vector<std::uint64_t> out;
    for (const GlowItem& i : items) out.push_back(i.record_index);
    return out;
}

TEST(VisionGlow, ListsPickTheGlowingRecordsInOrder) {
    const std::vector<GlowSourceRecord> r = records();
    const std::vector<GlowItem> a = build_glow_list_a(1, r, 1, 42);
    EXPECT_EQ(indices(a), (std::vector<std::uint64_t>{0, 3, 6, 7}));
    EXPECT_EQ(a[0], (GlowItem{0, {0, 2, 3, 1}, {0.6f, 0.6f, 0.6f, 0.77f}, 42, 0, 1, 1, 2.5f}));
    EXPECT_EQ(a[2].size, 1.5f);
    EXPECT_EQ(a[3].tagged, 0);  // the owner filter is set: the given tag holds
    EXPECT_EQ(indices(build_glow_list_b(2, r, 5)), indices(a));
    EXPECT_EQ(build_glow_list_b(2, r, 5)[1].tag, 5);

    // Mode 0: list B is empty and list A carries no goggle flag.
    EXPECT_TRUE(build_glow_list_b(0, r, 5).empty());
    EXPECT_TRUE(build_glow_list_b(3, r, 5).empty());
    const std::vector<GlowItem> plain = build_glow_list_a(0, r, 0, 42);
    for (const GlowItem& i : plain) EXPECT_EQ(i.goggle, 0u);
    // Without an owner filter a record with a reference is tagged with it,
    // or with -1 when it has no owner.
    EXPECT_EQ(plain[3].tag, -300);
    EXPECT_EQ(plain[3].tagged, 1);
    EXPECT_EQ(plain[0].tagged, 0);
    std::vector<GlowSourceRecord> unowned = r;
    unowned[7].owner_id = 0;
    EXPECT_EQ(build_glow_list_a(0, unowned, 0, 42)[3].tag, -1);
}

TEST(VisionGlow, GhostHelpers) {
    struct Case {
        std::uint32_t age, alpha, value;
    };
    for (const Case c : {Case{0, 128, 64}, Case{4, 128, 12}, Case{2, 255, 76}, Case{5, 200, 0},
                         Case{6, 100, 0xFFFFFFF6u}, Case{0, 0x80000000u, 0xF3333330u}}) {
        EXPECT_EQ(ghost_alpha(c.age, c.alpha), c.value) << c.age << " " << c.alpha;
    }
    EXPECT_FALSE(ghost_slot_fresh(4294967292u, 2, 4));
    EXPECT_TRUE(ghost_slot_fresh(4294967293u, 2, 4));
    EXPECT_TRUE(ghost_slot_fresh(9, 10, 0));
    EXPECT_FALSE(ghost_slot_fresh(8, 10, 0));
    GhostHistory5 h{5, 4, 3, 2, 1};
    push_ghost_stamp(h, 6);
    EXPECT_EQ(h, (GhostHistory5{6, 5, 4, 3, 2}));
    EXPECT_EQ(ghost_tag_word(0), 0x302E4000u);
    EXPECT_EQ(ghost_tag_word(0x1FF), 0x303E4000u);
}

}  // namespace vision_glow_test
}  // namespace tovik
