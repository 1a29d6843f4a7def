// What a lobby server sends, over any bytes: the stream cut into frames as
// the connection cuts it, each frame handed to the connection's stores (the
// pushed types and the queued answers), then the queued answers read back
// by type and as multi-frame lists. The lobby protocol's own readers see
// every payload too. Nothing may crash, and every store stays within its
// bound however the frames run.

#include "lobby_connection.h"
#include "lobby_protocol.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace {

using tovik::online::LobbyConnection;
using tovik::online::LobbyFrame;

void check_bounds(const LobbyConnection& connection) {
    if (connection.server_lines().size() > LobbyConnection::kServerLineLimit ||
        connection.queued_responses() > LobbyConnection::kQueuedFrameLimit ||
        connection.relay_peer_count() > LobbyConnection::kRelayPeerLimit) {
        __builtin_trap();
    }
    for (const std::string& line : connection.server_lines()) {
        if (line.size() > LobbyConnection::kServerLineBytes) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> bytes(data, size);
    LobbyConnection connection;
    connection.set_clock([] { return std::int64_t{0}; });
    bool broken = false;
    std::size_t offset = 0;
    std::vector<std::uint16_t> types;
    while (auto frame = tovik::online::extract_frame_at(bytes, offset, broken)) {
        if (frame->payload.size() > tovik::online::kMaxFramePayload) __builtin_trap();
        const auto payload = std::span<const unsigned char>(frame->payload);
        (void)tovik::online::parse_badge_list(payload);
        (void)tovik::online::parse_recent_players(payload);
        (void)tovik::online::parse_system_message(payload);
        (void)tovik::online::parse_game_name(
            std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
        types.push_back(frame->type);
        connection.dispatch(std::move(*frame));
        check_bounds(connection);
    }
    if (offset > size) __builtin_trap();
    // The answers as callers take them: one of a type, or a list up to its
    // end byte (a closed connection never waits).
    for (const std::uint16_t type : types) {
        if (types.size() % 2 == 0) {
            (void)connection.wait_frame(type, 0);
        } else {
            (void)connection.collect_frames(type, type % 64, 1000);
        }
    }
    (void)connection.take_notices();
    (void)connection.take_recent_players();
    (void)connection.take_server_lines();
    check_bounds(connection);
    return 0;
}
