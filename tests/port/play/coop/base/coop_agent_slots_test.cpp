/*
 * Checks the table that ties agents to slots 0 to 3, comparing exact log and error text. An
 * assignment fills one slot with a kind, an actor and an object, or throws and changes nothing.
 * Set-up builds on the same assignment rules: it refills the table for a level, reports the bound
 * partners through a callback and writes one log line per slot.
 */
#include "coop_agent_slots.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

#include "error_text.h"

namespace coop_agent_slots_test {
namespace {

using tovik::CoopAgentSlotKind;
using tovik::CoopAgentSlotTable;
using tovik::test::error_of;

// The kind goes in as a plain number: 0x101 has the low byte 1 and so reads as "local pad", while
// 0xff matches no kind and falls to "?".
TEST(CoopAgentSlots, KindNamesUseTheLowByteOnly) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "empty"}, {1, "local pad"}, {2, "CPU partner"}, {3, "remote"},
        {4, "?"},     {0x101, "local pad"}, {0xff, "?"},
    };
    for (const auto& [kind, name] : cases) {
        EXPECT_STREQ(tovik::coop_agent_slot_kind_name(kind), name) << kind;
    }
}

TEST(CoopAgentSlots, AssignmentChecksInOrderAndLeavesTheTableOnFailure) {
    CoopAgentSlotTable table{};
    tovik::coop_assign_agent_slot(table, 0, CoopAgentSlotKind::LocalPad, 0, 900);
    tovik::coop_assign_agent_slot(table, 1, CoopAgentSlotKind::CpuPartner, 7, 901);
    const CoopAgentSlotTable before = table;
    struct Case {
        std::uint64_t slot;
        CoopAgentSlotKind kind;
        std::uint64_t actor;
        const char* error;
    };
    // The rows follow the order of the checks: range, empty kind, occupied slot, actor in use.
    // Slot 1 is refused even for actor 9, which is free, and actor 0 counts as a real actor, not
    // as "none".
    const Case cases[] = {
        // The range comes before the kind, even for an empty kind.
        {4, CoopAgentSlotKind::Empty, 9, "Agent slots: slot 4 out of range"},
        {2, CoopAgentSlotKind::Empty, 9, "Agent slots: assign needs a driver"},
        {1, CoopAgentSlotKind::CpuPartner, 9, "Agent slots: slot 1 is occupied"},
        {2, CoopAgentSlotKind::CpuPartner, 0, "Agent slots: actor 0 already has a slot"},
        {3, CoopAgentSlotKind::Remote, 7, "Agent slots: actor 7 already has a slot"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { tovik::coop_assign_agent_slot(table, c.slot, c.kind, c.actor, 5); }),
                  c.error);
        for (std::size_t n = 0; n < table.size(); ++n) {
            EXPECT_EQ(table[n].kind, before[n].kind) << c.error;
            EXPECT_EQ(table[n].actor, before[n].actor) << c.error;
            EXPECT_EQ(table[n].object, before[n].object) << c.error;
        }
    }
    EXPECT_EQ(tovik::coop_agent_slot(table, 1).object, 901);
    EXPECT_EQ(error_of([&] { tovik::coop_agent_slot(table, 7); }), "Agent slots: slot 7 out of range");
}

TEST(CoopAgentSlots, SetUpBindsThePartnersAndLogsEverySlot) {
    CoopAgentSlotTable table{};
    tovik::coop_assign_agent_slot(table, 3, CoopAgentSlotKind::Remote, 40, 1);  // a stale level
    std::vector<std::pair<int, std::uint64_t>> bound;
    std::ostringstream out;
    // Slot 3 was filled above, yet the log shows it empty, so set-up drops old entries first. The
    // local pad takes slot 0 with actor 0, and partners fill the slots from 1 up.
    const auto objects = tovik::coop_set_up_agent_slots(
        table, 135000, {{3, 135101}},
        [&](int slot, std::uint64_t actor) { bound.emplace_back(slot, actor); }, out);
    EXPECT_EQ(out.str(),
              "Agent slot 0 (port-only): local pad, actor 0, object 135000\n"
              "Agent slot 1 (port-only): CPU partner, actor 3, object 135101\n"
              "Agent slot 2 (port-only): empty\n"
              "Agent slot 3 (port-only): empty\n");
    // The callback runs for partners only; slot 0 is never reported.
    EXPECT_EQ(bound, (std::vector<std::pair<int, std::uint64_t>>{{1, 3}}));
    EXPECT_EQ(objects[0], 135000);
    EXPECT_EQ(objects[1], 135101);
    EXPECT_FALSE(objects[2].has_value());
    EXPECT_FALSE(objects[3].has_value());
}

TEST(CoopAgentSlots, SetUpWithThreePartnersFillsEverySlot) {
    CoopAgentSlotTable table{};
    std::vector<int> bound;
    std::ostringstream out;
    tovik::coop_set_up_agent_slots(table, 10, {{3, 11}, {4, 12}, {5, 13}},
                                   [&](int slot, std::uint64_t) { bound.push_back(slot); }, out);
    EXPECT_EQ(bound, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(tovik::coop_agent_slot(table, 3).actor, 5u);
    // A partner record that reuses the player's actor is refused.
    EXPECT_EQ(error_of([&] { tovik::coop_set_up_agent_slots(table, 10, {{0, 11}}, {}, out); }),
              "Agent slots: actor 0 already has a slot");
}

}  // namespace
}  // namespace coop_agent_slots_test
