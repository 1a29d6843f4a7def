/*
 * Checks that enabling or disabling an interactive object keeps three things in step: the map of
 * enabled bytes, the zone tracker's active list and the object's registration in combat. Each case
 * sets up the state before the call, applies one message and compares all three afterwards. Combat
 * records the handles it is asked to unregister. Failures must leave the map unwritten, and a
 * separate pass takes objects without a model out of combat.
 */
#include "interact_link.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "error_text.h"
#include "zone_tracker.h"

namespace interact_link_test {

using tovik::InteractLinkCombat;
using tovik::PopulationObject;
using tovik::test::error_of;

constexpr std::uint32_t kPanel = 0x00030001;

// The order matters: an object's combat handle is 0xB0000000 plus its index here, so the crate is
// 0xB0000000 and the panel 0xB0000001.
std::vector<PopulationObject> records() {
    PopulationObject crate;
    crate.id = 0x00030002;
    crate.model = "no_wxm";
    PopulationObject panel;
    panel.id = kPanel;
    panel.model = "panel.wxm";
    PopulationObject again = panel;  // a later record with the same ID is never looked at
    again.model = "no_wxm";
    return {crate, panel, again};
}

struct Combat {
    std::vector<std::uint64_t> unregistered;
    // The callback points back at this object, which therefore has to outlive the bound value.
    InteractLinkCombat bind() {
        return {[this](std::uint64_t handle) { unregistered.push_back(handle); }};
    }
};

TEST(InteractLink, EnableAndDisableKeepMapTrackerAndCombatInStep) {
    struct Case {
        const char* name;
        bool enable;
        bool load_time;
        bool tracker;
        bool active;
        // The map's value before the call; nullopt leaves the object out of the map, which counts
        // as enabled.
        std::optional<std::uint8_t> entry;
        bool active_after;
        std::vector<std::uint64_t> unregistered;
    };
    // A Disable unregisters only an object that is active and not yet disabled. At load time it
    // writes the map and nothing else, and without a tracker there is no active list to consult.
    const Case cases[] = {
        {"load-time Disable", false, true, true, true, std::nullopt, true, {}},
        {"Disable of an active object", false, false, true, true, std::nullopt, false, {0xB0000001}},
        {"Disable of an active but disabled object", false, false, true, true, std::uint8_t{0}, true, {}},
        {"Disable of an inactive object", false, false, true, false, std::nullopt, false, {}},
        {"Disable without a tracker", false, false, false, false, std::nullopt, false, {}},
        {"Enable of an inactive object", true, false, true, false, std::uint8_t{0}, true, {}},
        {"Enable of an active object", true, false, true, true, std::nullopt, true, {}},
    };
    for (const Case& c : cases) {
        tovik::ZoneView zones;
        if (c.active) zones.active = {kPanel};
        std::map<std::uint32_t, std::uint8_t> map;
        if (c.entry) map[kPanel] = *c.entry;
        Combat combat;
        const InteractLinkCombat bound = combat.bind();
        tovik::apply_interact_link(kPanel, c.enable, c.load_time, records(), map,
                                   c.tracker ? &zones : nullptr, &bound);
        // at() throws when the entry is absent, so this also shows that every case writes one.
        EXPECT_EQ(map.at(kPanel), c.enable ? 1 : 0) << c.name;
        EXPECT_EQ(tovik::ZoneTracker::is_active(zones, kPanel), c.active_after) << c.name;
        EXPECT_EQ(combat.unregistered, c.unregistered) << c.name;
    }
}

TEST(InteractLink, Failures) {
    std::map<std::uint32_t, std::uint8_t> map;
    tovik::ZoneView zones;
    // The error prints the ID in decimal: 196609 is kPanel, 0x00030001.
    EXPECT_EQ(error_of([&] {
                  tovik::apply_interact_link(kPanel, true, true, records(), map, &zones, nullptr);
              }),
              "InteractGOBJ 196609: a load-time EnableMsg (00172ae0 sends only DisableMsgs)");
    EXPECT_TRUE(map.empty());
    zones.active = {0x00040004};
    Combat combat;
    const InteractLinkCombat bound = combat.bind();
    // The object is active but has no record, so no handle can be formed for combat.
    EXPECT_EQ(error_of([&] {
                  tovik::apply_interact_link(0x00040004, false, false, records(), map, &zones, &bound);
              }),
              "0021abc0: InteractGOBJ 262148 has no hosted population identity");
    EXPECT_TRUE(map.empty()) << "the map changes only after the combat step";
    // Without a combat session nothing is unregistered.
    tovik::apply_interact_link(0x00040004, false, false, records(), map, &zones, nullptr);
    EXPECT_EQ(map.at(0x00040004), 0);
    // A bound value without its function is an error once it is needed, unlike the null pointer
    // above, which means there is no session.
    const InteractLinkCombat empty;
    zones.active = {kPanel};
    EXPECT_EQ(error_of([&] {
                  tovik::apply_interact_link(kPanel, false, false, records(), map, &zones, &empty);
              }),
              "InteractLinkCombat: the host has no unregister_host_object service.");
}

TEST(InteractLink, ModellessObjectsLeaveCombat) {
    Combat combat;
    const InteractLinkCombat bound = combat.bind();
    // Only the crate leaves, and only once although it is listed twice. The panel has a model, and
    // an ID without a record is passed over instead of failing as it does in apply_interact_link.
    tovik::unregister_modelless_objects(
        {{0x00030002, 1}, {0x00030002, 0}, {kPanel, 0}, {0x00099999, 0}}, records(), &bound);
    EXPECT_EQ(combat.unregistered, (std::vector<std::uint64_t>{0xB0000000}));
    tovik::unregister_modelless_objects({{0x00030002, 0}}, records(), nullptr);  // no session
}

}  // namespace interact_link_test
