/*
 * Gives a controller its transfer link from a set of lookup functions and then calls the link,
 * showing that a failed attempt leaves no link behind and a later one does not replace it.
 */
#include "npc_transfer_link.h"

#include <gtest/gtest.h>

#include <set>

#include "error_text.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_node_graph.h"

namespace npc_transfer_link_test {
using namespace tovik;
using tovik::test::error_of;

TEST(NpcTransferLink, LinksTheControllerOnceThroughTheCombatLookup) {
    NpcAiSystem system;
    NpcNodeGraph nodes;
    std::uint64_t random = 7;
    NpcAiController controller(system, nodes, -1, 0, random);

    NpcTransferSources none;
    none.actor_live = [](std::uint64_t) { return true; };
    EXPECT_EQ(error_of([&] { npc_transfer_link(controller, none); }),
              "NPC transfer: the transfer link needs the combat session's object lookup "
              "(0040c540)");
    EXPECT_FALSE(controller.transfer_link.lookup);

    const std::set<std::uint64_t> live = {0x100005};
    NpcTransferSources sources;
    sources.object_by_id = [](std::int32_t id) -> std::uint64_t {
        return id == 0x450002 ? 0x100005 : 0;
    };
    // Captures live by reference, so the set has to outlast the calls made through the link.
    sources.actor_live = [&](std::uint64_t h) { return live.count(h) != 0; };
    npc_transfer_link(controller, sources);
    const NpcTransferLink& link = controller.transfer_link;
    EXPECT_TRUE(link.handle_live(0x100005, 0x450002));
    EXPECT_FALSE(link.handle_live(0x100006, 0x450002));
    // The lookup of 0x450003 also gives 0, so merely comparing the handle with the lookup's answer
    // would take this one for live.
    EXPECT_FALSE(link.handle_live(0, 0x450003));  // a null handle is never live
    EXPECT_EQ(link.lookup(0x450002), 0x100005u);
    EXPECT_EQ(link.lookup(0x450003), 0u);
    EXPECT_TRUE(link.target_known(0x100005));
    EXPECT_FALSE(link.target_known(0xE0000001));
    EXPECT_EQ(error_of([&] { link.target_add(0x100005); }),
              "0016e890: cTargetManager_AddGobj of a transferred target without a controller is "
              "not ported");

    // A controller that has its link keeps it, lookup or not.
    npc_transfer_link(controller, none);
    // The same sources raised while the controller had no link. Now the existing lookup is kept
    // and the call returns without raising.
    EXPECT_EQ(controller.transfer_link.lookup(0x450002), 0x100005u);
}

}  // namespace npc_transfer_link_test
