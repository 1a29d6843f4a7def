// The LAN core's appearance codec over a level's part cache: the local
// player's look goes out as compact bytes, a peer's compact bytes come back
// as a block, and a peer's bytes this console cannot read leave the block as
// it was, with a line.

#include "lan_appearance_codec.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "appearance_fixtures.h"
#include "appearance_keys.h"
#include "compact_appearance.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_humans.h"

namespace lan_appearance_codec_test {
namespace {

using tovik::AgentPartCache;
using tovik::AppearanceBlock;
using tovik::AppearancePacking;
using tovik::test::key_bytes;

std::shared_ptr<const AgentPartCache> level_cache() {
    auto cache = std::make_shared<AgentPartCache>();
    cache->part_keys = {key_bytes("1HARD_BOD_DEFA0"), key_bytes("1HEAD_FAC_AAAA0")};
    cache->part_key_count = cache->part_keys.size();
    cache->texture_keys = {key_bytes("1HEAD_FAC_AAAA0")};
    cache->texture_key_count = cache->texture_keys.size();
    return cache;
}

AppearancePacking player_packing() {
    const std::string text = tovik::test::look_description({{"1HEAD_FAC_AAAA0", "1HEAD_FAC_AAAA0"}});
    return tovik::pack_appearance(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::vector<std::uint8_t> padded(std::vector<std::uint8_t> compact) {
    compact.resize(1024, 0);
    return compact;
}

TEST(LanAppearanceCodec, ThePlayersLookGoesOutCompactAndComesBackAsItsBlock) {
    tovik::lan::test::BuiltCore built;
    built.build();
    tovik::lan::LanNetCore& core = *built.core;
    const std::shared_ptr<const AgentPartCache> cache = level_cache();
    const AppearancePacking player = player_packing();
    std::ostringstream out;
    {
        const tovik::play::netbind::LanAppearanceCodec codec(core, cache, player, out);
        ASSERT_TRUE(core.humans().appearance_file_list);
        ASSERT_TRUE(core.humans().compact_appearance_files);
        tovik::CompactAppearance expected;
        tovik::make_compact_appearance(expected, *cache, player.block);
        EXPECT_EQ(core.humans().appearance_file_list(player.block.bytes), expected);
        EXPECT_EQ(core.humans().appearance_file_list(player.block.bytes), expected);
        // The same look each time: one line.
        EXPECT_EQ(out.str(), "LAN (132ln5h6): 004073c0 with the level's part cache 0055dda0: the "
                             "local player's appearance in " +
                                 std::to_string(expected.size()) + " compact bytes\n");

        // A peer's compact bytes rebuild the block's look.
        out.str("");
        AppearanceBlock block;
        core.humans().compact_appearance_files(padded(expected), block.bytes);
        EXPECT_EQ(tovik::appearance_pair_count(block), 1);
        EXPECT_EQ(out.str(), "LAN (132ln5h6): 00406ec0 with the level's part cache 0055dda0: a "
                             "peer's appearance rebuilt from its compact bytes (1 pairs)\n");
        for (std::size_t pair = 0; pair < 2; ++pair) {
            const std::size_t at = tovik::pair_part_offset(static_cast<int>(pair));
            EXPECT_TRUE(std::equal(block.bytes.begin() + at, block.bytes.begin() + at + 16,
                                   player.block.bytes.begin() + at))
                << pair;
        }

        // One this console cannot read (a bone preset index, and the cache
        // has no presets) leaves the block as it was.
        out.str("");
        AppearanceBlock kept;
        kept.bytes.fill(0x5A);
        const AppearanceBlock before = kept;
        core.humans().compact_appearance_files(padded({1, 0, 5, 0}), kept.bytes);
        EXPECT_EQ(kept, before);
        EXPECT_NE(out.str().find("LAN (132ln5h6): 00406ec0: a peer's compact appearance is not "
                                 "readable here ("),
                  std::string::npos)
            << out.str();
        EXPECT_NE(out.str().find("): the human keeps its default look\n"), std::string::npos)
            << out.str();
    }
    // The core outlives the level: the codec takes its services back.
    EXPECT_FALSE(core.humans().appearance_file_list);
    EXPECT_FALSE(core.humans().compact_appearance_files);
}

}  // namespace
}  // namespace lan_appearance_codec_test
