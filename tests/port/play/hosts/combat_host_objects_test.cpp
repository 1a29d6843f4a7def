/*
 * Checks how a 64-bit combat index is resolved into a description of an object, and how collision
 * geometry follows the world transform of the NIE that owns it. HostLevel builds a small
 * population and the worlds around it, then hands the lookup a view made of pointers and callbacks
 * into itself. Tests change the level through those same members, so the next lookup sees the
 * change. OwnerLevel adds one geometry owner on top and records its placements and trace text,
 * which the later tests compare exactly.
 */
#include "combat_host_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "hotbox_registry.h"
#include "ni_event_world.h"
#include "ni_fixtures.h"
#include "sound_objects.h"

namespace combat_host_objects_test {

using namespace tovik::play;
using tovik::test::error_of;

constexpr std::uint32_t kNie = 0x00010002;
constexpr std::uint32_t kNieKind2 = 0x00010003;
constexpr std::uint32_t kGob = 0x00020001;
constexpr std::uint32_t kSnd = 0x00050001;

// List order matters here: the tests address objects by their position in these lists, so the
// first event object answers to 0xa0000000 and the first GOB to 0xb0000000. Inserting an entry at
// the front would shift the expected IDs.
tovik::Population host_population() {
    tovik::Population p;
    tovik::PopulationEventObject on = tovik::test::ni_object(kNie, 1, {1, 2, 3});
    // The single key at time zero lets a step of length 0.0 switch this NIE on. The second event
    // object gets no track.
    on.switch_track = tovik::test::ni_switch_track({{0.0f, true}});
    p.event_objects = {on, tovik::test::ni_object(kNieKind2, 2, {4, 5, 6})};
    tovik::PopulationObject gob;
    gob.kind = 5;
    gob.id = kGob;
    gob.model = "crate.wxm";
    gob.position = {7, 8, 9};
    gob.basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    tovik::PopulationObject twin = gob;  // a GOB and an NIE may share an ID
    twin.id = kNie;
    p.objects = {gob, twin};
    tovik::PopulationSoundObject hum;
    hum.id = kSnd;
    hum.position = {10, 11, 12};
    hum.basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    p.sound_objects = {hum};
    return p;
}

// The view and the lambdas hold pointers into this object, so a copied or moved level would still
// refer to the original. Keep `population` declared above `ni`, because members are initialised in
// declaration order and `ni` is constructed from it.
struct HostLevel {
    tovik::Population population = host_population();
    // Health and bounds have entries for kNie alone. The index test still expects an object for
    // kNieKind2, so a switched-off NIE with no entry in either map must resolve without raising.
    std::map<std::uint32_t, float> health{{kNie, 40.0f}};
    std::map<std::uint32_t, tovik::WxmBounds> bounds{
        {kNie, {{-1, -1, -1, 1}, {1, 1, 1, 1}, true}}};
    tovik::NiEventWorld ni{population, ni_host()};
    tovik::HotboxRegistry boxes;
    std::unique_ptr<tovik::SoundGOBJ> sounds;
    CombatHostWorld world;

    tovik::NiEventWorldHost ni_host() {
        tovik::NiEventWorldHost host;
        host.model_bounds = [this](std::uint32_t id) -> std::optional<tovik::WxmBounds> {
            const auto found = bounds.find(id);
            if (found == bounds.end()) return std::nullopt;
            return found->second;
        };
        return host;
    }

    HostLevel() {
        tovik::SoundGOBJHost host;
        host.start = [](const tovik::PopulationSoundObject&, std::uint32_t) {};
        host.stop = [](const tovik::PopulationSoundObject&, std::uint32_t) {};
        host.stop_query = [] { return false; };
        sounds = std::make_unique<tovik::SoundGOBJ>(population.sound_objects, host);
        boxes.add_object_box(0x00070001, 0, {0, 0, 0, 1}, {2, 4, 6, 1});
        for (std::size_t slot = 0; slot < ni.objects().size(); ++slot) ni.update_world(slot);
        world.population = &population;
        world.ni_world = &ni;
        world.nie_health = &health;
        world.nie_bounds = &bounds;
        world.hotboxes = &boxes;
        world.sound_objects = sounds.get();
        // The result depends on the argument, so it shows which number the lookup passes. List
        // position 0 gives 10, whereas passing the ID 0x00020001 would give 131083.
        world.gob_health = [](std::uint64_t gob) { return 10.0f + static_cast<float>(gob); };
        world.gob_enabled = [](std::uint64_t) { return true; };
        world.gob_present = [](std::uint64_t gob) { return gob == 0; };
        world.gob_target_point = [](std::uint64_t) { return tovik::ZhVector{0, 1, 0, 1}; };
        world.gob_bounds = [](std::uint64_t) {
            return std::optional<tovik::WxmBounds>({{0, 0, 0, 1}, {1, 2, 3, 1}, true});
        };
    }

    // Playing alone is not enough: the event has to be delivered and the world stepped before the
    // switch track is read. World transforms are then refreshed for every slot, as in the
    // constructor.
    void switch_on(std::uint32_t id) {
        ni.play(id);
        tovik::test::ni_deliver(ni);
        ni.step(0.0f);
        for (std::size_t slot = 0; slot < ni.objects().size(); ++slot) ni.update_world(slot);
    }
};

TEST(CombatHostObjects, IndexRangesNameTheFamilyAndTheirEndsGiveNone) {
    HostLevel level;
    struct Case {
        std::uint64_t index;
        std::optional<std::uint32_t> id;
        std::uint8_t marker;
    };
    // Each family is probed at its first index and at one just past its entries, which catches an
    // off-by-one at either end. The sound range begins at 0x100000000, beyond 32 bits, so an index
    // narrowed to 32 bits would lose it.
    const Case cases[] = {
        {0x9fffffff, std::nullopt, 0},
        {0xa0000000, kNie, 1},
        {0xa0000001, kNieKind2, 1},
        {0xa0000002, std::nullopt, 0},  // the NIE count
        {0xafffffff, std::nullopt, 0},
        {0xb0000000, kGob, 0},
        {0xb0000002, std::nullopt, 0},
        {0xf0000000, 0x00070001, 0},
        {0xf0000001, std::nullopt, 0},
        {0x100000000, kSnd, 1},
        {0x100000001, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const std::optional<CombatHostObject> object = combat_host_object(level.world, c.index);
        // A mismatch ends the test here, so `*c.id` below is only read when the case does hold an
        // ID.
        ASSERT_EQ(object.has_value(), c.id.has_value());
        if (!object) continue;
        EXPECT_EQ(object->object_id, *c.id);
        EXPECT_EQ(object->sound_or_ni_marker, c.marker);
        EXPECT_TRUE(object->has_transform);
        EXPECT_EQ(object->first_marker, 0);
    }
}

TEST(CombatHostObjects, FamiliesDescribeTheirObjects) {
    HostLevel level;
    const CombatHostObject gob = *combat_host_object(level.world, 0xb0000000);
    EXPECT_EQ(gob.health, 10.0f);
    EXPECT_TRUE(gob.enabled);
    EXPECT_TRUE(gob.present);
    EXPECT_EQ(gob.position, (tovik::ZhVector{7, 8, 9, 1}));
    EXPECT_EQ(gob.target_point, (tovik::ZhVector{0, 1, 0, 1}));
    EXPECT_TRUE(gob.has_bounds);
    EXPECT_EQ(gob.bounds_max, (tovik::ZhVector{1, 2, 3, 1}));

    const CombatHostObject box = *combat_host_object(level.world, 0xf0000000);
    EXPECT_EQ(box.bounds_min, (tovik::ZhVector{0, 0, 0, 1}));
    EXPECT_EQ(box.bounds_max, (tovik::ZhVector{2, 4, 6, 1}));
    EXPECT_TRUE(box.has_bounds);
    EXPECT_EQ(box.health, 0.0f);

    const CombatHostObject snd = *combat_host_object(level.world, 0x100000000);
    EXPECT_EQ(snd.position, (tovik::ZhVector{10, 11, 12, 1}));
    EXPECT_EQ(snd.target_point, (tovik::ZhVector{10, 11, 12, 1}));  // no model bounds
    EXPECT_FALSE(snd.has_bounds);

    // The NIE is not switched on yet: no bounds although the map has them.
    const CombatHostObject off = *combat_host_object(level.world, 0xa0000000);
    EXPECT_EQ(off.health, 40.0f);
    EXPECT_FALSE(off.has_bounds);
}

TEST(CombatHostObjects, ASwitchedOnNieTakesItsBoundsOrRaises) {
    HostLevel level;
    level.ni.set_present(kNie, true);
    level.switch_on(kNie);
    ASSERT_TRUE(level.ni.switched_on(kNie));
    const CombatHostObject on = *combat_host_object(level.world, 0xa0000000);
    EXPECT_TRUE(on.has_bounds);
    // The bounds stay in model space: the maximum is (1, 1, 1), not (2, 3, 4). Only the target
    // point is moved into the world, the centre (0, 0, 0) landing on the position (1, 2, 3).
    EXPECT_EQ(on.bounds_max, (tovik::ZhVector{1, 1, 1, 1}));
    EXPECT_EQ(on.position, (tovik::ZhVector{1, 2, 3, 1}));
    EXPECT_EQ(on.target_point, (tovik::ZhVector{1, 2, 3, 1}));  // the bounds' centre

    // The view points at this same map, so clearing it affects the next lookup. For a switched-on
    // NIE a missing entry raises instead of reporting no bounds.
    level.bounds.clear();
    EXPECT_EQ(error_of([&] { combat_host_object(level.world, 0xa0000000); }),
              "0023a250: the bounds of NIE 65538 (its asset's vt+88) are not hosted");
}

TEST(CombatHostObjects, FailuresNameTheMissingPart) {
    HostLevel level;
    // Clears only the view's pointer; the level still owns the sound objects. This absence raises,
    // unlike the missing NI world below.
    level.world.sound_objects = nullptr;
    EXPECT_EQ(error_of([&] { combat_host_object(level.world, 0x100000000); }),
              "SND 327681 as a combat object: the sound objects are not hosted (00212ee0)");
    // Without an NI world an NIE index names nothing.
    level.world.ni_world = nullptr;
    EXPECT_FALSE(combat_host_object(level.world, 0xa0000000));
}

struct OwnerLevel : HostLevel {
    std::vector<NieCollisionOwner> owners;
    std::vector<std::uint64_t> moved;
    std::ostringstream trace;
    NieCollisionWorld collision;

    OwnerLevel() {
        NieCollisionOwner owner;
        owner.id = kNie;
        owner.geometry = 7;
        owner.name = "grate";
        // With the NIE at (1, 2, 3) these vertices land on (1, 2, 3) and (2, 1, 5). Taking the
        // minimum and maximum per axis gives the traced span (1, 1, 3) - (2, 2, 5); the negative y
        // makes the two corners mix both vertices.
        owner.vertices = {{0, 0, 0}, {1, -1, 2}};
        owners.push_back(owner);
        collision.ni_world = &ni;
        collision.owners = &owners;
        // Records the handle and ignores the matrix, so the length of `moved` counts how often a
        // transform was applied.
        collision.move_geometry = [this](std::uint64_t g, const tovik::ZhMatrix&) {
            moved.push_back(g);
        };
        collision.trace = &trace;
    }
};

TEST(NieCollisionOwners, AStillOwnerMovesOnceAndTracesItsSpanAndCollisionChanges) {
    OwnerLevel level;
    // Frame -1 is traced as "at load". This first call places the geometry, which is not counted
    // in `moves`; the call for frame 5 finds the same transform and applies nothing.
    update_nie_collision_owners(level.collision, -1);
    update_nie_collision_owners(level.collision, 5);
    EXPECT_EQ(level.moved, std::vector<std::uint64_t>{7});
    EXPECT_EQ(level.owners[0].moves, 0u);
    level.ni.set_present(kNie, true);
    level.switch_on(kNie);
    update_nie_collision_owners(level.collision, 6);
    level.ni.set_enabled(kNie, false);
    update_nie_collision_owners(level.collision, 7);
    EXPECT_EQ(level.trace.str(),
              "NIE COL 65538 (grate) owner: the NIE's +50 world, at (1, 2, 3) at load; its 2 "
              "vertices span (1, 1, 3) - (2, 2, 5)\n"
              "NIE COL 65538 (grate) collides (0023fed0: +dc 1, +2d 1) at frame 6, 0 owner moves "
              "so far\n"
              "NIE COL 65538 (grate) stops colliding (0023fed0: +dc 1, +2d 1) at frame 7, 0 owner "
              "moves so far\n");
}

TEST(NieCollisionOwners, NoVerticesSpanTheEmptyBoxAndNoNiWorldDoesNothing) {
    OwnerLevel level;
    // With no vertex to narrow it, the span keeps its starting values, a minimum of 1e+30 above a
    // maximum of -1e+30.
    level.owners[0].vertices.clear();
    update_nie_collision_owners(level.collision, 3);
    EXPECT_EQ(level.trace.str(),
              "NIE COL 65538 (grate) owner: the NIE's +50 world, at (1, 2, 3) at frame 3; its 0 "
              "vertices span (1e+30, 1e+30, 1e+30) - (-1e+30, -1e+30, -1e+30)\n");
    level.collision.ni_world = nullptr;
    // Marks the owner as not yet placed, so a working update would apply a transform again.
    // Without this, an unmoved owner would also leave the count at 1 and the check would prove
    // nothing.
    level.owners[0].has_transform = false;
    update_nie_collision_owners(level.collision, 4);
    EXPECT_EQ(level.moved.size(), 1u);
}

TEST(NieCollisionOwners, ATransformHoldingANanIsReappliedEveryFrame) {
    OwnerLevel level;
    level.population.event_objects[1] = tovik::test::ni_object(
        kNieKind2, 2, {std::numeric_limits<float>::quiet_NaN(), 0, 0});
    // The level's own NI world was constructed before the NaN was put into the population, so a
    // second one is built and the collision view is pointed at it.
    tovik::NiEventWorld ni(level.population, tovik::NiEventWorldHost{});
    for (std::size_t slot = 0; slot < ni.objects().size(); ++slot) ni.update_world(slot);
    level.collision.ni_world = &ni;
    level.owners[0].id = kNieKind2;
    // A NaN compares unequal even to itself, so the stored transform never matches the current
    // one. Three frames therefore give three applications: one placement and two counted moves.
    for (std::int64_t frame = 1; frame <= 3; ++frame) {
        update_nie_collision_owners(level.collision, frame);
    }
    // Traced once when first established, then counted as a move every frame.
    EXPECT_EQ(level.moved.size(), 3u);
    EXPECT_EQ(level.owners[0].moves, 2u);
    const std::string trace = level.trace.str();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 1);
}

}  // namespace combat_host_objects_test
