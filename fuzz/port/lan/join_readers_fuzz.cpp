// The join readers of both wires over any bytes: on the port's own wire the
// join request, accept and refusal bodies and the password record in front
// of the join data; on the console game's wire the ClientConnects,
// UpdateClientStatus, ArbitrateJoin and ClientUpdate bodies. What the own
// wire's readers accept is written back and must read the same again (a
// name field read whole, without its zero byte, is written with its first
// 15 bytes).

#include "console_wire_codec.h"
#include "lan_session.h"
#include "lan_wire.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace lan = tovik::lan;
    const std::span<const unsigned char> bytes(data, size);
    if (const auto request = lan::parse_join_request(bytes)) {
        if (request->join_data.size() > 1024) __builtin_trap();
        const auto again = lan::parse_join_request(lan::write_join_request(*request));
        if (!again || again->name != request->name.substr(0, 15) ||
            again->join_data != request->join_data || again->build != request->build ||
            again->initial_sequence != request->initial_sequence)
            __builtin_trap();
        const lan::CarriedPassword carried = lan::split_join_password(request->join_data);
        if (carried.rest.size() > request->join_data.size()) __builtin_trap();
    }
    if (const auto accept = lan::parse_join_accept(bytes)) {
        const auto again = lan::parse_join_accept(lan::write_join_accept(*accept));
        if (!again || again->session_id != accept->session_id ||
            again->name != accept->name.substr(0, 15))
            __builtin_trap();
    }
    if (const auto refusal = lan::parse_join_refusal(bytes)) {
        if (refusal->text.size() > 200) __builtin_trap();
    }
    const lan::CarriedPassword carried = lan::split_join_password(bytes);
    if (carried.digest && carried.rest.size() + lan::kJoinPasswordSize != size) __builtin_trap();
    if (const auto connects = lan::parse_client_connects(bytes)) {
        if (size < 72) __builtin_trap();
    }
    (void)lan::parse_update_client_status(bytes);
    (void)lan::parse_arbitrate_join(bytes);
    if (const auto update = lan::parse_client_update(bytes)) {
        if (update->name.size() > 14) __builtin_trap();
    }
    return 0;
}
