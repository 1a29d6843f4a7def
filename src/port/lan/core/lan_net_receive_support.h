#pragma once
// What the core's receive services share: the network library's busy byte
// held for the length of one receive, the check of the numbers a peer sent,
// and the move of a received queue to its taker, refused while the load
// pump owns the core.

#include "lan_net_core.h"
#include "lan_net_received.h"
#include "lan_net_received_kinds.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::lan {

// Sets console byte 0x005723c8 for the length of one receive and clears it
// on every way out.
class ReceiveBusy {
public:
    explicit ReceiveBusy(LevelLoadMemory& memory) : memory_(memory) {
        memory_.write(kByte, 1, 1);
    }
    ~ReceiveBusy() { memory_.write(kByte, 1, 0); }
    ReceiveBusy(const ReceiveBusy&) = delete;
    ReceiveBusy& operator=(const ReceiveBusy&) = delete;

private:
    static constexpr std::uint32_t kByte = 0x005723C8;
    LevelLoadMemory& memory_;
};

// How far from the origin a received position, or a plane's distance, may
// lie. No level reaches this far, and squares and sums of such values stay
// finite in single precision, so the sight, navigation, blast and flight
// routines the value reaches never see an overflow.
inline constexpr float kReceivedCoordinateLimit = 1.0e6f;
// The largest magnitude of a received duration, radius or other value
// its receivers scale by.
inline constexpr float kReceivedValueLimit = 1.0e6f;

// A float field of a received body: its offset, its name in the refusal,
// and the largest magnitude its receivers take.
struct ReceivedFloat {
    std::uint32_t offset;
    const char* field;
    float limit;
};

// Refuses the body at `body` with `PeerMessageRejected` naming the first
// field that is out of range ("unhosted(0x<address>): a <message> with its
// <field> out of range (<value>)").
void check_received_floats(LevelLoadMemory& memory, std::uint32_t address, std::uint32_t body,
                           std::string_view message, std::span<const ReceivedFloat> fields);

// Refuses a received message of `address` from `client` that its kind's
// sender may not send ("unhosted(0x<address>): a message from client <n>,
// which only the session host sends", or only a joiner to the host).
void refuse_wrong_sender(std::uint32_t address, std::uint16_t client, ReceivedSender sender);

}  // namespace tovik::lan
