#include "blood_projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "ni_event_world.h"
#include "ni_fixtures.h"
#include "physics_levels.h"
#include "shadow_light_fixture.h"
#include "shadow_scene.h"
#include "solo_collision_world.h"
#include "solo_los_world.h"
#include "zone_tracker.h"

namespace blood_projection_test {
namespace {

using namespace tovik;
using tovik::test::error_of;
using tovik::test::foggy_level;

constexpr std::uint64_t kGob0 = kBloodGobBase;
constexpr std::uint64_t kGob1 = kBloodGobBase + 1;
constexpr std::uint64_t kHandle0 = kBloodObjectHandleBase;
constexpr std::uint64_t kHandle1 = kBloodObjectHandleBase + 1;
constexpr std::uint64_t kNie0 = kBloodNieAssetBase;

ConsoleMatrix translated(float x, float y, float z) {
    ConsoleMatrix m = kConsoleIdentity;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// Two actors, a door GOB (0) with a model node and receiver instance 2, a
// crate GOB (1) with neither, and one NIE asset on receiver instance 3. The
// frame's receivers 1 and 3 are hidden.
struct Owners {
    BloodOwnerWorld world;
    ShadowSceneFrame frame;
    ZoneView zones;

    Owners() {
        world.actor_zone_keys = {7, 8};
        BloodGob door;
        door.name = "door_a";
        door.kind = 4;
        door.zone_key = 7;
        door.table_byte = 1;
        door.has_model_node = true;
        door.node_has_transform = true;
        door.node_matrix = translated(1, 2, 3);
        door.receiver = {2, 1};
        BloodGob crate;
        crate.name = "crate";
        crate.zone_key = 9;
        world.gobs = {door, crate};
        BloodNie lamp;
        lamp.name = "lamp";
        lamp.object = 0x10001;
        lamp.present_byte = 1;
        lamp.receiver = {3, 1};
        world.nies = {lamp};
        frame.input.receivers.resize(4);
        for (ShadowReceiver& r : frame.input.receivers) r.present = 1;
        frame.input.receivers[1].hidden = 1;
        frame.input.receivers[3].hidden = 1;
        world.frame = &frame;
        zones.active = {7};
    }
};

TEST(BloodOwnerHosts, HiddenOwnersAndObjectHandles) {
    Owners o;
    struct Case {
        std::uint64_t owner;
        bool hidden;
        const char* error;
    };
    const Case cases[] = {
        {0, false, "002792f0: blood record object 0 is not a hosted owner"},
        {1, false, nullptr},
        {2, true, nullptr},
        {3, false, "002792f0: blood record object 3 is not a hosted owner"},
        {kGob0, false, nullptr},
        {kGob1, true, nullptr},  // no receiving instance
        {kBloodGobBase + 2, false,
         "002792f0: blood record object 3489660930 is not a hosted owner"},
        {kNie0, true, nullptr},
        {kHandle0, false, "002792f0: blood record object 2952790016 is not a hosted owner"},
    };
    for (const Case& c : cases) {
        if (c.error != nullptr) {
            EXPECT_EQ(error_of([&] { blood_owner_hidden(o.world, c.owner); }), c.error) << c.owner;
        } else {
            EXPECT_EQ(blood_owner_hidden(o.world, c.owner), c.hidden) << c.owner;
        }
    }
    // Without a frame no owner has a receiver record to show it.
    o.world.frame = nullptr;
    EXPECT_TRUE(blood_owner_hidden(o.world, 1));
    EXPECT_TRUE(blood_owner_hidden(o.world, kGob0));

    EXPECT_EQ(object_handle_gob(o.world, 0, "0027a570"), std::nullopt);
    EXPECT_EQ(object_handle_gob(o.world, 0xafffffffu, "0027a570"), std::nullopt);
    EXPECT_EQ(object_handle_gob(o.world, kHandle1, "0027a570"), 1u);
    EXPECT_EQ(error_of([&] { object_handle_gob(o.world, kBloodObjectHandleBase + 2, "0027a570"); }),
              "0027a570: decal on object handle 2952790018 (its +50 node is not hosted)");
}

TEST(BloodOwnerHosts, TransformsAndZoneBytes) {
    Owners o;
    EXPECT_EQ(blood_owner_transform(o.world, kGob0), translated(1, 2, 3));
    EXPECT_EQ(blood_owner_transform(o.world, kHandle0), translated(1, 2, 3));
    EXPECT_EQ(blood_owner_transform(o.world, 1), std::nullopt);  // actors keep world blood
    EXPECT_EQ(error_of([&] { blood_owner_transform(o.world, kGob1); }),
              "0027a370: blood on GOB 1 without a model node");
    EXPECT_EQ(error_of([&] { blood_owner_transform(o.world, kHandle1); }),
              "0027a570: decal on GOB 1 without a model node");
    o.world.gobs[1].has_model_node = true;
    EXPECT_EQ(error_of([&] { blood_owner_transform(o.world, kGob1); }),
              "0027a370: GOB 1's model has no transform");
    EXPECT_EQ(error_of([&] { blood_owner_transform(o.world, kHandle1); }),
              "0027a570: GOB 1's model has no transform");
    EXPECT_EQ(error_of([&] { blood_owner_transform(o.world, kNie0); }),
              "0027a370: blood on an NIE asset without the NIE world");
    // A GOB a pathed object or lift carries stands where it moved, for the
    // blood on it and for the marks its object handle names; one the level
    // does not move keeps its placement.
    o.world.moved_node = [](std::uint64_t gob) -> std::optional<ConsoleMatrix> {
        if (gob == 0) return translated(4, 2, 3);
        return std::nullopt;
    };
    EXPECT_EQ(blood_owner_transform(o.world, kGob0), translated(4, 2, 3));
    EXPECT_EQ(blood_owner_transform(o.world, kHandle0), translated(4, 2, 3));
    o.world.moved_node = [](std::uint64_t) { return std::optional<ConsoleMatrix>{}; };
    EXPECT_EQ(blood_owner_transform(o.world, kGob0), translated(1, 2, 3));
    // A moved GOB without its model node is still refused.
    o.world.moved_node = [](std::uint64_t) -> std::optional<ConsoleMatrix> { return translated(0, 0, 1); };
    o.world.gobs[1].has_model_node = false;
    EXPECT_EQ(error_of([&] { blood_owner_transform(o.world, kGob1); }),
              "0027a370: blood on GOB 1 without a model node");
    o.world.moved_node = {};

    using Bytes = std::array<std::uint8_t, 3>;
    // GOBs follow their zone; actors and object handles need the script host too.
    EXPECT_EQ(error_of([&] { blood_owner_flags(o.world, kGob0); }),
              "00279630: a GOB part's +2c / +2d without the zone tracker");
    o.world.zones = &o.zones;
    EXPECT_EQ(blood_owner_flags(o.world, kGob0), (Bytes{1, 1, 0}));
    EXPECT_EQ(blood_owner_flags(o.world, kGob1), (Bytes{0, 0, 0}));
    EXPECT_EQ(error_of([&] { blood_owner_flags(o.world, 2); }),
              "00279630: a blood owner's +2c / +2d without the script host and zone tracker");
    EXPECT_EQ(error_of([&] { blood_owner_flags(o.world, kHandle0); }),
              "00279630: a GOB's +2c / +2d without the script host and zone tracker");
    o.world.script_zone_value = [](std::uint32_t key) {
        return static_cast<std::uint8_t>(key == 8 ? 5 : 0);
    };
    EXPECT_EQ(blood_owner_flags(o.world, 2), (Bytes{5, 0, 0}));  // zone 8 scripted but not active
    EXPECT_EQ(blood_owner_flags(o.world, 1), (Bytes{0, 1, 0}));
    EXPECT_EQ(blood_owner_flags(o.world, kHandle0), (Bytes{0, 1, 0}));
    EXPECT_EQ(error_of([&] { blood_owner_flags(o.world, 0); }),
              "00279630: a decal under terrain object 0 (its +50 is 0)");
    EXPECT_EQ(error_of([&] { blood_owner_flags(o.world, kNie0); }),
              "00279630: an NIE asset's +2c / +2d without the NIE world");

    // With the NI event world an NIE asset's bytes are its object's presence.
    Population p;
    p.event_objects = {test::ni_object(0x10001, 1)};
    NiEventWorld ni(p, NiEventWorldHost{});
    o.world.ni_world = &ni;
    const std::uint8_t present = ni.present(0x10001) ? 1 : 0;
    EXPECT_EQ(blood_owner_flags(o.world, kNie0), (Bytes{present, present, 0}));
    ni.set_present(0x10001, present == 0);
    EXPECT_EQ(blood_owner_flags(o.world, kNie0),
              (Bytes{std::uint8_t(1 - present), std::uint8_t(1 - present), 0}));
}

// A floor of 10 x 10 at z = 0 around the origin, registered first so that
// its geometry handle is 1.
struct FloorCollision {
    SoloCollisionWorld collision;
    std::uint64_t floor = 0;
    NpcLosWorld los;
    explicit FloorCollision(std::uint64_t owner, float x = 0.0f) {
        test::LevelMesh mesh;
        mesh.quad({x - 5, -5, 0}, {x + 5, -5, 0}, {x + 5, 5, 0}, {x - 5, 5, 0});
        floor = collision.add_geometry(test::level_col5(mesh), "floor", std::nullopt);
        if (owner != 0) collision.set_geometry_owner(floor, owner);
        los = solo_los_world(collision);
    }
};

TEST(BloodTrace, OwnersOfTheHitGeometry) {
    Owners o;
    EXPECT_EQ(error_of([&] {
                  blood_trace(o.world, {0, 0, 1, 1}, {0, 0, -1, 1});
              }),
              "002797c0: a blood probe without the collision world");

    FloorCollision gob(kHandle0);
    o.world.collision = &gob.los;
    EXPECT_EQ(blood_trace(o.world, {0.3f, 0.2f, 1, 1}, {0.3f, 0.2f, 0.5f, 1}),
              std::nullopt);  // short of the floor
    std::optional<BloodTraceHit> hit =
        blood_trace(o.world, {0.3f, 0.2f, 1, 1}, {0.3f, 0.2f, -1, 1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->kind, 15u);
    EXPECT_EQ(hit->value, kHandle0);
    EXPECT_EQ(hit->decal_owner, kGob0);
    EXPECT_EQ(hit->owner_byte, 1u);
    EXPECT_FLOAT_EQ(hit->point[2], 0.0f);
    EXPECT_FLOAT_EQ(std::fabs(hit->normal[2]), 1.0f);

    // Geometry without an owner must itself be an actor identifier.
    FloorCollision actor(0);
    ASSERT_EQ(actor.floor, 1u);
    o.world.collision = &actor.los;
    hit = blood_trace(o.world, {0.3f, 0.2f, 1, 1}, {0.3f, 0.2f, -1, 1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->kind, 1u);
    EXPECT_EQ(hit->value, 1u);
    EXPECT_EQ(hit->decal_owner, 0u);
    // A terrain piece numbered like actor 1 is terrain, not the actor: the
    // trace names no owner, and the blood rays leave nothing on it.
    o.world.terrain = [](std::uint64_t geometry) { return geometry == 1; };
    hit = blood_trace(o.world, {0.3f, 0.2f, 1, 1}, {0.3f, 0.2f, -1, 1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->kind, 0u);
    EXPECT_EQ(hit->value, 1u);
    EXPECT_EQ(hit->decal_owner, 0u);
    DecalLists lists;
    init_decal_lists(lists, 4, 4);
    average_blood_normal(lists, {0.3f, 0.2f, 0.5f, 1.0f}, 3, std::nullopt, 1.0f,
                         blood_ray_caster(o.world), blood_owner_host(o.world));
    EXPECT_EQ(lists.blood.count, 0);
    o.world.terrain = nullptr;
    o.world.actor_zone_keys.clear();
    EXPECT_EQ(error_of([&] {
                  blood_trace(o.world, {0.3f, 0.2f, 1, 1}, {0.3f, 0.2f, -1, 1});
              }),
              "002797c0: blood probe hit COL 1 without a hosted owner");

    FloorCollision nie(kBloodNieRecordBase);
    o.world.collision = &nie.los;
    EXPECT_EQ(error_of([&] {
                  blood_trace(o.world, {0.3f, 0.2f, 1, 1}, {0.3f, 0.2f, -1, 1});
              }),
              "002797c0: blood probe hit NIE record 0 without the NIE world");
    Population p;
    p.event_objects = {test::ni_object(0x10001, 1)};
    NiEventWorld ni(p, NiEventWorldHost{});
    o.world.ni_world = &ni;
    hit = blood_trace(o.world, {0.3f, 0.2f, 1, 1}, {0.3f, 0.2f, -1, 1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->kind, 16u);
    EXPECT_EQ(hit->value, kBloodNieRecordBase);
    if (ni.model_active(0x10001)) {
        EXPECT_EQ(hit->decal_owner, kNie0);
        EXPECT_EQ(hit->owner_byte, 1u);
    } else {
        EXPECT_EQ(hit->decal_owner, 0u);
    }

    FloorCollision stranger(0x12345);
    o.world.collision = &stranger.los;
    EXPECT_EQ(error_of([&] {
                  blood_trace(o.world, {0.3f, 0.2f, 1, 1}, {0.3f, 0.2f, -1, 1});
              }),
              "002797c0: blood probe hit object 74565 (not a hosted GOB)");
}

ShadowReceiverModel door_model() {
    ShadowReceiverModel m;
    m.parts.push_back({0x30, {10}});
    m.bounds_min = {-5, -5, -0.1f, 1};
    m.bounds_max = {5, 5, 0, 1};
    m.surface_count = 6;
    return m;
}

// The level of the blood run: actor 1 on receiver instance 0, the door GOB
// on instance 1 whose collision floor the blood rays meet, a camera above.
struct BloodLevel {
    Owners owners;
    FloorCollision door{kHandle0};
    ShadowWorld shadows;
    DecalLists decals;
    BloodProjectionStats stats;
    std::ostringstream log;
    BloodProjectionContext context;

    BloodLevel() {
        std::vector<ShadowReceiverInstance> receivers;
        add_receiver_instance(receivers, door_model(), kConsoleIdentity, 1, 1);
        add_receiver_instance(receivers, door_model(), kConsoleIdentity, 1, 1);
        shadows = make_shadow_world(foggy_level(), std::move(receivers), ShadowParameters{});
        set_receiver_walked(shadows, 0, 1);
        set_receiver_walked(shadows, 1, 1);
        BloodOwnerWorld& w = owners.world;
        w.frame = nullptr;
        w.gobs[0].node_matrix = kConsoleIdentity;
        w.gobs[0].receiver = {1, 1};
        w.zones = &owners.zones;
        w.collision = &door.los;
        init_decal_lists(decals, 100, 20);
        context.world = &w;
        context.decals = &decals;
        context.stats = &stats;
        context.log = &log;
    }

    ShadowSceneFrame frame(std::uint64_t number) {
        context.frame_number = number;
        ShadowSceneInput input;
        input.camera = translated(0, -20, 10);
        input.frame_hook = [this](ShadowSceneFrame& f) { project_blood_decals(context, f); };
        ShadowSceneFrame scene;
        build_shadow_scene(shadows, scene, input);
        return scene;
    }

    std::vector<ShadowSlot> blood_slots(const ShadowSceneFrame& scene) const {
        std::vector<ShadowSlot> out;
        for (const ShadowSlot& s : scene.shadows.slots)
            if (s.type == ShadowSlot::kBlood) out.push_back(s);
        return out;
    }
};

ConsoleVector clip_point(const ConsoleMatrix& m, const ConsoleVector& p) {
    ConsoleVector out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out[c] += p[r] * m[r * 4 + c];
    return out;
}

TEST(ProjectBloodDecals, BloodOnAMovingDoorFollowsItAndHiddenOwnersGetNoProjector) {
    BloodLevel level;
    average_blood_normal(level.decals, {0.25f, 0.5f, 0.5f, 1}, 3, std::nullopt, 2.0f,
                         blood_ray_caster(level.owners.world),
                         blood_owner_host(level.owners.world));
    ASSERT_EQ(level.decals.blood.count, 1);  // every ray met the one door
    EXPECT_EQ(level.decals.blood.decals[0].object, kGob0);

    ShadowSceneFrame first = level.frame(5);
    EXPECT_EQ(level.owners.world.frame, nullptr);  // no frame kept past its build
    std::vector<ShadowSlot> slots = level.blood_slots(first);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].tag, 0);
    EXPECT_EQ(slots[0].texture_offset[2], slots[0].strength * 128.0f);
    EXPECT_GT(slots[0].strength, 0.0f);
    EXPECT_EQ(first.shadows.projector_count, 1u);
    EXPECT_EQ(level.stats.projections, 1u);
    EXPECT_EQ(level.stats.on_gob, 1u);
    EXPECT_EQ(level.stats.on_nie, 0u);
    EXPECT_EQ(
        level.log.str().rfind(
            "Blood projector on GOB 3489660928 (door_a, kind 4) at frame 5: receiver instance 1, "
            "record centre (0, 0, -0.05), 1 slot(s), projector at (",
            0),
        0u)
        << level.log.str();
    // The door's receiver is posed (an identity pose here): the line gives
    // its basis and the slot's facing as the basis turns it, the same.
    const std::string line = level.log.str();
    const std::string basis = ", basis x (1, 0, 0) y (0, 1, 0) z (0, 0, 1), slot facing (";
    const std::size_t at = line.find(basis);
    ASSERT_NE(at, std::string::npos) << line;
    const std::size_t arrow = line.find(") -> posed-normal facing (", at);
    ASSERT_NE(arrow, std::string::npos) << line;
    const std::string facing = line.substr(at + basis.size(), arrow - at - basis.size());
    EXPECT_EQ(line.substr(arrow + 26), facing + ")\n");
    // The batch of the door's receiver carries the blood slot to the renderer.
    ASSERT_EQ(first.receiver_batches.size(), 1u);
    EXPECT_EQ(first.receiver_batches[0].receiver, 1u);

    // The door swings 3 along x: the projector keeps the blood where it was on the door.
    level.owners.world.gobs[0].node_matrix = translated(3, 0, 0);
    ShadowSceneFrame moved = level.frame(6);
    const std::vector<ShadowSlot> moved_slots = level.blood_slots(moved);
    ASSERT_EQ(moved_slots.size(), 1u);
    const ConsoleVector before = clip_point(slots[0].clip, {0.25f, 0.5f, 0.0f, 1});
    const ConsoleVector after = clip_point(moved_slots[0].clip, {3.25f, 0.5f, 0.0f, 1});
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(after[c], before[c], 1e-4f) << c;
    EXPECT_NE(moved_slots[0].clip, slots[0].clip);
    EXPECT_EQ(level.stats.on_gob, 2u);
    EXPECT_EQ(level.log.str().find("at frame 6"), std::string::npos);  // a GOB is reported once

    // The door's instance hidden: its blood is left out, not failed.
    set_receiver_walked(level.shadows, 1, 0);
    ShadowSceneFrame hidden = level.frame(7);
    EXPECT_TRUE(level.blood_slots(hidden).empty());
    EXPECT_EQ(level.stats.projections, 2u);
    EXPECT_EQ(level.stats.failed, 0u);

    // A zone gone quiet also stops the door's blood.
    set_receiver_walked(level.shadows, 1, 1);
    level.owners.zones.active.clear();
    EXPECT_TRUE(level.blood_slots(level.frame(8)).empty());
}

TEST(ProjectBloodDecals, TwentyFiveBloodDecalsFadeTheOldestAndBadOwnersStopTheStep) {
    BloodLevel level;
    for (int i = 0; i < 25; ++i)
        average_blood_normal(level.decals, {0.25f, 0.5f, 0.5f, 1}, 3, std::nullopt, 2.0f,
                             blood_ray_caster(level.owners.world),
                             blood_owner_host(level.owners.world));
    // 25 into the 20-slot list: slots 0 to 4 hold the newest, the oldest
    // survivors (slots 5 and 6) are fading, the rest wait.
    ASSERT_EQ(level.decals.blood.count, 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(level.decals.blood.decals[static_cast<std::size_t>(i)].age,
                  (i == 5 || i == 6) ? 0.0f : -1.0f)
            << i;
    ShadowSceneFrame scene = level.frame(1);
    EXPECT_EQ(level.blood_slots(scene).size(), 20u);
    EXPECT_EQ(level.stats.failed, 0u);
    // Two seconds on the fading pair is gone; their projectors with them.
    age_decal_lists(level.decals, 2.0f, blood_owner_host(level.owners.world));
    scene = level.frame(2);
    const std::vector<ShadowSlot> slots = level.blood_slots(scene);
    ASSERT_EQ(slots.size(), 18u);
    for (const ShadowSlot& s : slots) EXPECT_TRUE(s.tag != 5 && s.tag != 6) << s.tag;

    // A GOB without a receiving instance keeps its blood to itself.
    level.owners.world.gobs[0].receiver.present = 0;
    EXPECT_TRUE(level.blood_slots(level.frame(3)).empty());
    level.owners.world.gobs[0].receiver.present = 1;

    // An owner outside the level's tables stops the frame's blood step.
    level.decals.blood.decals[7].object = kBloodGobBase + 5;
    EXPECT_EQ(error_of([&] { level.frame(4); }),
              "002792f0: blood record object 3489660933 is not a hosted owner");

    // The hook without its lists is a wiring fault, named.
    BloodProjectionContext empty;
    ShadowSceneFrame frame;
    EXPECT_EQ(
        error_of([&] { project_blood_decals(empty, frame); }),
        "project_blood_decals: the blood projection has no owner world, decal lists or statistics");
}

}  // namespace
}  // namespace blood_projection_test
