// Another console's look checked before this console builds from it: the
// look passes only when its pair table, sex and skeleton are a look's and
// every part and texture it names is on the disc.

#include "remote_look_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "appearance_block.h"
#include "appearance_fixtures.h"

namespace remote_look_check_test {
namespace {

using tovik::AgentPartCache;
using tovik::AppearanceBlock;
using tovik::test::key_bytes;

// The body key is listed as a part but not as a texture, while the head key is both, so the two
// lists differ and the look from disc_look, which names the head alone, finds its part and its
// texture here.
AgentPartCache disc_cache() {
    AgentPartCache cache;
    cache.part_keys = {key_bytes("1HARD_BOD_DEFA0"), key_bytes("1HEAD_FAC_AAAA0")};
    // The cache holds each count beside its list, so the size is read only after the list is
    // filled; a key added later would need the count set again.
    cache.part_key_count = cache.part_keys.size();
    cache.texture_keys = {key_bytes("1HEAD_FAC_AAAA0")};
    cache.texture_key_count = cache.texture_keys.size();
    return cache;
}

// Packs a look of one pair whose part and texture are both the head key of disc_cache. The two
// must stay in step, or the unchanged look would no longer pass.
std::array<std::uint8_t, tovik::kAppearanceBlockSize> disc_look() {
    const std::string text =
        tovik::test::look_description({{"1HEAD_FAC_AAAA0", "1HEAD_FAC_AAAA0"}});
    const tovik::AppearancePacking packing =
        tovik::pack_appearance(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return packing.block.bytes;
}

void put(std::array<std::uint8_t, tovik::kAppearanceBlockSize>& block, std::size_t at,
         const std::string& name) {
    const tovik::AppearanceKey key = key_bytes(name);
    // The copy takes the whole key and checks no bound, so the offset must leave room for it
    // inside the block.
    std::copy(key.begin(), key.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
}

TEST(RemoteLookCheck, ALookPassesOnlyWithAPairTableAndPartsTheDiscHas) {
    using Block = std::array<std::uint8_t, tovik::kAppearanceBlockSize>;
    struct Case {
        const char* name;
        std::function<void(Block&)> change;
        std::string problem;  // empty: the look passes
    };
    // The expected texts also pin the order of the checks: "XHEAD_FAC_AAAA0" is no part of the
    // disc either, yet the sex is what gets reported. In the last case offset 3 of
    // "1HEAD_FAC_AAAA0" is the 'A', so the message reads "1HE?D_FAC_AAAA0".
    const Case cases[] = {
        {"the disc's own look", [](Block&) {}, ""},
        {"an unknown part",
         [](Block& b) { put(b, tovik::pair_part_offset(std::size_t{0}), "1HEAD_FAC_ZZZZ0"); },
         "pair 0's part \"1HEAD_FAC_ZZZZ0\" is no part this disc has"},
        {"an unknown texture",
         [](Block& b) { put(b, tovik::pair_texture_offset(std::size_t{0}), "1HEAD_FAC_ZZZZ0"); },
         "pair 0's texture \"1HEAD_FAC_ZZZZ0\" is no texture this disc has"},
        {"no pairs",
         [](Block& b) {
             // Pair 0 keeps its texture key, so the count of 0 shows that an empty part key alone
             // ends the table.
             std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(tovik::pair_part_offset(std::size_t{0})), 16, 0);
         },
         "its pair table has 0 pairs before its end (1 to 30 fit a look)"},
        {"no terminator",
         [](Block& b) {
             // Each slot gets a part the disc has, leaving no empty one to end the table.
             for (std::size_t p = 0; p < tovik::kAppearancePairCount; ++p)
                 put(b, tovik::pair_part_offset(p), "1HEAD_FAC_AAAA0");
         },
         "its pair table has no end inside the block"},
        {"a skeleton of neither sex",
         [](Block& b) { put(b, tovik::kSkeletonNameOffset, "DOG.SKEL"); },
         "its skeleton \"DOG.SKEL\" is neither MALE.SKEL nor FEMALE.SKEL"},
        {"parts of no sex",
         [](Block& b) { put(b, tovik::pair_part_offset(std::size_t{0}), "XHEAD_FAC_AAAA0"); },
         "its sex 2 is neither female nor male"},
        {"unprintable bytes in a key",
         [](Block& b) { b[tovik::pair_part_offset(std::size_t{0}) + 3] = 0x07; },
         "pair 0's part \"1HE?D_FAC_AAAA0\" is no part this disc has"},
    };
    const AgentPartCache cache = disc_cache();
    for (const Case& c : cases) {
        // A fresh look for each case keeps one case's damage out of the next.
        Block block = disc_look();
        c.change(block);
        const tovik::play::netbind::RemoteLookCheck check =
            tovik::play::netbind::check_remote_look(
                block, tovik::play::netbind::part_cache_names(cache));
        EXPECT_EQ(check.problem, c.problem) << c.name;
        EXPECT_EQ(check.manifest.has_value(), c.problem.empty()) << c.name;
        if (check.manifest) {
            EXPECT_EQ(check.manifest->key, "CUSTOM") << c.name;
            // Asserted, since pairs[0] is read next; a failure here ends the whole test, not just
            // this case.
            ASSERT_EQ(check.manifest->pairs.size(), 1u) << c.name;
            EXPECT_EQ(check.manifest->pairs[0].part.key, "1HEAD_FAC_AAAA0") << c.name;
        }
    }
}

}  // namespace
}  // namespace remote_look_check_test
