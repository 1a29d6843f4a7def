#include "mission_objective_menu.h"

#include <gtest/gtest.h>

#include "mission_script_host.h"
#include "mission_script_world.h"

namespace mission_objective_menu_test {

using tovik::MissionScriptHost;

// A host whose player is record 1, with no scripts: the objective rows are
// put into its stage table directly, as the objective natives would.
struct Mission {
    tovik::MissionScriptWorld world;
    tovik::Population population;
    std::unique_ptr<MissionScriptHost> host;
    Mission() {
        population.npcs.resize(1);
        population.npcs[0].id = 1;
        host = std::make_unique<MissionScriptHost>(std::map<std::string, tovik::Script>{}, population,
                                                   world, tovik::MissionObjectiveInputs{});
    }
    tovik::ObjectiveStages& stages() { return host->objective_natives.stages(); }
};

// The total counts the rows of every stage and of the current stage, not
// removed ones or those of another stage; the completed count takes only
// active successes and stops at 20.
TEST(MissionObjectiveMenu, TheCountsFollowTheStageTableAndStopAtTwenty) {
    struct Case {
        const char* what;
        int every_stage;    // rows of stage -1
        int current;        // rows of stage 0, the current one
        int other_stage;    // rows of stage 3
        int succeeded;      // of the every-stage rows, the first ones
        int failed;         // of the every-stage rows, after the succeeded ones
        bool deactivate_first;
        std::uint32_t total;
        std::uint32_t complete;
    };
    const Case cases[] = {
        {"no objectives", 0, 0, 0, 0, 0, false, 0, 0},
        {"one open", 1, 0, 0, 0, 0, false, 1, 0},
        {"one done", 1, 0, 0, 1, 0, false, 1, 1},
        {"failed is not complete", 2, 0, 0, 0, 2, false, 2, 0},
        {"another stage is left out", 1, 2, 3, 1, 0, false, 3, 1},
        {"an inactive success is not counted", 2, 0, 0, 2, 0, true, 2, 1},
        {"twenty-five done count as 20", 25, 0, 0, 25, 0, false, 25, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mission m;
        std::vector<std::uint32_t> every;
        for (int i = 0; i < c.every_stage; ++i) every.push_back(m.stages().add(-1));
        for (int i = 0; i < c.current; ++i) m.stages().add(0);
        for (int i = 0; i < c.other_stage; ++i) m.stages().add(3);
        for (int i = 0; i < c.succeeded; ++i) m.stages().set_outcome(every[i], true);
        for (int i = 0; i < c.failed; ++i) m.stages().set_outcome(every[c.succeeded + i], false);
        if (c.deactivate_first) m.stages().set_state(every[0], 0);
        EXPECT_EQ(tovik::mission_objective_total(*m.host), c.total);
        EXPECT_EQ(tovik::mission_objectives_complete(*m.host), c.complete);
    }
}

// The menu text an objective script set stays with its row.
TEST(MissionObjectiveMenu, TheMenuCarriesTheObjectiveScriptsProperties) {
    Mission m;
    tovik::ObjectiveNatives& natives = m.host->objective_natives;
    for (int i = 0; i < 2; ++i) {
        tovik::ObjectiveHost::Prototype prototype;
        prototype.id = m.stages().add(-1);
        if (i == 1) prototype.properties["SetMenuString"] = {tovik::Value(std::string("OBJ_EXIT"))};
        natives.configuration().prototypes().push_back(prototype);
    }
    const tovik::ObjectiveMenu menu = tovik::mission_objective_menu(*m.host);
    ASSERT_EQ(menu.entries.size(), 2u);
    EXPECT_FALSE(menu.entries[0].has_menu_text);
    EXPECT_EQ(menu.entries[1].menu_text, "OBJ_EXIT");
    EXPECT_EQ(menu.entries[1].objective_id, 2);
    EXPECT_EQ(menu.every_stage, (std::vector<std::size_t>{0, 1}));
}

}  // namespace mission_objective_menu_test
