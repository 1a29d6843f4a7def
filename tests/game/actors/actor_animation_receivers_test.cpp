/*
 * Drives ActorAnimationReceiverState through its priority masks and its six-slot inventory,
 * checking the fields left behind and the host calls in their order. The Inventory fixture plays
 * the host and logs the calls that matter into one list, so a model move made before its sound, or
 * one made twice, shows as a different list. resolved_state() supplies a state whose preconditions
 * hold, and each test then sets or spoils what it needs. A selection or hidden_selection of 6
 * means that there is no such slot. Refusals are compared by their exact text through error_of.
 */
#include "actor_animation_receivers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::actor_animation_receivers_test {

using test::error_of;
using State = ActorAnimationReceiverState;

TEST(ActorAnimationReceiverState, ActionPriorityMask) {
    // Each row is one call with the fields expected after it. The top is the highest bit set in
    // mask, or -1 once the mask is empty.
    struct Case {
        std::uint32_t action;
        bool on;
        std::string error;
        std::int32_t top;
        std::uint32_t mask, seen;
    };
    // Applied in order to one state.
    const std::vector<Case> cases = {
        {31, true, "", 31, 0x80000000u, 0x80000000u},
        {32, true, "Actor action index outside the priority mask", 31, 0x80000000u, 0x80000000u},
        {3, true, "", 31, 0x80000008u, 0x80000008u},
        {31, false, "", 3, 0x8u, 0x80000008u},
        {3, false, "", -1, 0u, 0x80000008u},  // the last bit: seen stays sticky
        {0, false, "", -1, 0u, 0x80000008u},
    };
    State state;
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { state.set_action_priority(c.action, c.on); }), c.error)
            << c.action;
        EXPECT_EQ(state.top_action, c.top) << c.action << c.on;
        EXPECT_EQ(state.action_mask, c.mask) << c.action << c.on;
        EXPECT_EQ(state.action_seen, c.seen) << c.action << c.on;
    }
}

TEST(ActorAnimationReceiverState, ChannelsOnlyWhileEnabled) {
    State state;
    // While channels_enabled is 0 the call is ignored without an error, and neither the mask nor
    // the top moves.
    state.set_channel(5, true);
    EXPECT_EQ(state.channel_mask, 0u);
    EXPECT_EQ(state.top_channel, -1);
    state.set_action_flag(5, true);  // actions change regardless
    EXPECT_EQ(state.top_action, 5);
    state.channels_enabled = 1;
    state.set_channel(5, true);
    state.set_channel(13, true);  // counted in the mask, not for the top
    EXPECT_EQ(state.channel_mask, (1u << 5) | (1u << 13));
    EXPECT_EQ(state.top_channel, 5);
    // Bit 13 is still set at this point, yet the top goes to -1 and not to 13. A top_channel of -1
    // therefore does not mean that channel_mask is empty.
    state.set_channel(5, false);
    EXPECT_EQ(state.top_channel, -1);
}

// A host that logs every inventory call; model slots 0..9.
struct Inventory {
    // Tests compare the whole list, so an extra call fails just as a missing one does.
    std::vector<std::string> log;
    // The 77 comes back as the item handed to out_of_ammo, which is why the release test expects
    // "empty 77 8".
    ActorAnimationInventoryOwner owner{77, 1, 1};
    // The answer of release_filter; true keeps the out_of_ammo call from being made.
    bool filter_swallows = false;
    ActorAnimationReceiverHost host;
    ActorReceiverView view;

    Inventory() {
        host.inventory_owner = [this](std::uint64_t) {
            log.push_back("owner");
            return owner;
        };
        host.attach_point_count = [](std::uint64_t) { return std::uint64_t(10); };
        host.attach_point_used = [](std::uint64_t, std::uint64_t) { return true; };
        host.swap_attach_points = [this](std::uint64_t, std::uint64_t from, std::uint64_t to,
                                         State&) {
            log.push_back("move " + std::to_string(from) + ">" + std::to_string(to));
        };
        host.release_attached_part = [this](std::uint64_t, std::uint64_t,
                                            const std::optional<ActorModelPart>& part, State&) {
            log.push_back("attach " + (part ? std::to_string(part->kind) : std::string("none")));
        };
        host.release_filter = [this](std::uint64_t) { return filter_swallows; };
        host.out_of_ammo = [this](std::uint64_t item, std::int32_t slot_item, State&) {
            log.push_back("empty " + std::to_string(item) + " " + std::to_string(slot_item));
        };
        host.selection_sound = [this](std::uint64_t, State&) { log.push_back("announce"); };
        view.slot_table_present = 1;
        // Inventory slot s uses entries s and s + 6. Selecting slot 2 logs "move 2>8", and hiding
        // slot 3 logs the way back, "move 9>3". Slots 3, 4 and 5 share model slot 9, which keeps
        // all twelve entries below the model's count of 10.
        view.slot_table = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9};
        view.item_definitions = true;
        // Looked up by a slot's item number: item 0 has a part of kind 3, item 1 has no part and
        // item 2 has one of kind 9.
        view.item_parts = {ActorModelPart{3}, std::nullopt, ActorModelPart{9}};
    }
};

// Sets the fields the inventory checks insist on. The selection and the hidden selection keep
// their default of 6.
State resolved_state() {
    State state;
    state.inventory_view = 1;
    state.inventory = 5;
    state.activity_known = 1;
    return state;
}

TEST(ActorInventory, SelectAndHide) {
    struct Case {
        const char* name;
        std::uint8_t start;
        bool slot1_full;
        std::uint32_t index;
        std::vector<std::string> log;
        std::uint8_t selection, hidden;
    };
    // Leaving a slot comes before taking the new one: from 3 to 2 the log has "move 9>3" first and
    // the owner lookup after it. Unlike hide(), select() does not record the slot it left, so
    // hidden stays 6 in every row.
    const std::vector<Case> cases = {
        {"same slot", 2, false, 2, {}, 2, 6},
        {"from nothing", 6, false, 2, {"owner", "announce", "move 2>8"}, 2, 6},
        // Slot 0 selects slot 1 on the way (slot 1 is never announced).
        {"through slot 1",
         6,
         true,
         0,
         {"owner", "move 1>7", "owner", "announce", "move 0>6"},
         0,
         6},
        {"after another", 3, false, 2, {"move 9>3", "owner", "announce", "move 2>8"}, 2, 6},
    };
    for (const Case& c : cases) {
        Inventory inv;
        State state = resolved_state();
        state.selection = c.start;
        if (c.slot1_full) state.slots[1] = {12, 1};
        state.select(c.index, inv.view, inv.host);
        EXPECT_EQ(inv.log, c.log) << c.name;
        EXPECT_EQ(state.selection, c.selection) << c.name;
        // Selecting the current slot makes no host call, so the pending slot is checked only where
        // the selection really changes.
        if (c.start != c.index) {
            EXPECT_EQ(state.pending_slot, -1) << c.name;
        }
    }

    Inventory inv;
    State state = resolved_state();
    state.slots[1] = {12, 1};
    state.pending_slot = 3;
    // hide() stores the hidden slot in hidden_selection, where restore_hidden() finds it later,
    // and drops the pending slot 3.
    state.hide(0, inv.view, inv.host);  // hides slot 1 first
    EXPECT_EQ(inv.log, (std::vector<std::string>{"move 7>1", "move 6>0"}));
    EXPECT_EQ(state.selection, 6);
    EXPECT_EQ(state.hidden_selection, 0);
    EXPECT_EQ(state.pending_slot, -1);
    // 6 is a valid stored value but not a slot, so both hide() and select() refuse it as an
    // argument.
    EXPECT_EQ(error_of([&] { state.hide(6, inv.view, inv.host); }),
              "Inventory hide mode outside table");
    EXPECT_EQ(error_of([&] { state.select(6, inv.view, inv.host); }),
              "Inventory selection outside table");
    // The selection is 6 here, so select(2) gets past the same-slot case and needs the owner. The
    // missing callback is reported by its name.
    inv.host.inventory_owner = {};
    EXPECT_EQ(error_of([&] { state.select(2, inv.view, inv.host); }),
              "ActorAnimationReceiverHost: the host has no inventory_owner service.");
}

TEST(ActorInventory, IdleValidationAndHosting) {
    State state;
    state.busy = 1;
    EXPECT_FALSE(state.idle());  // even with the activity byte unknown
    state.busy = 0;
    // With busy at 0 the answer depends on the activity byte, and an unknown byte throws instead
    // of passing for idle.
    EXPECT_EQ(error_of([&] { state.idle(); }), "Actor inventory activity byte is unresolved");
    state.activity_known = 1;
    EXPECT_TRUE(state.idle());
    // One nonzero counter is enough to make the state not idle.
    state.counters[1] = 2;
    EXPECT_FALSE(state.idle());

    Inventory inv;
    const std::string unresolved = "Actor inventory state is unresolved";
    State bad = resolved_state();
    bad.inventory = 0;
    EXPECT_EQ(error_of([&] { bad.inventory_handle(); }), unresolved);
    bad = resolved_state();
    // 6 stands for none, so 7 is the first value that validate() must reject.
    bad.hidden_selection = 7;
    EXPECT_EQ(error_of([&] { bad.validate(inv.view, inv.host); }), unresolved);
    EXPECT_EQ(resolved_state().inventory_handle(), 5u);

    struct Case {
        const char* name;
        std::function<void(Inventory&)> change;
        std::string error;
    };
    // Each row spoils one thing in an otherwise complete host, and the first row proves that the
    // unspoiled fixture passes. Entry 10 is the first one outside the model, because a count of 10
    // allows 0 to 9.
    const std::vector<Case> cases = {
        {"complete", [](Inventory&) {}, ""},
        {"table of the model's size", [](Inventory& i) { i.view.slot_table[11] = 10; },
         "Inventory slot mapping outside model"},
        {"no table", [](Inventory& i) { i.view.slot_table_present = 0; },
         "Actor inventory model slot hosting is unresolved"},
        {"no slot count", [](Inventory& i) { i.host.attach_point_count = {}; },
         "Actor inventory model slot hosting is unresolved"},
        {"no announcement", [](Inventory& i) { i.host.selection_sound = {}; },
         "Actor inventory event hosting is unresolved"},
        {"no empty release", [](Inventory& i) { i.host.out_of_ammo = {}; },
         "Actor empty inventory event hosting is unresolved"},
    };
    for (const Case& c : cases) {
        Inventory i;
        c.change(i);
        EXPECT_EQ(error_of([&] { resolved_state().check_empty_hosting(i.view, i.host); }), c.error)
            << c.name;
    }

    // Restoring the hidden selection selects it again.
    State hidden = resolved_state();
    hidden.hidden_selection = 3;
    hidden.restore_hidden(inv.view, inv.host);
    EXPECT_EQ(hidden.selection, 3);
    EXPECT_EQ(hidden.hidden_selection, 6);  // hide_current found nothing selected
    State none = resolved_state();
    none.restore_hidden(inv.view, inv.host);  // nothing hidden: nothing asked
    EXPECT_EQ(inv.log, (std::vector<std::string>{"owner", "announce", "move 3>9"}));
    State unknown = resolved_state();
    // A forced event reads the activity byte even with nothing hidden. An unforced one with
    // nothing hidden returns without needing it.
    unknown.activity_known = 0;
    EXPECT_EQ(error_of([&] { unknown.prepare_event(true, inv.view, inv.host); }),
              "Actor inventory activity byte is unresolved");
    unknown.prepare_event(false, inv.view, inv.host);  // nothing hidden, not forced
}

TEST(ActorInventory, ReleaseSelected) {
    struct Case {
        const char* name;
        std::uint8_t selection;
        std::array<ActorInventorySlot, 6> slots;
        bool filter_swallows;
        std::vector<std::string> log;
        std::uint8_t selection_after, hidden_after;
    };
    // The count decides between full and spent; a spent slot still names its item until the
    // release clears it.
    const ActorInventorySlot empty{-1, 0}, full{4, 2}, spent{8, 0};
    // Only slots 4 and 5 react to a release, so a full slot 2 makes no call. With a count left,
    // the item picks the part to attach. With a count of 0 the slot is reported empty and hidden,
    // and then the next filled slot is selected, if there is one.
    const std::vector<Case> cases = {
        {"another slot", 2, {empty, empty, full, empty, empty, empty}, false, {}, 2, 6},
        {"full slot, no part record",
         4,
         {empty, empty, empty, empty, {1, 1}, empty},
         false,
         {"attach none"},
         4,
         6},
        {"part of kind 9 is not attached",
         4,
         {empty, empty, empty, empty, {2, 1}, empty},
         false,
         {},
         4,
         6},
        {"part past the list uses record 0",
         5,
         {empty, empty, empty, empty, empty, {20, 1}},
         false,
         {"attach 3"},
         5,
         6},
        // Slot 1 is never the next slot; nothing after slot 4 holds an item.
        {"spent slot 4, slot 1 full",
         4,
         {empty, full, empty, empty, spent, empty},
         false,
         {"owner", "empty 77 8", "move 9>4"},
         6,
         4},
        {"spent slot 4, slot 5 full",
         4,
         {empty, empty, empty, empty, spent, full},
         false,
         {"owner", "empty 77 8", "move 9>4", "owner", "announce", "move 5>9"},
         5,
         4},
        {"filter swallows",
         5,
         {empty, empty, empty, empty, empty, spent},
         true,
         {"owner", "move 9>5"},
         6,
         5},
    };
    for (const Case& c : cases) {
        Inventory inv;
        inv.filter_swallows = c.filter_swallows;
        State state = resolved_state();
        state.selection = c.selection;
        state.slots = c.slots;
        // Set beforehand so that the reset to 0 shows in every row, including those where the
        // release does nothing else.
        state.busy = 1;
        state.release_selected(inv.view, inv.host);
        EXPECT_EQ(inv.log, c.log) << c.name;
        EXPECT_EQ(state.busy, 0) << c.name;
        EXPECT_EQ(state.selection, c.selection_after) << c.name;
        EXPECT_EQ(state.hidden_selection, c.hidden_after) << c.name;
        // A spent slot gives up its item as well, leaving -1, whether or not the filter swallowed
        // the release.
        if (c.slots[c.selection].count == 0 && (c.selection == 4 || c.selection == 5)) {
            EXPECT_EQ(state.slots[c.selection].item, -1) << c.name;
        }
    }

    Inventory inv;
    // Item 4 lies past the three records and falls back to record 0, whose kind 3 has to be
    // attached, so this service is required.
    inv.host.release_attached_part = {};
    State state = resolved_state();
    state.selection = 4;
    state.slots[4] = full;
    EXPECT_EQ(error_of([&] { state.release_selected(inv.view, inv.host); }),
              "Actor inventory definition/model hosting is unresolved");
    inv = Inventory();
    // An empty list has not even a record 0 to fall back on, and is refused with the same message
    // as the missing service.
    inv.view.item_parts.clear();
    EXPECT_EQ(error_of([&] { state.release_selected(inv.view, inv.host); }),
              "Actor inventory definition/model hosting is unresolved");
    inv = Inventory();
    state.slots[4] = spent;
    // A spent slot needs the activity byte to be known before the release can go on.
    state.activity_known = 0;
    EXPECT_EQ(error_of([&] { state.release_selected(inv.view, inv.host); }),
              "Actor inventory activity byte is unresolved");
    EXPECT_TRUE(inv.log.empty());
}

}  // namespace tovik::actor_animation_receivers_test
