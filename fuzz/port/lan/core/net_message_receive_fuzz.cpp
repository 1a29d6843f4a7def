// Any bytes as a received body of the control and network message classes,
// through their receive routines on a live LAN core: the first byte picks
// the routine, the rest is the body as the engine delivered it, with its
// length reported to the core's length checks. A body is acted on or
// refused as the sender's fault; nothing may crash, and the library's busy
// byte is clear again after every receive.

#include "fuzz_quiet_transport.h"
#include "lan_net_core.h"
#include "lan_net_library.h"
#include "peer_message_rejected.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kReceives[] = {0x003FF8B0, 0x003FF5D0, 0x00428EF0, 0x00429190,
                                       0x00431850, 0x002D11D0, 0x00440100};
constexpr std::uint32_t kBody = 0x00680000;
constexpr std::uint32_t kBusy = 0x005723C8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static tovik::lan::fuzz::QuietTransport transport(true);
    static std::uint32_t length = 0;
    static std::unique_ptr<tovik::lan::LanNetCore> core = [] {
        tovik::lan::LanNetLibrary library = tovik::lan::lan_net_library();
        library.delivered_payload_length = [](tovik::lan::LanHne*) { return length; };
        auto built = std::make_unique<tovik::lan::LanNetCore>(
            transport, [] { return std::uint64_t{0}; }, true, std::move(library));
        built->memory.write(0x005721C8, 1, 1);
        built->memory.write(0x005721D0, 1, 1);
        return built;
    }();
    const std::uint32_t address = kReceives[data[0] % std::size(kReceives)];
    const std::size_t body = std::min<std::size_t>(size - 1, 256);
    // The body as delivered, the rest of the receive buffer cleared.
    for (std::uint32_t i = 0; i < 256; ++i)
        core->memory.write(kBody + i, 1, i < body ? data[1 + i] : 0);
    length = static_cast<std::uint32_t>(body);
    const std::vector<std::uint32_t> args = {0, 0, 0, kBody};
    try {
        core->call(core->memory, address, args);
    } catch (const tovik::lan::PeerMessageRejected&) {
    } catch (const std::runtime_error&) {
        // A body naming a key this level has no object for may reach a
        // routine the core does not serve: refused, never undefined.
    }
    if (core->memory.read(kBusy, 1) != 0) __builtin_trap();
    core->log_lines.clear();
    return 0;
}
