/*
 * Checks how the GUI host answers the objective, clock, pad, ticker, network quit and HUD map
 * slots, first with the service behind a slot in place and then without it. Each test builds its
 * own Host and attaches services by setting pointers or callbacks on it, so what is left unset
 * decides which error text a slot raises. The objective tests fill a script host with a fixed set
 * of objectives and compare the records read back as short strings. Results are seen through
 * return values, through the host's log and through a list the callbacks append to.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_runtime.h"
#include "hud_map_camera.h"
#include "hud_object.h"
#include "mission_script_host.h"
#include "mission_script_world.h"
#include "play_gui_host.h"

namespace play_objective_slots_test {

using namespace tovik;
using tovik::test::error_of;

// The host and the runtime refer to each other: the runtime is built from the host, so the host is
// declared first and gets its pointer back only in the constructor body. The lookup returns each
// key as its own text, so expected strings can be written as keys.
struct Host {
    GuiFontSet fonts;
    PlayGuiHost host{&fonts, [](const std::string& key) -> std::optional<std::string> { return key; }};
    gui::GuiRuntime runtime{host};
    Host() { host.runtime = &runtime; }
};

// Mission scripts with no script: the objectives come from the menu callback.
struct Mission {
    MissionScriptWorld world;
    Population population = with_player();
    // Initialised from the two members above, so it has to stay declared after them.
    MissionScriptHost host{{}, population, world, MissionObjectiveInputs{}};

    static Population with_player() {
        Population p;
        PopulationNpc player;
        player.id = 1;
        p.npcs.push_back(player);
        return p;
    }
};

// One row of the table below. Without menu_text no SetMenuString property is stored, and the
// record then comes back with an empty text.
struct Objective {
    std::int32_t stage;
    bool active;
    std::uint8_t outcome;  // 0, 1 complete, 2 failed
    std::uint32_t type;
    bool menu_text;
};

// Nine objectives, IDs 1 to 9: 1 to 5 of the current stage 0, 6 to 8 of
// every stage (listed first), 9 of stage 1 (in no list).
void add_objectives(MissionScriptHost& host) {
    const Objective objectives[] = {
        {0, true, 0, 0, true},  {0, true, 1, 5, true},  {0, true, 2, 0, true},
        {0, false, 0, 0, true}, {0, true, 1, 0, true},  {-1, true, 0, 5, true},
        {-1, true, 1, 0, false}, {-1, true, 2, 5, true}, {1, true, 0, 0, true},
    };
    ObjectiveNatives& natives = host.objective_natives;
    for (const Objective& o : objectives) {
        // The returned ID ties the two halves together: the stage list holds state and outcome,
        // while the prototype with the same ID holds type and menu text.
        const std::uint32_t id = natives.stages().add(o.stage);
        if (!o.active) natives.stages().set_state(id, 0);
        // An outcome of 0 must skip the call, since the flag can only say complete (true, from 1)
        // or failed (false, from 2), never undecided.
        if (o.outcome != 0) natives.stages().set_outcome(id, o.outcome == 1);
        ObjectiveHost::Prototype prototype;
        prototype.id = id;
        prototype.properties["SetType"] = {Value(o.type)};
        if (o.menu_text) prototype.properties["SetMenuString"] = {Value("obj" + std::to_string(id))};
        natives.configuration().prototypes().push_back(prototype);
    }
}

// Joins ID and text, so one comparison covers membership, order and text; objective 7, which has
// no menu text, becomes "7:".
std::vector<std::string> listed(const std::vector<gui::ObjectiveRecord>& records) {
    std::vector<std::string> out;
    for (const gui::ObjectiveRecord& r : records) out.push_back(std::to_string(r.id) + ":" + r.text_key);
    return out;
}

TEST(PlayObjectiveSlots, RecordsFollowTheFilterOfTheirKind) {
    Host t;
    Mission mission;
    add_objectives(mission.host);
    t.host.mission = &mission.host;
    struct Case {
        std::int32_t kind;
        std::int32_t limit;
        std::uint8_t flag;
        std::vector<std::string> records;
    };
    // Objective 4 is inactive and 9 belongs to stage 1, so neither appears in a row. The completed
    // ones are 2, 5 and 7: 7 leads because its stage is -1, and flag 0 drops 2 for its type 5.
    // Failed objective 8 is also of type 5 yet stays listed with flag 0.
    const Case cases[] = {
        {0, 32, 0, {"1:obj1"}},                    // active, undecided, not type 5
        {1, 32, 0, {"6:obj6"}},                    // active, undecided, type 5
        {2, 32, 1, {"7:", "2:obj2", "5:obj5"}},    // complete of every type, every stage first
        {2, 32, 0, {"7:", "5:obj5"}},              // type 5 left out
        {3, 32, 0, {"8:obj8", "3:obj3"}},          // failed
        {-1, 32, 0, {"8:obj8", "3:obj3"}},
        {2, 2, 1, {"7:", "2:obj2"}},               // the limit stops the walk
        {2, 0, 1, {}},
        {2, -3, 1, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listed(t.host.objective_records(c.kind, c.limit, c.flag)), c.records)
            << c.kind << " " << c.limit << " " << int(c.flag);
    }
    // More than the lists hold together: kinds 0 to 3 with flag 1 give 1 + 1 + 3 + 2 = 7
    // objectives.
    EXPECT_EQ(t.host.objective_total(), 8);
    EXPECT_TRUE(t.host.has_objective_manager());
}

TEST(PlayObjectiveSlots, SelectionOfAnObjectiveNotInTheMenuLogsNothingElse) {
    Host t;
    Mission mission;
    add_objectives(mission.host);
    t.host.mission = &mission.host;
    t.host.objective_select(99);
    // Comparing the whole log, not just its last line, proves that an unknown ID leaves exactly
    // one entry.
    EXPECT_EQ(t.host.host_log, (std::vector<std::string>{"003680a0 0x13: objective 99: 002275a0 NULL, nothing"}));
    // Without markers objective 2 matches none.
    t.host.objective_select(2);
    EXPECT_EQ(t.host.host_log.back(), "003680a0 0x13: objective 2: 0 marker record(s), no kind-1 record of the "
                                      "objective: no match, returns 1");
}

TEST(PlayObjectiveSlots, SlotsWithoutTheirServiceRaiseTheUnhostedText) {
    Host t;
    PlayGuiHost& h = t.host;
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string error;
    };
    // All rows run in order on one host. The row that sets awards_note comes last because the note
    // stays set and would change the text the plain "66" row expects.
    const Case cases[] = {
        {"65", [&] { h.mission_clock(); }, "unhosted(0x245890): the mission clock"},
        {"66", [&] { h.mission_par_time(); }, "unhosted(0x330c30): par time: no AWARDS level rows"},
        {"68", [&] { h.objective_records(0, 4, 0); },
         "unhosted(0x227170): objectives without the mission scripts"},
        {"69", [&] { h.objective_total(); }, "unhosted(0x227120): objectives without the mission scripts"},
        {"70", [&] { h.objective_select(2); },
         "unhosted(0x225cd0): the objective selection without the mission scripts"},
        {"78", [&] { h.pad_reset_mask(3); }, "unhosted(0x2427b0): the pad driver's reset mask *0055a6c0"},
        {"80", [&] { h.hud_ticker_visible(1); }, "unhosted(0x3f9e30): the HUD ticker without the HUD"},
        {"82", [&] { h.network_quit_answer(nullptr, 0, nullptr); }, "004653b0: missing live network game flag"},
        {"66 with a note",
         [&] {
             h.briefing_state.awards_note = "AWARDS has no row for M04";
             h.mission_par_time();
         },
         "unhosted(0x330c30): par time: AWARDS has no row for M04"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.call), c.error) << c.what;
    // A slot that raises its error must not have logged anything first.
    EXPECT_TRUE(h.host_log.empty());
}

TEST(PlayObjectiveSlots, PassThroughSlotsCallTheirCallbacks) {
    Host t;
    PlayGuiHost& h = t.host;
    std::vector<std::string> calls;
    h.mission_cue_call = [&] {
        calls.push_back("clock");
        return 93.5f;
    };
    h.mission_call_78 = [&](std::int32_t mask) { calls.push_back("mask " + std::to_string(mask)); };
    h.mission_call_82 = [&](gui::Widget*, std::int32_t button, const gui::GuiInputEvent*) {
        calls.push_back("quit " + std::to_string(button));
        return true;
    };
    // Par time is read from the briefing state, not from a callback, so it adds no entry to calls.
    h.briefing_state.par_time = 420;
    EXPECT_EQ(h.mission_clock(), 93.5f);
    EXPECT_EQ(h.mission_par_time(), 420);
    h.pad_reset_mask(6);
    EXPECT_TRUE(h.network_quit_answer(nullptr, 2, nullptr));
    // No mission is attached in this test, and the answer is false rather than an error.
    EXPECT_FALSE(h.has_objective_manager());
    HudObject hud;  // no ticker element: showing it changes nothing
    h.hud = &hud;
    h.hud_ticker_visible(0x101);
    // Exact equality shows that each callback ran once, in call order, with its argument passed on
    // unchanged: mask 6 and button 2.
    EXPECT_EQ(calls, (std::vector<std::string>{"clock", "mask 6", "quit 2"}));
}

TEST(PlayMapSlots, ResetPutsTheCameraBackToItsWidestView) {
    Host t;
    EXPECT_EQ(error_of([&] { t.host.hud_map_reset(); }),
              "unhosted(0x26c130): the HUD map (hud + 6a0) needs --gui-overlay --textured");
    // With both the map state and the HUD set, the reset that raised the error above can run.
    t.host.map_state = HudMapState{map_camera_for_level(12, {{{-100, -100, 0, 1}, {100, 100, 10, 1}, true}}), {}};
    HudObject hud;
    t.host.hud = &hud;
    HudMapCamera& camera = t.host.map_state->camera;
    // Moves pitch and followed away from the values expected after the reset, so the checks for
    // 0.35 and 0 pass only if the reset writes them.
    camera.pitch = 1.0f;
    camera.followed = 9;
    t.host.hud_map_reset();
    EXPECT_EQ(camera.pitch, 0.35f);
    EXPECT_EQ(camera.followed, 0u);
    EXPECT_EQ(camera.field_of_view, camera.widest_field_of_view);
}

}  // namespace play_objective_slots_test
