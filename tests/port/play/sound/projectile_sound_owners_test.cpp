#include "projectile_sound_owners.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "play_hosts.h"
#include "play_sound_requests.h"
#include "sound_host_disc.h"
#include "sound_owners.h"
#include "throw_world.h"
#include "weapon_records_fixture.h"

namespace projectile_sound_owners_test {

using tovik::AreaWorld;
using tovik::CombatMatrix;
using tovik::CombatPoint;
using tovik::GameSoundOwnerView;
using tovik::ThrowWorld;
namespace play = tovik::play;

constexpr std::uint64_t kThrower = 0x100001;
constexpr std::uint32_t kFirstItem = 100;

// An area without objects: nothing to hit, light, blind or gas, so a throw is decided by its
// flight and fuse alone.
class NoActors : public AreaWorld {
public:
    std::vector<tovik::AreaObjectEntry> objects() override { return {}; }
    bool handle_alive(const tovik::AreaObjectEntry&) override { return false; }
    tovik::AreaActorView stealth_light(std::uint64_t) override { return {}; }
    tovik::AreaControlState control_state(std::uint64_t) override { return {}; }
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

// A throw world whose one weapon is a blast grenade with a 0.15 s fuse: it
// flies for one 0.1 s update and is gone after the second.
struct Throws {
    // The world is built from the records and the actors, so they are declared before it and
    // destroyed after it.
    tovik::test::WeaponRecords records{1};
    NoActors actors;
    std::unique_ptr<ThrowWorld> world;

    Throws() {
        using namespace tovik::weapon_field;
        records.u8(0, kHoldClass, 1).u8(0, kDamageType, 2);
        records.f32(0, 192, 0.15f).i32(0, kPower, 20).i32(0, 216, -1);
        tovik::ThrowWorldConfig config;
        config.tuning = {0.5f, 0.2f};
        config.gravity = {0, 0, -20.0f, 0};
        config.scan_byte_set = 1;
        config.first_identity = kFirstItem;
        tovik::ThrowWorldHost host;
        // Scheduled functions are dropped and never run.
        host.schedule = [](float, std::function<void()>) {};
        // No line of sight ever reports a hit, so no obstacle ends the flight before the fuse
        // does.
        host.projectile_los = [](const CombatPoint&, const CombatPoint&) {
            return std::optional<tovik::ProjectileLosHit>{};
        };
        host.actor_scan = [](tovik::BulletHitRequest&) {};
        // The thrower is the only live handle, the same one launch passes in.
        host.handle_alive = [](const tovik::ObjectWeakHandle& o) { return o.handle == kThrower; };
        host.damage_object = [](std::uint64_t, std::uint64_t, std::int8_t, float) {};
        host.effect_id = [](std::int32_t) { return -1; };
        host.blast = [](const tovik::ProjectileBlastCall&) {};
        world = std::make_unique<ThrowWorld>(records.database, actors, std::move(host), config);
    }

    // The item starts 1.5 up with 10 along the first axis. The identity is narrowed to 32 bits
    // because the sound queries take keys of that width.
    std::uint32_t launch() {
        const CombatMatrix m{CombatPoint{1, 0, 0, 0}, CombatPoint{0, 1, 0, 0},
                             CombatPoint{0, 0, 1, 0}, CombatPoint{0, 0, 1.5f, 1}};
        return static_cast<std::uint32_t>(
            world->launch_item({kThrower, 1}, m, 0, {10, 0, 0, 1}, 0.3f));
    }
};

// Stands in for the queries beneath the layer. It records each object it is asked about and gives
// answers the layer would not: the key plus 1000, or kind 15. The returned functions hold a
// pointer to this object, so it must outlive them.
struct Previous {
    std::vector<std::uint32_t> asked;
    std::function<std::uint32_t(std::uint32_t)> serial() {
        return [this](std::uint32_t object) {
            asked.push_back(object);
            return object + 1000;
        };
    }
    std::function<GameSoundOwnerView(std::uint32_t)> view() {
        return [this](std::uint32_t object) {
            asked.push_back(object);
            GameSoundOwnerView v;
            v.kind = 15;
            return v;
        };
    }
};

TEST(ProjectileSoundOwners, FlyingItemsAnswerThemselvesAndLandedOnesZero) {
    Throws throws;
    const ThrowWorld* slot = nullptr;
    Previous previous;
    // The layer gets a function that reads slot, not the pointer itself, so setting slot later
    // takes effect without building the query again.
    const auto serial = play::projectile_owner_serial([&] { return slot; }, previous.serial());

    // Without the combat session every identity goes on.
    EXPECT_EQ(serial(kFirstItem), kFirstItem + 1000);
    slot = throws.world.get();
    EXPECT_EQ(serial(kFirstItem), kFirstItem + 1000) << "no identity handed out yet";

    const std::uint32_t item = throws.launch();
    ASSERT_EQ(item, kFirstItem);
    // After 0.1 s of the 0.15 s fuse the item is still flying; the second update brings it to 0.2
    // s.
    throws.world->update(0.1f);
    EXPECT_EQ(serial(item), item);
    EXPECT_EQ(serial(item + 1), item + 1001) << "past the range";
    EXPECT_EQ(serial(7), 1007u);
    throws.world->update(0.1f);  // the fuse runs out
    ASSERT_EQ(throws.world->in_flight(item), nullptr);
    // The earlier calls were passed on and recorded, so the list is emptied to show that the next
    // one is not.
    previous.asked.clear();
    EXPECT_EQ(serial(item), 0u);
    EXPECT_TRUE(previous.asked.empty()) << "an identity of the range never goes on";
}

// The view query differs from the serial query once the item has landed: it passes the identity on
// instead of answering zero.
TEST(ProjectileSoundOwners, FlyingItemsAreSeenWhereTheyAre) {
    Throws throws;
    Previous previous;
    const ThrowWorld* slot = throws.world.get();
    const auto view = play::projectile_owner_view([&] { return slot; }, previous.view());
    const std::uint32_t item = throws.launch();
    throws.world->update(0.1f);
    const GameSoundOwnerView seen = view(item);
    EXPECT_EQ(seen.enabled, 1);
    EXPECT_EQ(seen.present, 1);
    EXPECT_EQ(seen.retired, 0);
    EXPECT_EQ(seen.kind, 3);
    // The item is still in flight after one update, so the lookup gives a pointer that can be
    // read.
    EXPECT_EQ(seen.position, throws.world->in_flight(item)->position);
    EXPECT_TRUE(previous.asked.empty());

    // Landed, its identity is asked on like any other.
    throws.world->update(0.1f);
    EXPECT_EQ(view(item).kind, 15);
    EXPECT_EQ(previous.asked, (std::vector<std::uint32_t>{item}));
}

// The session's host set puts the layer over the sound owners' queries.
class ProjectileSoundOwnersWired : public tovik::shost_test::SoundHostDisc {
protected:
    // The host set is built from these members, which outlive it because it is local to the test
    // body.
    play::SoundOwnerWorld owners;
    play::PlaySoundWorld sound_world;
    std::int32_t frame = 1;
    std::ostringstream log;
};

TEST_F(ProjectileSoundOwnersWired, TheHostSetAsksTheThrowWorldFirst) {
    Throws throws;
    const ThrowWorld* slot = nullptr;
    // No actor is deleted and no event holds the object, so the owners' own query gets as far as
    // its error for an unknown actor.
    owners.actor_deleted = [](std::uint64_t) { return false; };
    owners.event_contains = [](std::uint32_t) { return false; };
    play::PlayHosts hosts({image_->image, tovik::SoundHostSettings{"TEST", 0, 15, 0}, mixer_,
                           owners, sound_world, frame, log, [&] { return slot; }});
    // A reference to the installed callback, so the same function is asked before and after the
    // throw world appears.
    const auto& serial = hosts.sound_host().on_owner_serial;
    const std::uint32_t item = throws.launch();
    // Without the combat session the item is nobody the owners know.
    EXPECT_EQ(tovik::test::error_of([&] { serial(item); }),
              "gameSound: 00150c60 of object 100, not a hosted actor");
    slot = throws.world.get();
    // No update has run, so an item counts as in flight from its launch on.
    EXPECT_EQ(serial(item), item);
    EXPECT_EQ(hosts.sound_host().on_owner_view(item).kind, 3);
    // An empty list means the host set left no callback slot without a function.
    EXPECT_EQ(hosts.unfilled_slots(), std::vector<std::string>{});
}

}  // namespace projectile_sound_owners_test
