/*
 * Runs detect_actor_contact against a fake host and checks which contact code comes back, that the
 * same code is reported through the host, and which inputs are refused. Scene holds the host's
 * answers as plain fields and its callbacks read them at call time, so a test builds a Scene,
 * changes a field and then calls. The surface and report callbacks append to one log, which lets
 * the tests check their order as well as their presence.
 */
#include "actor_contact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::actor_contact_test {

using test::error_of;

struct Scene {
    std::uint64_t hit = 40;
    std::uint64_t owner = 41;
    bool active = true;
    std::array<float, 4> motion{0, 0, -0.5f, 0};
    float normal_z = -1.0f;
    std::array<std::uint64_t, 3> standing{};
    std::array<float, 4> own{};
    std::array<float, 4> normal{0, 0, -1, 0};
    std::vector<std::string> log;
    ActorContactHost host;

    // The callbacks capture this, so a copied or moved Scene would still read the fields of the
    // first object. Build each one in place.
    Scene() {
        host.hit_object = [this] { return hit; };
        host.object_owner = [this](std::uint64_t) { return owner; };
        host.object_active = [this](std::uint64_t) { return active; };
        host.object_motion = [this](std::uint64_t) { return motion; };
        host.set_surface = [this](const std::array<char, 4>& s) {
            log.push_back("surface " + std::string(s.begin(), s.end()));
        };
        host.contact_normal_z = [this] { return normal_z; };
        host.standing_object = [this](std::uint32_t i) { return standing.at(i); };
        host.own_motion = [this] { return own; };
        host.contact_normal = [this] { return normal; };
        host.report_contact = [this](const ActorContactEvent& e) {
            log.push_back("report " + std::to_string(e.code));
        };
    }
};

TEST(ActorContact, Codes) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> change;
        std::uint16_t code;  // 0: none
    };
    // The strike is the relative motion along the contact normal and has to exceed 30. With motion
    // x -31 and normal x -1 it is 31, giving 1281; with own x -1 as well it is (-31 + 1) * -1 =
    // 30, giving none. Having the hit object 40 in a standing slot suppresses 1282 but not a
    // strike of 40.
    const std::vector<Case> cases = {
        {"coming down", [](Scene&) {}, 1282},
        {"standing on it, slow", [](Scene& s) { s.standing[2] = 40; }, 0},
        {"standing on it, fast",
         [](Scene& s) {
             s.standing[0] = 40;
             s.motion = {0, 0, -40, 0};
         },
         1281},
        {"strike above 30", [](Scene& s) {
             s.motion = {-31, 0, 0, 0};
             s.normal = {-1, 0, 0, 0};
         }, 1281},
        {"strike of exactly 30", [](Scene& s) {
             s.motion = {-31, 0, 0, 0};
             s.own = {-1, 0, 0, 0};
             s.normal = {-1, 0, 0, 0};
         }, 0},
        {"no owner", [](Scene& s) { s.owner = 0; }, 0},
        {"inactive", [](Scene& s) { s.active = false; }, 0},
        {"still", [](Scene& s) { s.motion = {0, 0, 0, 0}; }, 0},
        {"side normal", [](Scene& s) { s.normal_z = -0.9f; }, 0},
    };
    for (const Case& c : cases) {
        Scene s;
        c.change(s);
        const ActorContactResult r = detect_actor_contact({1, 7}, s.host);
        EXPECT_EQ(r.present, c.code != 0) << c.what;
        if (c.code) {
            // The event names the hit object 40, not its owner 41.
            EXPECT_EQ(r.event, (ActorContactEvent{7, 40, c.code, 1})) << c.what;
            EXPECT_EQ(s.log.back(), "report " + std::to_string(c.code)) << c.what;
        }
    }
    Scene quiet;
    EXPECT_EQ(detect_actor_contact({0, 7}, quiet.host).present, 0);  // no hit
    EXPECT_TRUE(quiet.log.empty());
    Scene named;
    detect_actor_contact({1, 7}, named.host);
    EXPECT_EQ(named.log.front(), "surface flor");
}

TEST(ActorContact, Refusals) {
    Scene s;
    EXPECT_EQ(error_of([&] { detect_actor_contact({1, 0}, s.host); }),
              "Actor contact: complete live host and destination required");
    s.host.own_motion = nullptr;
    EXPECT_EQ(error_of([&] { detect_actor_contact({1, 7}, s.host); }),
              "Actor contact: complete live host and destination required");
    Scene nothing;
    nothing.hit = 0;
    EXPECT_EQ(error_of([&] { detect_actor_contact({1, 7}, nothing.host); }),
              "Actor contact: successful hit has no source object");
    Scene subnormal;
    // The smallest normal float is about 1.18e-38, so this value is finite and nonzero but still
    // refused.
    subnormal.motion[1] = 1e-40f;
    EXPECT_EQ(error_of([&] { detect_actor_contact({1, 7}, subnormal.host); }),
              "Actor contact: unsupported nonfinite/subnormal arithmetic");
}

}  // namespace tovik::actor_contact_test
