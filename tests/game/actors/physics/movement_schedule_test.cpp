/*
 * Runs the movement schedule for one mover over 0.05 of elapsed time and checks its displacement,
 * the moved flag and the actions sent. The mover stands at x = 1 and its neighbour at x = 0, so a
 * push goes along +x. World answers the schedule's questions from plain fields, and each case
 * decides whether the neighbour is reached through the movement list, an agent slot or both.
 * Pushes from the two sources add up. The last part makes a list entry disappear between two
 * reads.
 */
#include "movement_schedule.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::movement_schedule_test {

using test::error_of;

// Handles count up from here, and the recorded actions show only the offset, so the mover is 0 and
// the neighbour 1.
constexpr std::uint64_t kBase = 0x100000;

struct Actor {
    std::array<float, 4> position{};
    std::uint8_t life = 0;
    bool friendly = false;
    bool hostile = true;
    bool status = false;
    std::uint8_t controlled = 0;
    bool flag = true;
    // Zero means no anchor. In the agent cases below, a ladder value of 0.5 goes with a factor of
    // 0.75 where a neighbour without one gives factor 0.
    float edge = 0.0f, ladder = 0.0f;
};

// A small world: actors by handle, a movement list of handles and four
// agent slots; it records the actions it is sent.
class World : public ActorMovementWorldHost {
public:
    std::map<Handle, Actor> actors;
    // An empty entry is a deleted one: it still takes up an index but names no actor.
    std::vector<std::optional<Handle>> list;
    std::array<std::optional<Handle>, 4> agents{};
    std::vector<std::string> sent;
    bool vanishing = false;  // list entries answer once only
    bool may_push_unfriendly = true;

    // The lookups use at, which throws for an unknown handle, so a question about an actor outside
    // the world fails the test and does not create one.
    bool status_bit(Handle a) override { return actors.at(a).status; }
    std::uint8_t life_state(Handle a) override { return actors.at(a).life; }
    std::optional<bool> agent_friendly(Handle a) override { return actors.at(a).friendly; }
    std::optional<bool> agent_hostile(Handle a) override { return actors.at(a).hostile; }
    std::optional<std::uint8_t> default_team() override { return 0; }
    std::uint32_t movement_mode(Handle) override { return 0; }
    bool movement_host_flag(Handle a) override { return actors.at(a).flag; }
    // Both actors stand at z = 0 and are 6 high, so height never keeps them apart here.
    std::array<float, 6> body_shape(Handle) override { return {-1, -1, 0, 1, 1, 6}; }
    std::array<float, 16> root_transform(Handle a) override {
        const auto& p = actors.at(a).position;
        // The translation goes in elements 12 to 14, and the last column stays affine.
        return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p[0], p[1], p[2], 1};
    }
    bool root_enabled(Handle) override { return true; }
    bool root_present(Handle) override { return true; }
    bool root_retired(Handle) override { return false; }
    std::uint8_t controlled(Handle a) override { return actors.at(a).controlled; }
    std::uint8_t handle_kind(Handle) override { return 2; }
    std::array<float, 4> position(Handle a) override { return actors.at(a).position; }
    bool same_relation_root(Handle, Handle) override { return false; }
    std::uint64_t reserved_zero() override { return 0; }
    std::uint64_t link_query() override { return list.size(); }
    Handle next_handle(Handle h) override { return h + 1; }
    std::optional<Handle> movement_list_entry(std::uint64_t i) override {
        // The entry is copied before it is cleared, so the first read still gets the handle and
        // the next one finds nothing.
        const std::optional<Handle> e = list.at(i);
        if (vanishing) list.at(i).reset();
        return e;
    }
    std::optional<Handle> checked_handle(Handle h) override { return h; }
    std::optional<Handle> agent_handle(std::uint64_t slot) override {
        // A slot past the fourth answers empty; indexing the array there would be undefined.
        return slot < 4 ? agents[slot] : std::nullopt;
    }
    float edge_anchor_value(Handle a) override { return actors.at(a).edge; }
    float ladder_anchor_value(Handle a) override { return actors.at(a).ladder; }
    bool movement_list_may_push_unfriendly() override { return may_push_unfriendly; }
    void send_action(Handle s, Handle t, std::uint32_t action) override {
        sent.push_back(std::to_string(s - kBase) + ">" + std::to_string(t - kBase) + " " +
                       std::to_string(action));
    }
};

TEST(MovementSchedule, PushesByListAndAgents) {
    struct Case {
        const char* what;
        std::function<void(World&)> setup;
        // The expected displacement along x, as factor times gap: with 2.8 to reach from x = 1 the
        // gap is 1.8.
        float dx;
        bool moved;
        std::vector<std::string> sent;
    };
    // A single push at 0.75 moves 1.35. A neighbour both listed and in a slot pushes again from
    // the new place: the mover is then at 2.35, the gap is 0.45 and the second push adds 0.3375,
    // 1.6875 in all.
    const std::vector<Case> cases = {
        // Elapsed 0.05: first factor 0.75, second 1.
        {"listed neighbour", [](World& w) { w.list = {kBase + 1}; }, 0.75f * 1.8f, true, {}},
        {"friendly mover, status neighbour",
         [](World& w) {
             w.list = {kBase + 1};
             // A friendly mover beside a neighbour with the status bit gets factor 1 and covers
             // the whole gap.
             w.actors[kBase].friendly = true;
             w.actors[kBase + 1].status = true;
         },
         1.8f, true, {}},
        {"controlled mover bumps a hostile",
         [](World& w) {
             w.list = {kBase + 1};
             // The push is the same as for an uncontrolled mover; what is added is action 7, sent
             // from the mover to the hostile neighbour.
             w.actors[kBase].controlled = 1;
         },
         0.75f * 1.8f, true, {"0>1 7"}},
        {"dead mover", [](World& w) {
             w.list = {kBase + 1};
             w.actors[kBase].life = 3;
         }, 0.0f, false, {}},
        {"dying unfriendly mover", [](World& w) {
             // State 2 stops this mover just as state 3 does; the mover is unfriendly here.
             w.list = {kBase + 1};
             w.actors[kBase].life = 2;
         }, 0.0f, false, {}},
        {"agent slot, factor 0 still moves",
         [](World& w) {
             w.agents[1] = kBase + 1;
             // The push has factor 0, so the displacement is zero but the result still says moved.
             w.actors[kBase].status = true;
         },
         0.0f, true, {}},
        {"agent slot with an anchor",
         [](World& w) {
             w.agents[2] = kBase + 1;
             w.actors[kBase].status = true;
             w.actors[kBase + 1].ladder = 0.5f;
         },
         0.75f * 1.8f, true, {}},
        {"listed and in a slot: pushed twice",
         [](World& w) {
             w.list = {kBase + 1};
             w.agents[0] = kBase + 1;
         },
         0.75f * 1.8f + 0.75f * (1.8f - 0.75f * 1.8f), true, {}},
        {"deleted entry skipped", [](World& w) { w.list = {std::nullopt}; }, 0.0f, false, {}},
        {"an unfriendly mover passes over a list said not to push it",
         [](World& w) {
             w.list = {kBase + 1};
             // The answer holds for unfriendly movers only, so the list can be passed over for
             // this one; the friendly mover in the next case is still pushed.
             w.may_push_unfriendly = false;
         },
         0.0f, false, {}},
        {"a friendly mover reads the list whatever it is said to hold",
         [](World& w) {
             w.list = {kBase + 1};
             w.may_push_unfriendly = false;
             w.actors[kBase].friendly = true;
             w.actors[kBase + 1].status = true;
         },
         1.8f, true, {}},
        {"the agents still push a mover the list cannot",
         [](World& w) {
             w.list = {kBase + 1};
             w.may_push_unfriendly = false;
             // Passing over the list must not pass over the agents: moved is true here only
             // through the slot.
             w.agents[1] = kBase + 1;
             w.actors[kBase].status = true;
         },
         0.0f, true, {}},
    };
    for (const Case& c : cases) {
        World w;
        w.actors[kBase] = Actor{{1, 0, 0, 1}};
        w.actors[kBase + 1] = Actor{{0, 0, 0, 1}};
        // Sets the pair up so that a push is allowed, one friendly side being enough. This has to
        // come before setup, which may override it.
        w.actors[kBase].friendly = false;
        w.actors[kBase + 1].friendly = true;
        c.setup(w);
        const ActorMovementScheduleResult r =
            schedule_actor_movement(w, kBase, 0.05f, w.actors[kBase].position);
        EXPECT_EQ(r.moved, c.moved) << c.what;
        EXPECT_NEAR(r.displacement[0], c.dx, 1e-5f) << c.what;
        // Both actors lie on the x axis, so a sideways part would mean a wrong direction.
        EXPECT_EQ(r.displacement[1], 0.0f) << c.what;
        EXPECT_EQ(w.sent, c.sent) << c.what;
    }
    World w;
    w.actors[kBase] = Actor{{1, 0, 0, 1}};
    w.actors[kBase + 1] = Actor{{0, 0, 0, 1}, 0, true};
    w.list = {kBase + 1};
    // The schedule reads an entry more than once. Here the handle is there at first and gone at
    // the next read, which has to end in the error and not in the use of an empty value.
    w.vanishing = true;
    EXPECT_EQ(error_of([&] { schedule_actor_movement(w, kBase, 0.05f, {1, 0, 0, 1}); }),
              "Movement list element invalidated between checks (original null dereference)");
}

}  // namespace tovik::movement_schedule_test
