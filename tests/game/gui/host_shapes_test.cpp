// An empty slot of each shape of host bundle stops with a sentence naming
// the bundle's service and, where one console routine stands behind it, its
// address: the interface with defaults (GuiHost) and the struct of callables
// (SaveFlowHost, checked once when the flow starts).

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "error_text.h"
#include "gui_host.h"
#include "save_agent_flow.h"

namespace host_shapes_test {

using tovik::test::error_of;

TEST(HostShapes, EmptySlotNamesItsServiceAndAddress) {
    struct Case {
        const char* shape;
        std::function<void()> call;
        const char* error;
    };
    const Case cases[] = {
        {"interface default",
         [] {
             tovik::gui::GuiHost host;
             (void)host.network_debrief_agent(1);
         },
         "gui runtime: unhosted the network debrief's agent slot (001314f0)"},
        {"interface default, argument in the text",
         [] {
             tovik::gui::GuiHost host;
             (void)host.Loc_FindKey("MENU_OK");
         },
         "gui runtime: unhosted Loc_FindKey 'MENU_OK' (003fe650)"},
        {"interface default, real code",
         [] {
             tovik::gui::GuiHost host;
             std::vector<std::string> text;
             (void)host.policy_download(1, text);
         },
         "gui runtime: unhosted the policy download (004456c0)"},
        {"struct of callables, empty",
         [] {
             tovik::SaveFlowState state;
             tovik::SaveFlowHost services;
             tovik::SaveCardRecord card;
             tovik::SaveAgentFlow flow(state, services, card);
         },
         "SaveFlowHost: the host has no refresh_card service."},
        {"struct of callables, one left empty",
         [] {
             tovik::SaveFlowState state;
             tovik::SaveFlowHost services;
             services.refresh_card = [] {};
             services.card_status = [] { return tovik::SaveCardStatus{}; };
             services.create_save_folder = [] { return 0u; };
             services.format_card = [] { return 0u; };
             services.card_files = [] { return std::vector<std::string>{}; };
             tovik::SaveCardRecord card;
             tovik::SaveAgentFlow flow(state, services, card);
         },
         "SaveFlowHost: the host has no remove_file service."},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.call), c.error) << c.shape;
}

}  // namespace host_shapes_test
