// The NPC senders' message objects against a Python struct model of the
// fields they fill.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "npc_message_senders_fixture.h"
#include "python_reference.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"

namespace npc_message_model_test {

using tovik::play_lan_test::NpcSenderConsole;

// The model file holds six records of 0x40 bytes, one for each send below and in the same order,
// so a send added or moved here needs the same change in the script.
TEST(NpcMessageModel, TheSendersFillTheFieldsTheModelPacks) {
    tovik::test::TempDir dir;
    const std::string path = (dir.path() / "npc_messages.bin").string();
    // A non-empty result is the reason the script gave no model; the test is then skipped, not
    // failed.
    const std::string failure = tovik::test::run_python_reference(TOVIK_NPC_MESSAGE_MODEL_SCRIPT, path);
    if (!failure.empty()) GTEST_SKIP() << failure;
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> model((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(model.size(), 6u * 0x40);

    NpcSenderConsole console;
    console.object_ids = {0, 0, 0, 0, 40};
    send_script_npc_state(console.senders, 3, 0x18, 7);
    send_npc_method(console.senders, 3, 0x33, 8, 0x99);
    send_npc_owner_method(console.senders, 3, 0x1E, 4, 5, 6);
    send_npc_look(console.senders, 3, 0x0E, 4, 40, 0x3F800000, 2);
    send_npc_follow(console.senders, 3, 40u, 1.5f, 2.0f, true);
    send_npc_follow(console.senders, 3, std::nullopt, 0.25f, -3.0f, false);
    // Stops here on a wrong count, since the loop indexes the clones unchecked.
    ASSERT_EQ(console.clones().size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t at = 0; at < 0x40; ++at) {
            const std::uint8_t expected = model[i * 0x40 + at];
            // 0xEE in the model marks a byte that is not compared. Byte 0x2C of send 2, for
            // example, is model[0xAC].
            if (expected == 0xEE) continue;
            EXPECT_EQ(console.clones()[i].at(at), expected) << "send " << i << " +" << at;
        }
}

}  // namespace npc_message_model_test
