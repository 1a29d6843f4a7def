// The transfer step a level NPC's controller gets in a LAN game, run over a
// real core: the host takes over an NPC whose owner has no player here.
#include "npc_transfer_step.h"

#include "error_text.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_library.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_node_graph.h"
#include "lan_net_object_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace npc_transfer_step_test {

namespace lan = tovik::lan;
using tovik::test::error_of;

constexpr std::uint32_t kKey = 0x0A000001;
constexpr std::uint32_t kKeys = 0x00700000;

class NpcTransferStep : public ::testing::Test, protected lan::test::BuiltCore {
protected:
    void SetUp() override {
        build_with(lan::lan_translated_routines());
        core->object_manager().register_npc(kKey, 0);
        block = core->object_manager().npc_blocks.at(kKey);
        console_controller = block + 0x3800;
    }
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
    tovik::NpcAiSystem system;
    tovik::NpcNodeGraph nodes;
    std::uint64_t random = 7;
    tovik::NpcAiController controller{system, nodes, -1, 0, random};
    std::uint32_t block = 0;
    std::uint32_t console_controller = 0;
};

TEST_F(NpcTransferStep, TheStepRunsTheCoresTakeoverOfAnOwnerlessNpc) {
    // This console hosts the network game; client 2 owns the NPC and is
    // active on it, but has no player here.
    core->memory.write(0x005721C8, 1, 1);
    core->memory.write(0x005721C0, 1, 1);
    core->memory.write(kKeys, 4, kKey);
    call(0x00435F30, {0, kKeys, 0});
    call(0x00434600, {0, kKeys, 2});
    call(0x0015B220, {console_controller, 2, 1});

    ASSERT_TRUE(tovik::give_npc_transfer_step(controller, kKey, *core));
    ASSERT_TRUE(controller.pre_step_hook);
    core->log_lines.clear();
    const std::uint32_t sp = core->stack_pointer;
    controller.pre_step_hook(1.0f / 60.0f);
    EXPECT_EQ(core->stack_pointer, sp);
    const std::vector<std::string> taken = {
        "printf 0049b780 00000002 0a000001",
        "00435d80: NPC +c 0x0a000001 DisconnectOwner(0)",
    };
    EXPECT_EQ(core->log_lines, taken);
    EXPECT_EQ(call(0x00434440, {0, kKeys}), 0u);  // the host owns it now

    // The core's load-pump guard reaches the step's caller.
    core->start_load_pump();
    const std::string refused = error_of([&] { controller.pre_step_hook(0.1f); });
    core->stop_load_pump();
    EXPECT_EQ(refused, "LAN 0015a440 during the background load pump");
}

TEST_F(NpcTransferStep, AHookedControllerOrAKeylessNpcGetsNoStep) {
    int own = 0;
    struct Case {
        bool hooked;
        std::uint32_t key;
        bool given;
    };
    const Case cases[] = {{false, 0, false}, {true, kKey, false}, {false, kKey, true}};
    for (const Case& c : cases) {
        controller.pre_step_hook = nullptr;
        if (c.hooked) controller.pre_step_hook = [&own](float) { ++own; };
        EXPECT_EQ(tovik::give_npc_transfer_step(controller, c.key, *core), c.given) << c.key;
        EXPECT_EQ(static_cast<bool>(controller.pre_step_hook), c.hooked || c.given);
    }
    // The kept hook is the controller's own.
    controller.pre_step_hook = [&own](float) { ++own; };
    tovik::give_npc_transfer_step(controller, kKey, *core);
    controller.pre_step_hook(0.1f);
    EXPECT_EQ(own, 1);
}

}  // namespace npc_transfer_step_test
