#include "play_service_callbacks.h"

#include <gtest/gtest.h>

#include "level_load_memory.h"

namespace play_service_callbacks_test {
namespace {

using namespace tovik;
using namespace tovik::play;

// Without a LAN core this console has authority; with one, only while the
// session's host byte says it hosts, read at each call.
TEST(PlayServiceCallbacks, ObjectAuthorityFollowsTheSessionHostByte) {
    EXPECT_TRUE(object_authority_query(nullptr)());

    LevelLoadMemory memory;
    const auto query = object_authority_query(&memory);
    struct Case {
        std::uint32_t address;
        std::uint32_t value;
        bool authority;
    };
    const Case cases[] = {
        {0x005721C0, 0, false},
        {0x005721C0, 1, true},
        {0x005721C0, 0x80, true},
        {0x005721C0, 0, false},
        {0x005721C1, 1, false},  // the next byte is not the host byte
    };
    for (const Case& c : cases) {
        memory.write(c.address, 1, c.value);
        EXPECT_EQ(query(), c.authority) << std::hex << c.address << " " << c.value;
    }
}

}  // namespace
}  // namespace play_service_callbacks_test
