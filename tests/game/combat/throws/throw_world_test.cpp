/*
 * Runs the throw world without a real level, on a host that counts or stores the calls it gets and
 * on area rules that write a log. A launched item flies through update until its fuse ends; it
 * then blasts or starts an area, leaves the items in flight, and stays findable until its
 * scheduled removal runs. Time moves only by the seconds given to update, and scheduled work runs
 * only when a test calls it, so the order of events is fixed. Items and areas draw their
 * identities from one shared count.
 */
#include "throw_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "error_text.h"
#include "weapon_inventory.h"
#include "weapon_records_fixture.h"

namespace throw_world_test {

using namespace tovik;
using tovik::test::error_of;

// The host below reports this handle as the only one alive.
constexpr std::uint64_t kThrower = 0x100001;

// The area side as the area rules see it; these tests only pass it through.
class NoActors : public AreaWorld {
public:
    std::vector<AreaObjectEntry> objects() override { return {}; }
    bool handle_alive(const AreaObjectEntry&) override { return false; }
    AreaActorView stealth_light(std::uint64_t) override { return {}; }
    AreaControlState control_state(std::uint64_t) override { return {}; }
    CombatPoint gas_node_position(std::uint64_t, std::uint32_t) override { return {}; }
    std::optional<CombatPoint> line_of_sight(const CombatPoint&, const CombatPoint&) override {
        return std::nullopt;
    }
    void ignite_actor(std::uint64_t, std::uint64_t) override {}
    float set_flash_exposure(std::uint64_t, float v) override { return v; }
    void blind(std::uint64_t, float) override {}
    void queue_effect(std::uint64_t, std::uint64_t, std::uint8_t, std::uint8_t, float) override {}
    void mark_gassed(std::uint64_t) override {}
};

// Area rules that record what the throw world asks: an area lasts 1.0 s,
// reports kind 0 at its start and kind 6 (statistic 4) in each step.
ThrowAreaRoutines recording_areas(std::vector<std::string>& log, AreaWorld& expected) {
    // The routines keep references to log and expected, so both must outlive the throw world that
    // is given them.
    ThrowAreaRoutines r;
    r.start = [&log, &expected](std::uint64_t id, const ObjectWeakHandle& source,
                                const CombatPoint& centre, const WeaponRecord&, std::int32_t weapon,
                                bool full_size, AreaWorld& world, std::vector<AreaEvent>& events) {
        // Compares addresses: the rules must be handed the very area side the throw world was
        // built with.
        EXPECT_EQ(&world, &expected);
        log.push_back("start " + std::to_string(id) + " w" + std::to_string(weapon) +
                      (full_size ? " full" : ""));
        // The start event carries the source's handle, and it goes into the event list of the same
        // call that starts the area.
        events.push_back({0, 0, source.handle, 0, 0, 0.0f, {}, {}});
        ThrownArea area;
        area.id = id;
        area.centre = centre;
        area.weapon_id = static_cast<std::uint32_t>(weapon);
        area.source = source;
        area.full_size = full_size;
        return area;
    };
    r.step = [&log](ThrownArea& area, float dt, const WeaponRecord&, AreaWorld&,
                    std::vector<AreaEvent>& events) {
        log.push_back("step " + std::to_string(area.id));
        area.age += dt;
        events.push_back({6, 0, 0, 4, 0, 0.0f, {}, {}});
        // An area that runs out marks itself ended during its step. Two steps of 0.5 reach the
        // limit, since the test is >= 1.0.
        if (area.age >= 1.0f) area.ended = true;
    };
    // Returns true only when it ended a live area, and then adds two events. An area that has
    // already ended gives false and no events.
    r.end = [&log](ThrownArea& area, std::vector<AreaEvent>& events) {
        log.push_back("end " + std::to_string(area.id));
        if (area.ended) return false;
        events.push_back({9, 0, 0, 0, 0, 0.0f, {}, {}});
        events.push_back({10, 0, 0, 0, 0, 0.1f, {}, {}});
        area.ended = true;
        return true;
    };
    // Answers with the newest area, or 0 when there is none, so a test can tell that the question
    // reached these rules.
    r.smoke = [](const std::vector<ThrownArea>& areas, const ThrowAreaRecordOf&, const CombatPoint&,
                 const CombatPoint&) { return areas.empty() ? std::uint64_t{0} : areas.back().id; };
    return r;
}

// Work the throw world asked to have done later. Nothing runs it by itself, so a test can check
// the delay first and choose when to call run.
struct Scheduled {
    float seconds;
    std::function<void()> run;
};

// The fixture for most tests. The world member is declared last, so it is destroyed before the
// records, actors and log it refers to. Its callbacks keep this, so a World must not be moved.
struct World {
    test::WeaponRecords records{3};
    NoActors actors;
    std::vector<std::string> log;
    std::vector<Scheduled> scheduled;
    std::vector<ProjectileBlastCall> blasts;
    std::vector<ProjectileBlastCall> replica_blasts;
    int scans = 0;
    int object_damage = 0;
    ThrowWorldConfig config;
    std::unique_ptr<ThrowWorld> world;

    // The defaults suit an ordinary run. Passing 0 as scan_byte_set leaves the scan byte
    // unsupplied, and first sets the first identity handed out.
    explicit World(std::uint8_t scan_byte_set = 1, std::uint64_t first = 100) {
        // 0: a timed grenade leaving gas (type 5); 1: a star; 2: a blast grenade.
        records.u8(0, weapon_field::kHoldClass, 1).u8(0, weapon_field::kDamageType, 5);
        // The fuse of 0.15 s outlasts one update of 0.1 and ends within the second, which is why
        // the tests update twice to land a grenade.
        records.f32(0, 192, 0.15f).i32(0, weapon_field::kPower, 20).i32(0, 216, -1);
        records.u8(1, weapon_field::kHoldClass, 7)
            .f32(1, 192, 5.0f)
            .i32(1, weapon_field::kPower, 30);
        records.u8(2, weapon_field::kHoldClass, 1).u8(2, weapon_field::kDamageType, 2);
        records.f32(2, 192, 0.15f).i32(2, weapon_field::kPower, 20).i32(2, 216, -1);
        config.tuning = {0.5f, 0.2f};
        config.gravity = {0, 0, -20.0f, 0};
        config.scan_byte = 3;
        config.scan_byte_set = scan_byte_set;
        config.first_identity = first;
        config.first_launch_number = 40;
        // Built only after the records and the config are filled in, since the constructor checks
        // the config and refuses a first identity of 0.
        world = std::make_unique<ThrowWorld>(records.database, actors, host(), config,
                                             recording_areas(log, actors));
    }

    ThrowWorldHost host() {
        ThrowWorldHost h;
        h.schedule = [this](float s, std::function<void()> f) {
            scheduled.push_back({s, std::move(f)});
        };
        // No line of flight is ever blocked, so the grenades end by their fuse and not by hitting
        // something.
        h.projectile_los = [](const CombatPoint&, const CombatPoint&) {
            return std::optional<ProjectileLosHit>{};
        };
        h.actor_scan = [this](BulletHitRequest&) { ++scans; };
        h.handle_alive = [](const ObjectWeakHandle& o) { return o.handle == kThrower; };
        h.damage_object = [this](std::uint64_t, std::uint64_t, std::int8_t, float) {
            ++object_damage;
        };
        h.effect_id = [](std::int32_t) { return -1; };
        // Real and replica blasts go to separate lists, so a test can tell which of the two ways a
        // landing took.
        h.blast = [this](const ProjectileBlastCall& c) { blasts.push_back(c); };
        h.replica_blast = [this](const ProjectileBlastCall& c) { replica_blasts.push_back(c); };
        return h;
    }

    // Throws from 1.5 above the origin toward a point 10 along x, in the name of the live thrower,
    // and returns the item's key.
    std::uint64_t launch(std::int32_t weapon) {
        CombatMatrix m{CombatPoint{1, 0, 0, 0}, CombatPoint{0, 1, 0, 0}, CombatPoint{0, 0, 1, 0},
                       CombatPoint{0, 0, 1.5f, 1}};
        return world->launch_item({kThrower, 1}, m, weapon, {10, 0, 0, 1}, 0.3f);
    }
};

// 0 stands for no object, so an item with that key could not be told from none. The constructor
// throws before any launch.
TEST(ThrowWorld, IdentityZeroIsRefused) {
    EXPECT_EQ(error_of([] { World w(1, 0); }),
              "Throw world: the first object identity must not be the null object");
}

// An area started between two launches takes the identity between them: 100, 101, 102. Launch
// numbers count items alone, so the second item gets 41 although an area came between.
TEST(ThrowWorld, KeysAndAreaIdentitiesInterleave) {
    World w;
    const std::uint64_t first = w.launch(2);
    ThrowWorldFrame frame;
    const std::uint64_t area = w.world->add_area({kThrower, 1}, {1, 2, 0, 1}, 0, 1, frame);
    const std::uint64_t second = w.launch(2);
    EXPECT_EQ((std::vector<std::uint64_t>{first, area, second}),
              (std::vector<std::uint64_t>{100, 101, 102}));
    EXPECT_EQ(w.world->items()[0].launch_number, 40);
    EXPECT_EQ(w.world->items()[1].launch_number, 41);
    EXPECT_EQ(frame.new_areas, (std::vector<std::uint64_t>{101}));
    ASSERT_EQ(frame.area_outputs.size(), 1u);
    EXPECT_EQ(frame.area_outputs[0].area, 101u);
    // The 1 passed to add_area asks for the full size, which the start routine logs as "full".
    EXPECT_EQ(w.log, (std::vector<std::string>{"start 101 w0 full"}));
    EXPECT_EQ(w.world->smoke_blocker({}, {}), 101u);
}

// Separates two lookups: in_flight stops finding the item when it lands, while find_by_key and
// find_by_launch_number find it until the removal has run.
TEST(ThrowWorld, LandedItemIsFoundByKeyUntilItsRemovalRuns) {
    World w;
    const std::uint64_t key = w.launch(2);
    ThrowWorldFrame frame = w.world->update(0.1f);
    EXPECT_TRUE(frame.ended_items.empty());
    // The lookup returns the stored item itself, not a copy, so the pointer is useful only while
    // the item list is unchanged.
    EXPECT_EQ(w.world->in_flight(key), &w.world->items()[0]);
    frame = w.world->update(0.1f);  // the fuse runs out
    EXPECT_EQ(frame.ended_items, (std::vector<std::uint64_t>{key}));
    ASSERT_EQ(w.blasts.size(), 1u);
    ASSERT_FALSE(frame.events.empty());
    // The landing event comes last in the frame and names the item by its key, although the item
    // has already left the list.
    EXPECT_EQ(frame.events.back().event.kind, 13);
    EXPECT_EQ(frame.events.back().key, key);
    EXPECT_TRUE(w.world->items().empty());
    EXPECT_EQ(w.world->in_flight(key), nullptr);
    ASSERT_NE(w.world->find_by_key(key), nullptr);
    EXPECT_EQ(w.world->find_by_launch_number(40), w.world->find_by_key(key));
    ASSERT_EQ(w.scheduled.size(), 1u);
    // The removal is asked for 5 seconds after the landing; calling run stands for that time
    // having passed.
    EXPECT_EQ(w.scheduled[0].seconds, 5.0f);
    w.scheduled[0].run();
    EXPECT_EQ(w.world->find_by_key(key), nullptr);
    // A removal that runs after the throw world is gone does nothing.
    w.launch(2);
    w.world->update(0.1f);
    w.world->update(0.1f);
    ASSERT_EQ(w.scheduled.size(), 2u);
    // Destroys the throw world with one removal still scheduled. That removal must notice this
    // itself, because the host cannot take back what it was asked to schedule.
    w.world.reset();
    w.scheduled[1].run();
}

// The order within update matters: an area born from a landing reports only its start in that
// frame and ages from the next one, so it keeps its whole lifetime.
TEST(ThrowWorld, AreasStartInTheLandingUpdateAndStepFromTheNext) {
    World w;
    w.launch(0);
    w.world->update(0.1f);
    const ThrowWorldFrame landing = w.world->update(0.1f);
    ASSERT_EQ(landing.new_areas.size(), 1u);
    const std::uint64_t area = landing.new_areas[0];
    // The item took 100, so its area is 101.
    EXPECT_EQ(area, 101u);
    ASSERT_EQ(landing.area_outputs.size(), 1u);
    EXPECT_EQ(landing.area_outputs[0].output.kind, 0u);
    // No "step" follows the start, and the area left by a landing is not full size.
    EXPECT_EQ(w.log, (std::vector<std::string>{"start 101 w0"}));
    const ThrowWorldFrame next = w.world->update(0.5f);
    ASSERT_EQ(next.area_outputs.size(), 1u);
    // At age 0.5 the area is still live and gives just its step event, paired with its identity.
    EXPECT_EQ(next.area_outputs[0], (ThrowAreaOutput{area, {6, 0, 0, 4, 0, 0.0f, {}, {}}}));
    EXPECT_TRUE(next.ended_areas.empty());
    const ThrowWorldFrame last = w.world->update(0.5f);
    // The second half second brings the age to 1.0. The area is reported as ended and is gone from
    // the list in the same update.
    EXPECT_EQ(last.ended_areas, (std::vector<std::uint64_t>{area}));
    EXPECT_TRUE(w.world->areas().empty());
}

TEST(ThrowWorld, FinishAreasReportsOnlyLiveAreas) {
    World w;
    ThrowWorldFrame frame;
    w.world->add_area({}, {}, 0, 0, frame);
    w.world->add_area({}, {}, 0, 0, frame);
    const ThrowWorldFrame done = w.world->finish_areas();
    EXPECT_EQ(done.ended_areas, (std::vector<std::uint64_t>{100, 101}));
    // Two live areas with two closing events each make four outputs. A second call finds no areas
    // and reports nothing.
    EXPECT_EQ(done.area_outputs.size(), 4u);
    EXPECT_TRUE(w.world->areas().empty());
    EXPECT_TRUE(w.world->finish_areas().ended_areas.empty());
}

TEST(ThrowWorld, StarWithoutScanByteStopsTheUpdate) {
    World w(0);
    // The launch itself is accepted. The missing byte matters only when update has to scan for
    // actors along the star's path.
    w.launch(1);
    EXPECT_EQ(error_of([&] { w.world->update(0.1f); }),
              "Throw world: a hold-7 projectile needs the scan request's +d byte");
}

// Built with an empty host and no area rules. Starting an area then fails with an error naming the
// missing rules, while the smoke query and finish_areas still answer as if there were no areas.
TEST(ThrowWorld, MissingAreaRulesAreNamed) {
    test::WeaponRecords records(1);
    NoActors actors;
    ThrowWorldConfig config;
    config.first_identity = 1;
    ThrowWorld world(records.database, actors, {}, config);
    ThrowWorldFrame frame;
    EXPECT_EQ(error_of([&] { world.add_area({}, {}, 0, 0, frame); }),
              "Throw world: the area rules (start_area 0025a2d0) are not hosted");
    EXPECT_EQ(world.smoke_blocker({}, {}), 0u);
    EXPECT_TRUE(world.finish_areas().ended_areas.empty());
}

// The request is built from two parts that must agree: the call gives the damage, centre and
// radii, and the source says who threw. Both must name the same owner, or both must name none.
TEST(ThrowWorld, BlastRequestOfChecksTheSource) {
    ProjectileBlastCall call{{kThrower, 4}, 90, {1, 2, 3, 1}, 3.0f, 5.0f, 3.0f};
    const BlastSource source{{kThrower, 4}, true, {7, 7, 7, 1}};
    const BlastRequest r = blast_request_of(call, source);
    EXPECT_EQ(r.source, source);
    EXPECT_EQ(r.damage, 90u);
    EXPECT_TRUE(r.explosion_kind);
    // The centre is the call's point, not the {7, 7, 7} held by the source.
    EXPECT_EQ(r.centre, (CombatPoint{1, 2, 3, 1}));
    EXPECT_FALSE(r.skip_humans);
    EXPECT_TRUE(r.local_only);
    EXPECT_EQ((std::array{r.strength, r.inner_radius, r.outer_radius}),
              (std::array{3.0f, 5.0f, 3.0f}));
    // The handle is the same and only the second field differs, 5 against 4. That is enough for a
    // mismatch, so the whole weak handle is compared.
    EXPECT_EQ(error_of([&] {
                  blast_request_of(call, BlastSource{{kThrower, 5}, true, {}});
              }),
              "Throw world: the blast source does not match the projectile's owner");
    EXPECT_EQ(error_of([&] { blast_request_of(call, std::nullopt); }),
              "Throw world: the blast source does not match the projectile's owner");
    // With a null owner the rule turns round: no source gives a request without one, and any
    // source is an error.
    call.owner = kNullWeakHandle;
    EXPECT_FALSE(blast_request_of(call, std::nullopt).source);
    EXPECT_EQ(error_of([&] { blast_request_of(call, source); }),
              "Throw world: a null blast source with source fields");
}

TEST(ThrowWorld, LaunchHeldTakesTheSlotsWeaponAndCountsIdentities) {
    World w;
    WeaponInventory inventory;
    // The slot holds weapon 2 with a reserve of 4, and the launch takes one from that reserve.
    inventory.slots[3] = {0, 2, 1, 4};
    inventory.active_slot = 3;
    ThrowLaunchRequest request;
    request.launch_matrix[3] = {0, 0, 1, 1};
    request.frame_matrix = {CombatPoint{1, 0, 0, 0}, CombatPoint{0, 1, 0, 0},
                            CombatPoint{0, 0, 1, 0}, CombatPoint{0, 0, 0, 1}};
    request.target_offset = {10, 0, 0, 0};
    request.launch_value = 0.2f;
    request.owner = {kThrower, 1};
    ThrowLaunch launch;
    w.world->launch_held(launch, inventory, request);
    // launch_held writes the key and launch number it assigned back into the request, so the
    // caller can read them there.
    EXPECT_EQ(request.key, 100u);
    EXPECT_EQ(request.launch_number, 40);
    ASSERT_EQ(w.world->items().size(), 1u);
    EXPECT_EQ(w.world->items()[0].weapon_id, 2);
    EXPECT_EQ(w.world->items()[0].weapon, 2);
    EXPECT_EQ(launch.flight.weapon_id, 2);  // what the launch's report names
    EXPECT_EQ(inventory.slots[3].reserve, 3);
    // Slot 8 is no held slot, so the launch is refused.
    inventory.active_slot = 8;
    EXPECT_EQ(error_of([&] { w.world->launch_held(launch, inventory, request); }),
              "Throw world: 00141e20 without a held slot");
    EXPECT_EQ(w.launch(2), 101u);  // the refused launch took no identity
}

// A replica (another console's throw, whose item that console simulates)
// flies and lands as its own item would, but scans no actor, starts no area
// and reaches only the replica blast; its owner's next item is real.
TEST(ThrowWorld, AReplicaFliesAndLandsButHurtsNothing) {
    // replica_blasts serves both halves of the test: it is the number of replica blasts at first,
    // and of real blasts once the same weapon is thrown unmarked.
    struct Case {
        std::int32_t weapon;
        std::size_t replica_blasts;
        const char* what;
    };
    const Case cases[] = {{2, 1, "a blast grenade"}, {0, 0, "a gas grenade"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        const std::uint64_t key = w.launch(c.weapon);
        // The mark has to be set before the item lands. It returns true only if the key is in
        // flight, so key + 50 gives false.
        EXPECT_TRUE(w.world->mark_replica(key));
        EXPECT_FALSE(w.world->mark_replica(key + 50)) << "no such item in flight";
        w.world->update(0.1f);
        const ThrowWorldFrame landing = w.world->update(0.1f);
        EXPECT_EQ(landing.ended_items, (std::vector<std::uint64_t>{key}));
        EXPECT_TRUE(w.blasts.empty());
        EXPECT_EQ(w.replica_blasts.size(), c.replica_blasts);
        EXPECT_TRUE(landing.new_areas.empty());
        // An empty log shows that the area rules were never called, not merely that the frame kept
        // quiet about an area.
        EXPECT_TRUE(w.log.empty());
        EXPECT_EQ(w.scans, 0);
        EXPECT_EQ(w.object_damage, 0);
        // The same item, not a replica, blasts or leaves its area.
        w.launch(c.weapon);
        w.world->update(0.1f);
        const ThrowWorldFrame real = w.world->update(0.1f);
        EXPECT_EQ(w.blasts.size(), c.replica_blasts);
        // Each landing leaves either a blast or an area: 1 - 1 = 0 areas for the blast grenade, 1
        // - 0 = 1 for the gas grenade.
        EXPECT_EQ(real.new_areas.size(), 1u - c.replica_blasts);
        // The real item does scan for actors in flight, which shows that the zero count above came
        // from the replica mark.
        EXPECT_GT(w.scans, 0);
    }
}

}  // namespace throw_world_test
