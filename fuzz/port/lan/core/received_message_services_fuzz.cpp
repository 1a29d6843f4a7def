// Any bytes as a received message of the generic cNetMsg class and of the
// classes with receive services of their own, on a live LAN core whose play
// answers are bound: the first byte picks the service, the second the
// sending client, the next two the length the engine reports (0xffff: not
// known), the rest is the message. A peer's message is acted on or refused
// with PeerMessageRejected; nothing else may leave a service, and the
// library's busy byte is clear again after every receive.

#include "fuzz_quiet_transport.h"
#include "lan_net_core.h"
#include "lan_net_generic_messages.h"
#include "lan_net_humans.h"
#include "lan_net_library.h"
#include "peer_message_rejected.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kServices[] =
    {
        0x002822F0,                                                              // generic
        0x00270030, 0x00270210, 0x00270390, 0x0026FD50, 0x0026FA90, 0x0026F850,  // AI notices
        0x0026F610, 0x0026F1D0, 0x0026F400, 0x003E4240, 0x003E49B0, 0x003E4AF0,
        0x003E4BE0, 0x003E4CC0, 0x003E4DA0,  // typed actions
        0x003E4E90, 0x002D7190, 0x002D7620, 0x0020E8B0, 0x0020EDD0, 0x0020F4A0,
        0x00316480, 0x003167C0, 0x00316D10, 0x003FF140, 0x002C6370, 0x002C50E0,
        0x0020E350, 0x002D2650,                          // blast, callout, ENDLEVEL, label
        0x00428EF0, 0x00429190, 0x003FF8B0, 0x003FF5D0,  // system activation, enable and disable
        0x00431D60,                                      // terrain activation
        0x00170200, 0x002115E0, 0x00211700, 0x0022E710,  // world messages
        0x0022E320, 0x0022E4F0, 0x0025DEF0, 0x0025E220,
};
constexpr std::uint32_t kServiceMessage = 0x00680000;
constexpr std::uint32_t kServiceBusy = 0x005723C8;
constexpr std::uint32_t kLargestMessage = 300;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    static tovik::lan::fuzz::QuietTransport transport(false);
    static std::uint32_t length = 0;
    static std::unique_ptr<tovik::lan::LanNetCore> core = [] {
        tovik::lan::LanNetLibrary library = tovik::lan::lan_net_library();
        library.delivered_payload_length = [](tovik::lan::LanHne*) { return length; };
        auto built = std::make_unique<tovik::lan::LanNetCore>(
            transport, [] { return std::uint64_t{0}; }, false, std::move(library));
        built->memory.write(0x005721C8, 1, 1);
        built->memory.write(0x005721D0, 1, 1);
        // The play's answers a level binds.
        built->generic_messages().spec_fx_target_of_key =
            [](std::uint32_t) -> std::optional<tovik::lan::SpecFxTarget> { return std::nullopt; };
        built->generic_messages().object_lookup = [](std::uint32_t key, bool) -> std::uint64_t {
            return key & 1;
        };
        built->generic_messages().timer_binding_of_key = [](std::uint32_t) {
            return std::optional<tovik::lan::TimerExpiredBinding>{};
        };
        return built;
    }();
    const std::uint32_t service = kServices[data[0] % std::size(kServices)];
    const auto client = static_cast<std::uint32_t>(data[1] % 5);
    const std::uint32_t reported = static_cast<std::uint32_t>(data[2]) | data[3] << 8;
    const std::size_t bytes = std::min<std::size_t>(size - 4, kLargestMessage);
    for (std::uint32_t i = 0; i < kLargestMessage; ++i)
        core->memory.write(kServiceMessage + i, 1, i < bytes ? data[4 + i] : 0);
    length = reported == 0xFFFF ? 0xFFFFFFFFu : reported;
    const std::vector<std::uint32_t> args = {0, 0, client, kServiceMessage};
    try {
        core->call(core->memory, service, args);
    } catch (const tovik::lan::PeerMessageRejected&) {
    }
    if (core->memory.read(kServiceBusy, 1) != 0) __builtin_trap();
    core->log_lines.clear();
    core->humans().discard_pending_messages();
    return 0;
}
