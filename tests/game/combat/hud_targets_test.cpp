/*
 * Checks the list of tracked targets behind the HUD markers: adding and removing by ID, the
 * refresh from a candidate list, the update, and the translation of marker changes into sprite
 * events. World stands in for the game: its callbacks answer from the actor map, and its sinks
 * record what the list reports. A typical test adds or refreshes, changes an actor, then updates
 * and compares the marker events in order. Marker numbers count up from 0 as targets are added, so
 * the expected numbers after a refresh follow the handle order of the candidates.
 */
#include "hud_targets.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "error_text.h"

namespace hud_targets_test {

using namespace tovik;
using tovik::test::error_of;

constexpr std::uint64_t kPlayer = 0x100000;

// The defaults describe a live, neutral actor of kind 2 with a controller, so a test names only
// what differs. An id given to World::put is overwritten.
struct Actor {
    std::int32_t id = 0;
    bool controller = true;
    bool player = false;
    bool live = true;
    std::uint8_t kind = 2;
    bool hostile = false;  // toward the player
    float threat = -1.0f;  // negative: no threat
};

// Actors by handle (the identity is the handle's low bits plus 100); the
// host records every marker event.
struct World {
    std::map<std::uint64_t, Actor> actors{{kPlayer, {100, true, true}}};
    // Handles listed here have something between them and the player, as answered by the blocker
    // callback.
    std::set<std::uint64_t> hidden;
    std::vector<HudTargetMarker> markers;
    std::vector<std::int32_t> added;
    HudTargetsHost host;

    // The callbacks capture this, so a copied or moved World would still answer from and record
    // into the old object. Keep it a plain local.
    World() {
        host.find = [this](std::int32_t id) -> std::uint64_t {
            for (const auto& [handle, actor] : actors)
                if (actor.id == id) return handle;
            // 0 means that no actor has the ID, which is how an erased actor counts as lost.
            return 0;
        };
        // The callbacks that take a handle look it up with at(), which throws for an erased actor,
        // so code that asks about a lost target instead of finding it first fails the test.
        host.object_id = [this](std::uint64_t o) { return actors.at(o).id; };
        host.has_controller = [this](std::uint64_t o) { return actors.at(o).controller; };
        host.player_controlled = [this](std::uint64_t o) { return actors.at(o).player; };
        host.root_bytes = [this](std::uint64_t o) {
            // Only the third byte tells a dead actor from a live one.
            return actors.at(o).live ? RootBytes{1, 1, 0} : RootBytes{1, 1, 1};
        };
        host.kind_c4 = [this](std::uint64_t o) { return actors.at(o).kind; };
        // Hostility counts from both sides but only toward the player; two other actors are never
        // enemies here.
        host.enemy = [this](std::uint64_t a, std::uint64_t b) {
            return (a == kPlayer && actors.at(b).hostile) || (b == kPlayer && actors.at(a).hostile);
        };
        host.player = kPlayer;
        host.blocker = [this](std::uint64_t o) {
            // A non-zero handle means the view is blocked; which object blocks it does not matter
            // here.
            return hidden.count(o) ? std::uint64_t{0xB0000002} : std::uint64_t{0};
        };
        host.threat_progress = [this](std::uint64_t o) -> std::optional<float> {
            // A negative threat becomes no value, which differs from a threat of 0.
            if (actors.at(o).threat < 0.0f) return std::nullopt;
            return actors.at(o).threat;
        };
        host.marker_sink = [this](const HudTargetMarker& m) { markers.push_back(m); };
        host.added_sink = [this](const TrackedTarget& t) { added.push_back(t.id); };
    }
    void put(std::uint64_t handle, Actor actor) {
        // The ID follows from the handle, for example kPlayer + 2 gives 102, so tests can write
        // either without looking it up.
        actor.id = static_cast<std::int32_t>(handle - kPlayer) + 100;
        actors[handle] = actor;
    }
    // Nothing is filtered: the player and dead actors are offered too, and the refresh has to sort
    // them out.
    std::vector<TargetRef> candidates() const {
        std::vector<TargetRef> out;
        for (const auto& [handle, actor] : actors) out.push_back({handle, actor.id});
        return out;
    }
};

HudTargetMarker add(std::int32_t marker, std::int32_t id, std::uint8_t hostile) {
    return {HudMarkerEvent::add, marker, id, hostile, 0, 0, 0.0f};
}
// A remove carries hostile as 0 even when the target was hostile, and an update does the same.
HudTargetMarker removed(std::int32_t marker, std::int32_t id) {
    return {HudMarkerEvent::remove, marker, id, 0, 0, 0, 0.0f};
}
// The levels expected in these tests are 3 for a hostile in sight, 2 for a hostile behind cover, 1
// for a neutral target and 0 for a player-controlled one.
HudTargetMarker update(std::int32_t marker, std::int32_t id, std::uint8_t level, float progress) {
    return {HudMarkerEvent::update, marker, id, 0, 0, level, progress};
}

TEST(HudTargets, AddTracksOnceAndBlipsNeedNoController) {
    World w;
    w.put(kPlayer + 1, {.controller = false});
    w.put(kPlayer + 2, {.hostile = true});
    HudTargets targets;
    EXPECT_FALSE(targets.add(101, false, w.host));  // no controller
    EXPECT_TRUE(targets.add(101, true, w.host));    // a radar blip
    EXPECT_TRUE(targets.add(102, false, w.host));
    EXPECT_FALSE(targets.add(102, false, w.host));
    EXPECT_FALSE(targets.add(555, true, w.host));  // nothing found
    EXPECT_EQ(w.markers, (std::vector<HudTargetMarker>{add(0, 101, 0), add(1, 102, 1)}));
    // Only the two successful adds are reported; the refused ones leave no trace in either sink.
    EXPECT_EQ(w.added, (std::vector<std::int32_t>{101, 102}));
    // Kind-1 and kind-2 entries are removed only when asked for by kind.
    targets.entries.push_back({101, 0, kHudReportedOnly, 0, -2, 9});
    // Asking by kind takes the pushed entry and leaves the tracked one, so the next call without
    // the kind still finds 101 and the one after it finds nothing.
    EXPECT_TRUE(targets.remove(101, true, w.host));
    EXPECT_EQ(targets.entries.size(), 2u);
    EXPECT_TRUE(targets.remove(101, false, w.host));
    EXPECT_FALSE(targets.remove(101, false, w.host));
    EXPECT_EQ(w.markers.back(), removed(0, 101));
    // Markers 0 and 1 are spent, so the new one is 2; the 9 in the entry pushed by hand did not
    // move the counter.
    EXPECT_TRUE(targets.add(101, true, w.host));
    EXPECT_EQ(targets.entries.back().marker, 2);  // numbers are never reused
}

TEST(HudTargets, AHostileBehindCoverDimsWithoutARemove) {
    World w;
    w.put(kPlayer + 1, {.hostile = true, .threat = 0.4f});
    w.put(kPlayer + 2, {.hostile = true, .threat = 0.9f});
    w.put(kPlayer + 3, {});
    w.put(kPlayer + 4, {.player = true});
    HudTargets targets;
    TargetingState state;
    LockState lock;
    // Five candidates give four entries because the player's own handle is skipped, while 104,
    // another player-controlled actor, is tracked.
    EXPECT_EQ(refresh_hud_targets(targets, w.candidates(), kPlayer, state, lock, w.host), 0);
    ASSERT_EQ(targets.entries.size(), 4u);
    w.hidden.insert(kPlayer + 2);  // the most threatening one is out of sight
    w.markers.clear();
    // The result is the highest threat among hostiles in sight: 0.9 is hidden and reported as 0,
    // so 0.4 remains.
    EXPECT_FLOAT_EQ(update_hud_targets(targets, w.host), 0.4f);
    EXPECT_EQ(w.markers, (std::vector<HudTargetMarker>{update(0, 101, 3, 0.4f),
                                                       update(1, 102, 2, 0.0f),
                                                       update(2, 103, 1, 0.0f),
                                                       update(3, 104, 0, 0.0f)}));
    // Cover lowers the level but does not take a target off the hostile list.
    EXPECT_EQ(targets.hostile,
              (std::vector<TargetRef>{{kPlayer + 1, 101}, {kPlayer + 2, 102}}));
    // Turning hostile: the marker goes and comes back before its update.
    w.actors[kPlayer + 3].hostile = true;
    w.markers.clear();
    update_hud_targets(targets, w.host);
    // The first two events are the updates of 101 and 102, so the slice from 2 to 5 holds the
    // three of 103. Its marker keeps number 2, unlike a target removed and added again through the
    // list.
    EXPECT_EQ(std::vector<HudTargetMarker>(w.markers.begin() + 2, w.markers.begin() + 5),
              (std::vector<HudTargetMarker>{removed(2, 103), add(2, 103, 1),
                                            update(2, 103, 3, 0.0f)}));
    // 103 is now hostile but has no threat value, so the maximum does not change.
    EXPECT_FLOAT_EQ(update_hud_targets(targets, w.host), 0.4f);
}

TEST(HudTargets, UpdateRemovesTheLostTheDeadAndStaleReferences) {
    World w;
    w.put(kPlayer + 1, {});
    w.put(kPlayer + 2, {});
    w.put(kPlayer + 3, {});
    HudTargets targets;
    for (std::int32_t id : {101, 102, 103}) targets.add(id, false, w.host);
    // This entry names kPlayer + 3 under ID 77, but that handle now answers 103, so the reference
    // is stale and the update drops it.
    targets.entries.push_back({103, 0, kHudFollowsReference, kPlayer + 3, 77, 50});
    targets.entries.push_back({103, 0, kHudReportedOnly, 0, -2, 51});
    w.actors.erase(kPlayer + 1);      // no longer found
    w.actors[kPlayer + 2].live = false;  // dead
    w.markers.clear();
    update_hud_targets(targets, w.host);
    // Events come in entry order. The reported-only entry gets no marker event: its number 51 goes
    // to the reported list instead, and it stays beside 103.
    EXPECT_EQ(w.markers, (std::vector<HudTargetMarker>{removed(0, 101), removed(1, 102),
                                                       update(2, 103, 1, 0.0f),
                                                       removed(50, 103)}));
    EXPECT_EQ(targets.reported, (std::vector<std::int32_t>{51}));
    EXPECT_EQ(targets.entries.size(), 2u);
}

TEST(HudTargets, DroppingTheShownLockCountsALoss) {
    struct Case {
        std::uint32_t status;
        std::int32_t lost;
    };
    // The loss is counted only when the lock was shown; the lock is cleared and the subtarget
    // reset in both cases.
    for (const Case c : {Case{kTargetLockShown, 1}, Case{0, 0}}) {
        World w;
        w.put(kPlayer + 1, {.hostile = true});
        HudTargets targets;
        TargetingState state;
        LockState lock;
        refresh_hud_targets(targets, w.candidates(), kPlayer, state, lock, w.host);
        // Both references must name the same actor, so that its death hits the current target and
        // the lock at once.
        state.target = lock.lock = {kPlayer + 1, 101};
        state.subtarget = 2;
        state.status = c.status;
        w.actors[kPlayer + 1].live = false;
        w.markers.clear();
        EXPECT_EQ(refresh_hud_targets(targets, w.candidates(), kPlayer, state, lock, w.host),
                  c.lost);
        EXPECT_EQ(lock.lock, TargetRef{});
        EXPECT_EQ(lock.dropped, 1);
        EXPECT_EQ(state.subtarget, -1);
        EXPECT_EQ(w.markers, (std::vector<HudTargetMarker>{removed(0, 101)}));
    }
    // A candidate of another kind is left alone unless its kind is 0.
    World w;
    w.put(kPlayer + 1, {.kind = 5});
    w.put(kPlayer + 2, {.kind = 0});
    HudTargets targets;
    targets.add(101, true, w.host);
    targets.add(102, true, w.host);
    TargetingState state;
    LockState lock;
    // Both targets were added as blips. The refresh removes 102, whose kind is 0, and does not
    // touch 101 of kind 5.
    refresh_hud_targets(targets, w.candidates(), kPlayer, state, lock, w.host);
    ASSERT_EQ(targets.entries.size(), 1u);
    EXPECT_EQ(targets.entries[0].id, 101);
}

TEST(HudTargets, MissingOperationsAreNamed) {
    World w;
    w.put(kPlayer + 1, {});
    w.host.marker_sink = nullptr;  // may be empty
    w.host.added_sink = nullptr;
    HudTargets targets;
    EXPECT_TRUE(targets.add(101, false, w.host));
    // Cleared only after the add has succeeded, so the error below belongs to the update.
    w.host.threat_progress = nullptr;
    w.actors[kPlayer + 1].hostile = true;
    EXPECT_EQ(error_of([&] { update_hud_targets(targets, w.host); }),
              "HUD targets: host function not supplied: threat_progress");
}

}  // namespace hud_targets_test

namespace hud_targets_test {

// Every marker change reaches the sprite sink as the radar's event: the
// marker number above the objectives' keys, the target's ID as the value the
// blip follows, its level as the colour and its threat as the colour's level.
TEST(HudTargets, MarkerChangesReachTheSpriteSinkAsRadarEvents) {
    const std::uint32_t base = kHudTargetSpriteKeyBase;
    struct Case {
        // The hostile flag has no place in the sprite event: the add below passes 1 and still
        // expects 0 for the colour, which comes with the first update.
        HudTargetMarker marker;
        HudSpriteEvent sprite;
    };
    const Case cases[] = {
        {add(0, 101, 1), {0, base, 101, false, 0, 0, 0.0f}},
        {removed(7, 102), {1, base + 7, 102, false, 0, 0, 0.0f}},
        {update(3, 103, 3, 0.75f), {2, base + 3, 103, false, 0, 3, 0.75f}},
        {update(0x3FFFFFFF, -5, 1, 0.0f), {2, 0x7FFFFFFFu, 0xFFFFFFFBu, false, 0, 1, 0.0f}},
    };
    // The largest marker shows the range: 0x3FFFFFFF lands on key 0x7FFFFFFF, so the base is
    // 0x40000000. An ID of -5 is carried as its unsigned bits, 0xFFFFFFFB.
    for (const Case& c : cases) EXPECT_EQ(hud_sprite_event(c.marker), c.sprite) << c.marker.marker;
    // One marker further would give key 0x80000000, past the last one allowed.
    EXPECT_EQ(error_of([] { hud_sprite_event(add(0x40000000, 1, 0)); }),
              "HUD targets: marker 1073741824 has no radar key");
    // A negative marker would fall below the base, among keys that are not the targets'.
    EXPECT_EQ(error_of([] { hud_sprite_event(add(-1, 1, 0)); }),
              "HUD targets: marker -1 has no radar key");

    World w;
    w.put(kPlayer + 1, {.hostile = true, .threat = 0.4f});
    std::vector<HudSpriteEvent> sprites;
    w.host.sprite_sink = [&sprites](const HudSpriteEvent& e) { sprites.push_back(e); };
    HudTargets targets;
    ASSERT_TRUE(targets.add(101, false, w.host));
    update_hud_targets(targets, w.host);
    w.actors.erase(kPlayer + 1);
    update_hud_targets(targets, w.host);
    // The loop below indexes both lists by the same number, so a difference in size has to stop
    // the test here.
    ASSERT_EQ(sprites.size(), w.markers.size());
    for (std::size_t i = 0; i < sprites.size(); ++i) EXPECT_EQ(sprites[i], hud_sprite_event(w.markers[i]));
    EXPECT_EQ(sprites.front().operation, 0);
    EXPECT_EQ(sprites.back().operation, 1);
}

}  // namespace hud_targets_test
