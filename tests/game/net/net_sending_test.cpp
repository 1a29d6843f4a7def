#include "net_sending.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "level_load_memory.h"
#include "net_addresses.h"
#include "netmap.h"
#include "stub_host.h"

namespace tovik::lan {
namespace {

using tovik::test::StubHost;

constexpr std::uint32_t kMessage = 0x00010000;
constexpr std::uint32_t kClassTable = 0x00011000;
constexpr std::uint32_t kTypeRecord = 0x00012000;
constexpr std::uint32_t kPack = 0x00700000;
constexpr std::uint32_t kEngineSend = 0x2EA0A0;
constexpr std::uint32_t kFrame = 0x00F00000;

// A message of one packed size sent to client slot 2 (broadcast delivery)
// over a live session whose slot 2 holds `slot_state`.
struct SendFixture {
    LevelLoadMemory m;
    StubHost host;
    std::uint32_t engine_sends = 0;

    SendFixture(std::uint32_t packed_size, std::uint32_t slot_state, std::uint32_t delivery,
                std::uint32_t engine_error) {
        m.write(net::kSessionLive, 1, 1);
        m.write(kClientSlotStates + 2, 1, slot_state);
        m.write(kMessage, 4, kClassTable);
        m.write(kClassTable + 16, 4, kPack);
        m.write(kMessage + 4, 4, kTypeRecord);
        m.write(kTypeRecord, 4, 0x5EED);  // not the character action type
        m.write(kMessage + 32, 1, delivery);
        host.handlers[kPack] = [packed_size](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
            return packed_size;
        };
        host.handlers[kEngineSend] = [this, engine_error](LevelLoadMemory&,
                                                          const std::vector<std::uint32_t>&) {
            ++engine_sends;
            return engine_error;
        };
    }
    std::uint32_t send(std::uint32_t destination = 2) {
        return send_message(m, host, 0x01000005, kMessage, 0xFFFFFFFFu, destination, kFrame);
    }
};

// A refused packet is a failed send: the caller sees 0, where the console's
// routine answered 1 because its failure mark 0xffffffff is not 0.
TEST(NetSending, ARefusedPacketFailsTheMessageSend) {
    struct Case {
        const char* name;
        std::uint32_t packed_size;
        std::uint32_t slot_state;
        std::uint32_t delivery;
        std::uint32_t engine_error;
        std::uint32_t destination;
        std::uint32_t answer;
        std::uint32_t engine_sends;
    };
    const Case cases[] = {
        {"sent to a joined client", 40, 2, 0x04, 0, 2, 1, 1},
        {"sent to every client", 40, 0, 0x04, 0, 0xFFFFFFFFu, 1, 1},
        {"a client the host has not announced", 40, 0, 0x04, 0, 2, 0, 0},
        {"a client slot past the fourth", 40, 2, 0x04, 0, 7, 0, 0},
        {"a closed link (the engine's error 8, twice)", 40, 2, 0x04, 8, 2, 0, 2},
        {"a packet too long for a frame (the engine's error 23, twice)", 1200, 2, 0x04, 23, 2, 0, 2},
        {"nothing packed", 0, 2, 0x04, 0, 2, 0, 1},
        {"packed for this console only (delivery 1)", 40, 2, 0x01, 0, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendFixture f(c.packed_size, c.slot_state, c.delivery, c.engine_error);
        EXPECT_EQ(f.send(c.destination), c.answer);
        EXPECT_EQ(f.engine_sends, c.engine_sends);
    }
}

// The owner send after a refused broadcast is skipped, and the failure
// stands even when a later destination would have taken the packet.
TEST(NetSending, AFailedFirstSendSkipsTheOwnerSendAndStaysAFailure) {
    SendFixture f(40, 0, 0x04 | 0x08, 0);
    f.m.write(kClientSlotStates + 1, 1, 2);
    EXPECT_EQ(send_message(f.m, f.host, 0x01000005, kMessage, 1, 2, kFrame), 0u);
    EXPECT_EQ(f.engine_sends, 0u);
}

}  // namespace
}  // namespace tovik::lan
