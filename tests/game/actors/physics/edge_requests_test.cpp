/*
 * Checks how edge slots become requests and how slots are re-armed between steps. state_of builds
 * a slot table from short specs, and collect_edge_requests turns it into requests of kind 0
 * (fallback), 1 (action) and 2 (summary). The later tests follow a slot through a step:
 * update_edge_slot asks for it, and run_edge_detection_step clears the last results, runs the
 * host's detection and request handling when they are called for, and disables the slots again.
 * Failing calls are compared by their error text.
 */
#include "edge_requests.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::edge_requests_test {

using test::error_of;

// Holds just the slot fields that the cases vary. Slots not named by a spec keep their default
// state, which yields no requests.
struct SlotSpec {
    std::size_t index;
    std::uint8_t held, published;
    float facing;
    std::uint32_t flags;
};

// Derives owner and anchor from the slot index, so a request shows which slot it was copied from:
// slot 2 gets owner 42 and anchor x 2. Writes held and enabled directly instead of going through
// update_edge_slot, which lets a case combine them freely. Nothing here checks that an index fits
// the slot array.
ActorEdgePresetState state_of(const std::vector<SlotSpec>& specs) {
    ActorEdgePresetState s;
    for (const SlotSpec& p : specs) {
        ActorEdgePresetSlot& slot = s.slots[p.index];
        slot.enabled = 1;
        slot.held = p.held;
        slot.published = p.published;
        slot.facing = p.facing;
        slot.flags = p.flags;
        slot.edge.owner = 40 + p.index;
        slot.anchor = {float(p.index), 0, 0, 1};
        slot.orientation = {0, 0, 0, 1};
    }
    return s;
}

TEST(EdgeRequests, Collect) {
    struct Case {
        const char* what;
        std::vector<SlotSpec> slots;
        std::vector<std::uint32_t> kinds;
        std::vector<std::uint64_t> slot_of;
    };
    // Slots 2 and 7 together give one fallback, for 7, while 0, 5 and 6 give none. Between
    // published slots the higher facing wins (0.75 in slot 3 beats 0.5 in slot 8), and a tie goes
    // to the later slot. A summary carries slot 0 and needs only a held slot, published or not.
    const std::vector<Case> cases = {
        {"all slots off", {}, {}, {}},
        {"slots 2 and 7 wanted", {{2, 0, 0, 0, 0}, {7, 0, 0, 0, 0}}, {0}, {7}},
        {"slots 0, 5 and 6 make no fallback",
         {{0, 0, 0, 0, 0}, {5, 0, 0, 0, 0}, {6, 0, 0, 0, 0}},
         {},
         {}},
        {"equal facing picks slot 8", {{3, 0, 1, 0.5f, 0x28}, {8, 0, 1, 0.5f, 0x1000}}, {1}, {8}},
        {"the better facing wins", {{3, 0, 1, 0.75f, 0x28}, {8, 0, 1, 0.5f, 0x1000}}, {1}, {3}},
        {"only slot 6 published", {{6, 0, 1, 1, 0x100}}, {}, {}},
        {"held unpublished summarizes", {{4, 1, 0, 0, 0}}, {2}, {0}},
        {"fallback, action and summary",
         {{1, 0, 0, 0, 0}, {2, 0, 1, 1, 0x1c}, {4, 1, 1, 0, 0x60}},
         {0, 1, 2},
         {1, 2, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<EdgeRequest> r = collect_edge_requests(state_of(c.slots));
        // Has to stop the test on a mismatch, because the loop below indexes kinds and slot_of by
        // the size of r.
        ASSERT_EQ(r.size(), c.kinds.size()) << c.what;
        for (std::size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(r[i].kind, c.kinds[i]) << c.what;
            EXPECT_EQ(r[i].slot, c.slot_of[i]) << c.what;
        }
    }
    // Slot 5 is held but not published, so its flags 7 stay out of the summary: r[1] carries 0x60,
    // not 0x67. Slot 2 is published but not held, and its 0x1c goes to the action alone.
    const auto r =
        collect_edge_requests(state_of({{2, 0, 1, 1, 0x1c}, {4, 1, 1, 0, 0x60}, {5, 1, 0, 0, 7}}));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], (EdgeRequest{1, 42, 14, 2, 0x1c, 42, {0, 0, 0, 1}, {2, 0, 0, 1}}));
    EXPECT_EQ(r[1], (EdgeRequest{2, 0, 0, 0, 0x60, 0, {}, {}}));
    EXPECT_EQ(collect_edge_requests(state_of({{1, 0, 0, 0, 0}}))[0],
              (EdgeRequest{0, 8, 0, 1, 0, 0, {}, {}}));

    // Slot 0 has the better facing, 1 against 0.5, and the call throws rather than settling for
    // slot 3.
    EXPECT_EQ(error_of([] {
                  collect_edge_requests(state_of({{0, 0, 1, 1, 1}, {3, 0, 1, 0.5f, 0x28}}));
              }),
              "Edge request: slot 0 running jump (physical +9a7 action) is not native");
    // Comparisons with NaN are false, so a search for the best facing could pass over it silently;
    // here it is an error even without a rival slot.
    EXPECT_EQ(error_of([] {
                  collect_edge_requests(
                      state_of({{3, 0, 1, std::numeric_limits<float>::quiet_NaN(), 0}}));
              }),
              "Actor edge detection: nonfinite arithmetic");
}

// Owner 0 needs no transform lookup, so null is accepted and the anchor becomes the position
// unchanged. With an owner, the lookup receives its id and the anchor is moved into the owner's
// frame: x 1 with the owner at 10 gives 1 - 10 = -9.
TEST(EdgeRequests, LedgeActionMessage) {
    EdgeRequest r{1, 42, 14, 2, 0x1c, 0, {0, 0, 0, 1}, {1, 2, 3, 1}};
    ActorLedgeActionMessage m = ledge_action_message(r, nullptr);
    EXPECT_EQ(m.action, 14);
    EXPECT_EQ(m.flags, 0x1cu);
    EXPECT_EQ(m.has_owner, 0);
    EXPECT_EQ(m.placement.position, (Float4{1, 2, 3, 1}));
    r.owner = 5;
    m = ledge_action_message(r, [](std::uint64_t owner) {
        EXPECT_EQ(owner, 5u);
        return Matrix16{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};  // moved 10 along x
    });
    EXPECT_EQ(m.has_owner, 1);
    EXPECT_EQ(m.placement.position, (Float4{-9, 2, 3, 1}));
}

// Traced with steps of 1: the sum goes 1, 2, 3, the fourth call fires and leaves 0, and the fifth
// brings it to 1. With the last argument false nothing is added, so even a step of 5 neither fires
// nor changes the sum.
TEST(EdgeRequests, AccumulateInterval) {
    float sum = 0;
    std::vector<bool> fired;
    for (int i = 0; i < 5; ++i) fired.push_back(accumulate_interval(sum, 1.0f, true));
    EXPECT_EQ(fired, (std::vector<bool>{false, false, false, true, false}));
    EXPECT_EQ(sum, 1.0f);
    EXPECT_FALSE(accumulate_interval(sum, 5.0f, false));
    EXPECT_EQ(sum, 1.0f);
}

// A false answer sticks: a later true can't set held again, so held ends up as the logical AND of
// the answers. enabled becomes 1 whatever the answer is.
TEST(EdgeRequests, SlotLatch) {
    struct Case {
        const char* what;
        std::vector<bool> answers;
        bool held;
    };
    for (const Case& c : std::vector<Case>{{"true", {true}, true},
                                           {"true then false", {true, false}, false},
                                           {"false then true", {false, true}, false},
                                           {"true twice", {true, true}, true}}) {
        ActorEdgePresetSlot slot;
        bool last = false;
        for (const bool a : c.answers) last = update_edge_slot(slot, a);
        EXPECT_EQ(last, c.held) << c.what;
        EXPECT_EQ(slot.held, c.held ? 1 : 0) << c.what;
        EXPECT_EQ(slot.enabled, 1) << c.what;
    }
}

TEST(EdgeRequests, DetectionStep) {
    struct Case {
        const char* what;
        std::int32_t mode;
        std::uint32_t word;
        std::vector<std::size_t> enabled;
        bool detect, requests;
    };
    // In mode 5 a wanted slot gets its requests handled without detection, unless the word asks
    // for detection. Mode 9 is the reverse: it detects without a wanted slot and then has no
    // requests to handle. Word bit 0x2 enables slot 6 by itself, without marking it held.
    const std::vector<Case> cases = {
        {"nothing wanted", 0, 0, {}, false, false},
        {"a slot wanted in mode 0", 0, 0, {2}, true, true},
        {"a slot wanted in mode 5", 5, 0, {2}, false, true},
        {"mode 9 with no slot enabled", 9, 0, {}, true, false},
        {"word bit 2 enables slot 6", 5, 0x2, {}, true, true},
    };
    for (const Case& c : cases) {
        ActorEdgePresetState state;
        for (const std::size_t i : c.enabled) update_edge_slot(state.slots[i], true);
        // Leftovers from an earlier step. They have to go even when detection doesn't run, or old
        // results would be read as new ones.
        state.slots[1].published = 1;
        state.slots[1].flags = 9;
        bool detected = false, handled = false;
        ActorEdgeStepHost host;
        host.detect = [&](ActorEdgePresetState& s) {
            detected = true;
            EXPECT_EQ(s.slots[1].published, 0) << c.what;  // cleared first
            if (c.word & 0x2) {
                EXPECT_EQ(s.slots[6].enabled, 1) << c.what;
                EXPECT_EQ(s.slots[6].held, 0) << c.what;
            }
            // Written inside the callback and read after the step, so it would be lost if the
            // clearing came after detection.
            s.slots[0].published = 1;
        };
        host.handle_requests = [&](ActorEdgePresetState&) { handled = true; };
        EXPECT_EQ(run_edge_detection_step(state, c.mode, c.word, host), c.detect) << c.what;
        EXPECT_EQ(detected, c.detect) << c.what;
        EXPECT_EQ(handled, c.requests) << c.what;
        EXPECT_EQ(state.slots[1].flags, 0u) << c.what;
        EXPECT_EQ(state.slots[0].published, c.detect ? 1 : 0) << c.what;
        for (const auto& s : state.slots) EXPECT_EQ(s.enabled, 0) << c.what;  // re-armed
    }

    // Both services are checked before the slots are touched. In the second call detection is
    // present, yet the published byte survives, which it wouldn't if clearing had begun before the
    // missing request handler was noticed.
    ActorEdgePresetState state;
    update_edge_slot(state.slots[2], true);
    state.slots[2].published = 1;
    const ActorEdgePresetState before = state;
    EXPECT_EQ(error_of([&] { run_edge_detection_step(state, 0, 0, {}); }),
              "Edge presets: detection path (001dfb80 body) is not hosted");
    EXPECT_EQ(error_of([&] {
                  run_edge_detection_step(state, 0, 0, {[](ActorEdgePresetState&) {}, nullptr});
              }),
              "Edge presets: 001e1600 request handling is not hosted");
    EXPECT_EQ(state.slots[2].published, before.slots[2].published);  // untouched on failure
    EXPECT_EQ(state.slots[2].enabled, 1);
}

}  // namespace tovik::edge_requests_test
