/*
 * Drives one actor's sounds and timers and records what leaves it. A landing picks its sound from
 * the water depth or from the material under the foot; that sound, or one asked for by name or id,
 * is noted in the current frame and handed to the sound receiver or the footstep service. Timed
 * events draw a random delay, pass a callback to the timer host, and make their sound when that
 * callback runs. The receiver and the timer host are attached separately, so the tests can also
 * show what happens while one is absent.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "actor_fixtures.h"
#include "error_text.h"
#include "material_table.h"
#include "solo_actor_impl.h"
#include "sound_descriptors.h"

namespace solo_actor_sounds_test {

using tovik::ActorAnimationSoundRequest;
using tovik::Float4;
using tovik::SoloActorFrame;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::RecordingAnimation;

struct Heard {
    std::string name;
    std::uint32_t id = 0;
    bool flag = false;
};

// A lone actor with a model, standing, whose sounds and timers are recorded.
struct Actor {
    RecordingAnimation animation;
    std::unique_ptr<SoloActorSimulation> actor;
    SoloActorFrame frame;
    std::vector<Heard> heard;
    std::vector<std::pair<std::int32_t, std::function<void()>>> timers;
    // The simulation is given the address of animation and of frame, both members of this same
    // object, so a helper must stay where it was built: moving it would leave those pointers aimed
    // at the old place. A frame has to be current because the sound requests are noted in it.
    Actor() : actor(tovik::test::lone_actor(&animation)) {
        impl().current_frame = &frame;
        impl().movement_state.response.standing = 1;
    }
    void listen() {
        actor->set_sound_receiver([this](const ActorAnimationSoundRequest& request, bool flag) {
            EXPECT_EQ(request.key, actor->handle());
            EXPECT_EQ(request.second_key, 1u);
            EXPECT_EQ(request.payload_word, 1u);
            EXPECT_EQ(request.one, 0u);
            // The name is read as a C string straight from the record's bytes, which relies on a
            // terminating zero inside the record. Refusing names of 16 or more characters, as
            // tested below, goes with that.
            heard.push_back({reinterpret_cast<const char*>(request.record.data()), request.word, flag});
        });
    }
    void time() {
        actor->set_timer_host([this](std::int32_t delay, std::function<void()> callback) {
            timers.emplace_back(delay, std::move(callback));
        });
    }
    SoloActorSimulation::Impl& impl() { return actor->impl(); }
    // World z of the floor root. Water heights are set relative to it, so a case's depth holds
    // wherever the actor stands.
    float floor_height() { return impl().roots.world_transform(impl().root_indexes[0]).position[2]; }
};

TEST(ActorLandingEffect, WaterDepthPicksTheSplash) {
    struct Case {
        float depth;
        const char* name;
    };
    // A depth of 0.4 still counts as ankle deep and 0.41 is already deep. Water below the floor
    // (-0.5) falls in with the puddle instead of being silent.
    const Case cases[] = {{0.1f, "F_WATERPUDDLE_M"},
                          {0.4f, "F_WATER_ANKLE_M"},
                          {0.41f, "F_WATERDEEP_M"},
                          {-0.5f, "F_WATERPUDDLE_M"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        Actor a;
        a.listen();
        a.impl().movement_state.response.water_height = a.floor_height() + c.depth;
        a.impl().landing_effect(2, true);
        EXPECT_EQ(a.frame.sound_requests, std::vector<std::string>{c.name});
        ASSERT_EQ(a.heard.size(), 1u);
        EXPECT_EQ(a.heard[0].name, c.name);
        // Water sounds go out by name with id 0, unlike the material sound below, which carries
        // the id from its table row.
        EXPECT_EQ(a.heard[0].id, 0u);
        EXPECT_TRUE(a.heard[0].flag);
    }
    // No landing sound at all without center_from_model.
    Actor a;
    a.listen();
    a.impl().center_from_model = 0;
    a.impl().movement_state.response.water_height = a.floor_height() + 0.2f;
    a.impl().landing_effect(2, true);
    EXPECT_TRUE(a.heard.empty());
    EXPECT_TRUE(a.frame.sound_requests.empty());
}

TEST(ActorLandingEffect, AMaterialSurfaceSoundsAndSpawnsItsEffect) {
    auto table = std::make_shared<tovik::MaterialPropertyTable>();
    ASSERT_TRUE(table->add_properties(
        "stone", 1, tovik::make_material_property("dust", 5, "F_STONE_M", "", 0.0f, 0)));
    // The first resolver turns the effect name into 7, the number surface_effect receives further
    // down; the 5 in the row is the sound's id.
    table->resolve_effects([](const std::string&) { return 7; },
                           [](const std::string&) { return -1; });

    Actor a;
    a.listen();
    std::vector<std::pair<std::int32_t, Float4>> footsteps;
    std::vector<std::int32_t> effects;
    tovik::SoloActorSurfaceServices services;
    services.materials = table;
    services.footstep_sound = [&](std::int32_t id, const std::string& name, const Float4& point) {
        EXPECT_EQ(name, "F_STONE_M");
        footsteps.emplace_back(id, point);
    };
    a.actor->set_surface_services(services);
    // The landing finds its material through this row index, so the row must exist in the table
    // handed over with the services.
    a.impl().support_row = table->row_index("stone");
    a.impl().movement_state.floor_plane = {0, 0, 1, 0};
    a.animation.node0 = {3, 4, 1, 1};  // the foot 1 above the plane

    // Without a priority action the surface cannot be chosen.
    a.impl().receiver_state.top_action = -1;
    EXPECT_EQ(error_of([&] { a.impl().landing_effect(2, true); }),
              "Solo actor: no priority action is active");
    a.impl().receiver_state.top_action = 3;
    // The effect operation is missing: the sound is made, the effect refused.
    EXPECT_EQ(error_of([&] { a.impl().landing_effect(2, true); }),
              "Solo actor: a resolved surface effect (00232460) is not hosted");
    // Foot 2 reached footstep_sound rather than the receiver, at node 0's x and y. The sound
    // precedes the effect, so the refusal did not take it back.
    ASSERT_EQ(footsteps.size(), 1u);
    EXPECT_EQ(footsteps[0].first, 5);
    EXPECT_EQ(footsteps[0].second[0], 3.0f);
    EXPECT_EQ(footsteps[0].second[1], 4.0f);

    services.surface_effect = [&](std::int32_t effect, const tovik::Matrix16& frame) {
        effects.push_back(effect);
        // Element 12 of the matrix holds the x of its translation, here the foot's 3.
        EXPECT_EQ(frame[12], 3.0f);
    };
    a.actor->set_surface_services(services);
    // A fresh frame makes the checks below see this landing alone.
    a.frame = {};
    a.impl().landing_effect(1, true);  // the first foot goes to the sound receiver
    EXPECT_EQ(effects, std::vector<std::int32_t>{7});
    EXPECT_EQ(a.frame.landing_words[4], 1u);
    EXPECT_EQ(a.frame.sound_requests, std::vector<std::string>{"F_STONE_M"});
    ASSERT_EQ(a.heard.size(), 1u);
    EXPECT_EQ(a.heard[0].id, 5u);

    // A foot well above the plane makes nothing.
    a.animation.node0 = {3, 4, 3, 1};
    a.impl().landing_effect(1, true);
    // The count stays at 1 because the foot is now 3 above the plane; at height 1 it still counted
    // as touching.
    EXPECT_EQ(effects.size(), 1u);
}

TEST(ActorSounds, NamesIdsAndTheQueuedForm) {
    Actor a;
    // Without a receiver the overlong name passes unnoticed: the length is checked once there is
    // somewhere to send it.
    EXPECT_NO_THROW(a.impl().play_sound(0, "ABCDEFGHIJKLMNOP", true));
    a.listen();
    EXPECT_EQ(error_of([&] { a.impl().play_sound(0, "ABCDEFGHIJKLMNOP", true); }),
              "Solo actor: a sound name of 16 or more characters");
    EXPECT_TRUE(a.heard.empty());

    const tovik::StaticSoundDescriptor& descriptor = tovik::static_sound_descriptors()[0];
    // The flag separates the two forms. False puts "queued " before the name in the frame's note,
    // while the receiver gets the plain name and the flag itself.
    a.actor->play_sound_by_id(descriptor.identifier, false);
    a.actor->play_sound_by_id(descriptor.identifier, true);
    EXPECT_EQ(a.frame.sound_requests,
              (std::vector<std::string>{"queued " + std::string(descriptor.name),
                                        std::string(descriptor.name)}));
    ASSERT_EQ(a.heard.size(), 2u);
    EXPECT_EQ(a.heard[0].name, descriptor.name);
    EXPECT_EQ(a.heard[0].id, descriptor.identifier);
    EXPECT_FALSE(a.heard[0].flag);
    EXPECT_TRUE(a.heard[1].flag);
}

TEST(ActorTimedEvents, DrawScheduleFireAndOutliveTheirActor) {
    Actor a;
    a.listen();
    EXPECT_EQ(error_of([&] { a.impl().timed_event(2); }), "Actor timed event: unknown kind");

    // The delay is drawn even without a timer host.
    const std::uint64_t before = *a.impl().random_state;
    a.impl().timed_event(1);
    EXPECT_NE(*a.impl().random_state, before);

    a.time();
    a.impl().timed_event(1);
    a.impl().timed_event(0);
    ASSERT_EQ(a.timers.size(), 2u);
    // Both ends of a range are allowed: kind 1 waits 20 to 40 and kind 0 waits 70 to 100.
    EXPECT_GE(a.timers[0].first, 20);
    EXPECT_LE(a.timers[0].first, 40);
    EXPECT_GE(a.timers[1].first, 70);
    EXPECT_LE(a.timers[1].first, 100);

    a.timers[0].second();
    ASSERT_EQ(a.heard.size(), 1u);
    EXPECT_EQ(a.heard[0].name, "M_SHIMMY_ON");
    EXPECT_EQ(a.heard[0].id, 1u);
    // The water rises after the event was scheduled, yet the callback makes the ankle splash for a
    // depth of 0.2, so the sound is chosen when the timer fires and not when it is set.
    a.impl().movement_state.response.water_height = a.floor_height() + 0.2f;
    a.timers[1].second();
    EXPECT_EQ(a.heard.back().name, "F_WATER_ANKLE_M");

    // The timer host may keep a callback longer than the actor lives. The callback has to notice
    // this and throw instead of touching the destroyed actor; it has also fired once already,
    // which does not stop a second call.
    a.actor.reset();
    EXPECT_EQ(error_of([&] { a.timers[0].second(); }),
              "Actor timed event 004da870 outlived its native receiver");
}

}  // namespace solo_actor_sounds_test
