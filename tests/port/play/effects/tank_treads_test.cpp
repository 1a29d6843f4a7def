/*
 * Checks how a tread host answers for tread models and sets their scroll speeds, using a small
 * world of three event objects. Treads wires it up: the host goes to the world for an object's
 * kind and to its own map for the model and its animators. Speeds are read from the model's
 * materials but written to a registered animator.
 */
#include "tank_treads.h"

#include <gtest/gtest.h>

#include <bit>

#include "error_text.h"
#include "ni_event_world.h"
#include "ni_fixtures.h"

namespace tank_treads_test {
namespace {

using namespace tovik;
using tovik::test::error_of;

WxmMaterial tread_material(std::uint32_t flags, float u, float v) {
    WxmMaterial m;
    m.flags = flags;
    // The two rates are kept as the raw bits of floats in integer words.
    m.animation = {std::bit_cast<std::uint32_t>(u), std::bit_cast<std::uint32_t>(v)};
    return m;
}

// NIE 0x10001 (kind 1) with a tread model of three scrolling materials and
// a still one; NIE 0x10002 (kind 2); NIE 0x10003 (kind 6) not loaded.
struct Treads {
    Population population;
    std::unique_ptr<NiEventWorld> world;
    WxmModel model;
    UvScrollAnimator scroll{0, nullptr, nullptr, 0.0f, 0.0f};
    play::TankTreadHost host;
    Treads() {
        population.event_objects = {test::ni_object(0x10001, 1), test::ni_object(0x10002, 2),
                                    test::ni_object(0x10003, 6)};
        world = std::make_unique<NiEventWorld>(population, NiEventWorldHost{});
        // Flag 0x02 marks a scroll: the 9, 9 of the first material is passed over, and the third
        // scroll's 7, 7 is left out because only two speeds are answered.
        model.materials = {tread_material(0, 9, 9), tread_material(0x02, 0.5f, 0.0f),
                           tread_material(0x02, -0.5f, 0.25f), tread_material(0x02, 7, 7)};
        host.world = world.get();
        // The host holds plain pointers to members of this struct, so a copied Treads would still
        // point into the first one.
        host.models[0x10001] = {&model, 0, 4, {&scroll}};
        host.models[0x10003] = {nullptr, 0, 0, {}};
    }
};

TEST(TankTreads, ATreadModelAnswersItsFirstTwoScrollSpeeds) {
    Treads t;
    EXPECT_TRUE(t.host.tread_model_check(0x10001));
    EXPECT_EQ(t.host.tread_speeds(0x10001), (std::vector<std::array<float, 2>>{{0.5f, 0.0f}, {-0.5f, 0.25f}}));
    t.host.set_tread_speed(0x10001, 0, 1.5f, -2.0f);
    EXPECT_EQ(t.scroll.u_rate, 1.5f);
    EXPECT_EQ(t.scroll.v_rate, -2.0f);
    // A model without registered animators is left alone.
    t.host.models[0x10001].animators.clear();
    // An empty list is passed over without an error, while index 1 in a list of one is refused in
    // the Errors test.
    EXPECT_EQ(error_of([&] { t.host.set_tread_speed(0x10001, 0, 1.0f, 1.0f); }), "");
}

TEST(TankTreads, Errors) {
    Treads t;
    t.model.materials[0].flags = 0x04;  // a texture-frame material before the scrolls
    struct Case {
        const char* name;
        std::function<void()> action;
        std::string message;
    };
    const Case cases[] = {
        {"kind 2", [&] { t.host.tread_model_check(0x10002); },
         "Tank 00287ad4: tread model NIE 65538 is kind 2 (0023c180 answers 0)"},
        {"not loaded", [&] { t.host.tread_model_check(0x10003); },
         "Tank 00287ab0: the asset of tread model NIE 65539 (0023c3c0) is not loaded"},
        {"texture frames", [&] { t.host.tread_speeds(0x10001); },
         "Tank 00287af4: a texture-frame animator on tread model NIE 65537 (its +14 / +18 are not speeds)"},
        {"no model entry", [&] { t.host.tread_speeds(0x10002); }, "invalid map<K, T> key"},
        {"past the animators", [&] { t.host.set_tread_speed(0x10001, 1, 0, 0); },
         "Tank 002859e8: tread animator 1 of NIE 65537 is not a UV scroll"},
        {"no NI event world",
         [&] {
             // Clears the world in the t that all cases share, so this case has to stay last: the
             // kind checks above need it.
             t.host.world = nullptr;
             t.host.tread_model_check(0x10001);
         },
         "Tank: the NI event objects are not hosted (--objects --mission-scripts)"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.action), c.message) << c.name;
}

}  // namespace
}  // namespace tank_treads_test
