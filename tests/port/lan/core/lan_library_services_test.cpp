// The translated network library's services the LAN core's later work
// relies on, each called by console address through LanNetCore::call with
// the arguments its callers pass: the network object's base destructor, the
// NetMap lookup, the list head, the message header, the NPC activation map's
// removal and the engine API's game-message send.

#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_library.h"
#include "lan_net_c_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lan_library_services_test {

class LibraryServices : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override { build_with(tovik::lan::lan_translated_routines()); }
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
};

TEST_F(LibraryServices, EachServiceAnswersThroughTheCoresCall) {
    auto& m = core->memory;
    // The base network object's destructor with flag 0: the block becomes a
    // base network object and is not freed.
    const std::uint32_t block = core->c_library().heap_allocate(64);
    m.write(block, 4, 0x12345678);
    m.write(block + 4, 4, 0xBEBAAFDE);
    EXPECT_EQ(call(0x003CB330, {block, 0}), block);
    EXPECT_EQ(m.read(block, 4), 0x004DFDE0u);
    EXPECT_EQ(m.read(block + 4, 4), 0u);
    EXPECT_EQ(m.read(block + 12, 4), 0xF0FFFFF0u);
    EXPECT_TRUE(core->c_library().heap_allocated.contains(block));
    EXPECT_EQ(call(0x003CB330, {0, 0}), 0u);

    // The NetMap lookup of a key it does not hold.
    EXPECT_EQ(call(0x003FBB10, {0x02000005}), 0u);

    // An empty circular list head.
    EXPECT_EQ(call(0x00139070, {0x00A00000}), 0x00A00000u);
    EXPECT_EQ(m.read(0x00A00000, 4), 0u);
    EXPECT_EQ(m.read(0x00A00004, 4), 0x00A00004u);
    EXPECT_EQ(m.read(0x00A00008, 4), 0x00A00004u);

    // The 8-byte message header: refused below 8 bytes, written from 8.
    const std::uint32_t message = 0x00A01000;
    const std::uint32_t buffer = 0x00A02000;
    EXPECT_EQ(call(0x003C9CA0, {message, 0x77, 0, 0, 0, 7, buffer}), 0xFFFFFFFFu);
    EXPECT_EQ(m.read(buffer + 4, 4), 0u);
    EXPECT_EQ(call(0x003C9CA0, {message, 0x77, 0, 0, 0, 8, buffer}), 0xFFFFFFFFu);
    EXPECT_EQ(m.read(buffer + 4, 4), 0x77u);

    // The NPC activation map's removal of a block it never held.
    const std::uint32_t npc = 0x00A03000;
    m.write(npc + 12, 4, 0x01000001);
    EXPECT_EQ(call(0x0042D910, {npc}), 0u);

    // The engine API's game-message send goes to the session layer.
    library.routes.clear();
    call(0x002EA0A0, {0x40, 0, 1, 2, 0, 4, buffer});
    EXPECT_EQ(library.routes, (std::vector<std::string>{"engine api 002ea0a0"}));
}

}  // namespace lan_library_services_test
