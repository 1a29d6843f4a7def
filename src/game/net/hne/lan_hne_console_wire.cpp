// The engine session layer on the console game's own wire: every payload is
// a run of the engine's messages, the session handshake travels as its system
// messages and long game messages as PacketFragments, so that console game
// clients can take part.

#include "lan_hne.h"

#include "console_wire_codec.h"
#include "hne_le_bytes.h"
#include "lan_game_transport.h"
#include "level_load_memory.h"
#include "peer_message_rejected.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace tovik::lan {
namespace {

// Speaks the console game's wire in both directions. A received payload is walked message by
// message, each one going to the backpack queue, to fragment assembly, to the session handlers or
// to the game message dispatch. Several session messages are rebuilt as control frames of the
// port's own wire, so both wires share one set of state changes. Sending does the reverse: control
// kinds become system messages, and long game messages are cut into fragments. The handlers share
// the per-client state, the open assemblies and `memory_`, which must be set before a handler
// reads or writes emulated memory.
constexpr std::uint8_t kServerVersionType = 0;
constexpr std::uint8_t kPingType = 1;
constexpr std::uint8_t kFragmentType = 2;
constexpr std::uint8_t kAcceptClientType = 9;
constexpr std::uint8_t kClientUpdateMessage = 15;
constexpr std::uint8_t kClientConnectsMessage = 16;
constexpr std::uint8_t kArbitrateJoinType = 21;
constexpr std::uint8_t kUpdateClientStatusMessage = 22;
constexpr std::uint8_t kMigrateOrderType = 23;
constexpr std::uint8_t kStreamMediaInfoType = 24;
constexpr std::uint8_t kBackpackCategory = 5;
constexpr std::uint8_t kBackpackId = 186;
// Client, type and extra take one byte each, then come two 32-bit words: 3 + 8 = 11. With the
// 237-byte limit on the body, at most 226 bytes of content remain.
constexpr std::size_t kBackpackHead = 11;
constexpr std::size_t kLargestBackpackBody = 237;
// Counted after the two bytes that mark the message as a fragment. Those 2, the 20 here and a
// 490-byte piece make 512 bytes, the same as the largest whole message: 2 + 510.
constexpr std::size_t kFragmentHead = 20;
constexpr std::uint8_t kSystemFlags = 0x50;
constexpr std::uint8_t kPingFlags = 0x80;
constexpr std::uint16_t kEveryClient = 0xFFFF;
// The address of a console routine, run through `console`, while the next constant is the address
// of a data word read with `rd`.
constexpr std::uint32_t kWireWorldRecord = 0x002E51B8;
constexpr std::uint32_t kWireCurrentWorld = 0x0048C450;
constexpr std::uint32_t kWireBadArgument = 23;

// The system messages this layer takes apart itself; every other type of
// category 0 is a game message of the registry.
bool applied_system_type(std::uint8_t type) {
    // Covers 0, 1, 9, 15, 16 and 18 to 24. Type 2 is absent because the payload loop takes
    // fragments before it asks here; 17 goes on to the registry.
    return type == kServerVersionType || type == kPingType || type == kAcceptClientType ||
           type == kClientUpdateMessage || type == kClientConnectsMessage ||
           (type >= 18 && type <= kStreamMediaInfoType);
}

}  // namespace

std::size_t LanHne::open_assemblies(std::uint16_t client) const {
    return static_cast<std::size_t>(std::count_if(
        assemblies_.begin(), assemblies_.end(),
        [&](const FragmentAssembly& a) { return a.client == client; }));
}

void LanHne::forget_client_wire_state(std::uint16_t client) {
    // Clearing this makes the next status from the same slot count as its first again, which is
    // what can trigger the answer with the status limits in `apply_engine_message`. Half-built
    // messages go too, so pieces from a later session can't complete them.
    status_seen_[client & 3] = false;
    std::erase_if(assemblies_, [&](const FragmentAssembly& a) { return a.client == client; });
}

// ---------------------------------------------------------------- messages in

void LanHne::apply_console_payload(LevelLoadMemory& memory, std::uint16_t client,
                                   std::span<const unsigned char> payload) {
    // `rd` and `wr` take no memory argument, so this must be set before any message is applied.
    memory_ = &memory;
    apply_console_messages(client, payload);
}

void LanHne::apply_console_messages(std::uint16_t c, std::span<const unsigned char> payload) {
    // The handlers below index the four-entry client arrays with this number unmasked, so anything
    // above 3 must stop here.
    if (c > 3) throw PeerMessageRejected("LanHne: a payload from peer " + std::to_string(c));
    std::size_t pos = 0;
    // A message needs its two head bytes; a single byte left at the end is ignored.
    while (payload.size() - pos >= 2) {
        const std::uint8_t category = payload[pos];
        const std::uint8_t id = payload[pos + 1];
        const std::span<const unsigned char> body = payload.subspan(pos + 2);
        if (category == kBackpackCategory && id == kBackpackId) {
            // A backpack message carries no length, so it takes everything left in the payload and
            // is necessarily the last message in it.
            apply_console_backpack(c, body);
            return;
        }
        if (category == 0 && id == kFragmentType) {
            // The answer excludes the category and type bytes, hence the 2. A fragment with a
            // 100-byte piece moves the position by 100 + 20 + 2 = 122.
            pos += apply_fragment(c, body) + 2;
            continue;
        }
        if (category == 0 && applied_system_type(id)) {
            // System messages carry no length either; their size follows from the type. The body
            // is cut to exactly that size, so a handler can't read into the next message.
            const std::size_t n = hne_system_message_size(id).value_or(0);
            if (body.size() < n)
                throw PeerMessageRejected("LanHne: a short HNE message " + std::to_string(id) +
                                          " from client " + std::to_string(c));
            ++engine_messages_received;
            apply_engine_message(c, id, body.first(n));
            pos += n + 2;
            continue;
        }
        // The whole remainder is handed over, since only the dispatch can tell how many bytes this
        // message takes. A negative answer gives no place to resume, so the rest of the payload is
        // given up.
        const std::int32_t result = dispatch_game_message(c, category, id, body);
        if (result < 0) return;
        pos += static_cast<std::size_t>(result) + 2;
    }
}

void LanHne::apply_console_backpack(std::uint16_t c, std::span<const unsigned char> body) {
    const std::size_t rest = body.size();
    // The client named in the body must be the peer it came from. Types 0 and 3 need at least one
    // byte of content; the other types must be the bare 11-byte head.
    const bool valid = rest >= kBackpackHead && body[0] == c &&
                       ((body[1] == 0 || body[1] == 3) ? rest > kBackpackHead
                                                       : rest == kBackpackHead) &&
                       rest <= kLargestBackpackBody;
    if (!valid)
        throw PeerMessageRejected("LanHne: a malformed backpack message from client " +
                                  std::to_string(c));
    backpack_frames_.push_back({c, body[1], body[2], hne_bytes::le32(body, 3), hne_bytes::le32(body, 7),
                                {body.begin() + kBackpackHead, body.end()}});
}

// Answers the bytes the fragment takes after its two head bytes.
std::size_t LanHne::apply_fragment(std::uint16_t c, std::span<const unsigned char> body) {
    if (body.size() < kFragmentHead)
        throw PeerMessageRejected("LanHne: a short PacketFragment from client " +
                                  std::to_string(c));
    const std::uint8_t category = body[0];
    const std::uint8_t id = body[1];
    const std::uint32_t length = hne_bytes::le16(body, 2);
    const std::uint32_t count = hne_bytes::le16(body, 4);
    const std::uint32_t index = hne_bytes::le16(body, 6);
    const std::uint8_t sequence = body[8];
    const std::uint32_t total = hne_bytes::le32(body, 12);
    const std::uint32_t offset = hne_bytes::le32(body, 16);
    // The body may be longer than this fragment, because further messages can follow it. The sum
    // is taken in 64 bits: in 32 bits an offset of 0xFFFFFFFF plus a length of 1 would wrap to 0
    // and pass the test against the total.
    const bool valid = body.size() >= length + kFragmentHead && count != 0 && index < count &&
                       std::uint64_t{offset} + length <= total &&
                       total <= kLargestFragmentedMessage;
    if (!valid)
        throw PeerMessageRejected("LanHne: a malformed PacketFragment from client " +
                                  std::to_string(c));
    ++engine_messages_received;
    // The sequence is one byte and wraps after 255, so category, id and total must match as well
    // before a fragment joins an open assembly.
    auto it = std::find_if(assemblies_.begin(), assemblies_.end(), [&](const FragmentAssembly& a) {
        return a.client == c && a.sequence == sequence && a.category == category && a.id == id &&
               a.total == total;
    });
    if (it == assemblies_.end()) {
        // A peer that keeps starting messages it never finishes would hold
        // up to 64 KiB for each; its oldest open one goes first.
        if (open_assemblies(c) >= kOpenAssembliesPerClient) {
            // New assemblies are appended at the end, so the first match for this client is its
            // oldest.
            assemblies_.erase(std::find_if(assemblies_.begin(), assemblies_.end(),
                                           [&](const FragmentAssembly& a) { return a.client == c; }));
            ++assemblies_dropped;
        }
        FragmentAssembly a;
        a.client = c;
        a.category = category;
        a.id = id;
        a.sequence = sequence;
        a.total = total;
        a.data.assign(total, 0);
        a.received.assign(count, false);
        assemblies_.push_back(std::move(a));
        // The erase and the append both invalidate iterators, so `it` is taken afresh.
        it = assemblies_.end() - 1;
    }
    // The fragment count isn't part of the match, so an index can lie beyond the count the first
    // fragment announced; such a piece is skipped, though its bytes are still consumed. The copy
    // stays inside the buffer because offset plus length was checked against the same total. A
    // duplicate only writes its range again.
    if (index < it->received.size()) {
        std::copy_n(body.begin() + kFragmentHead, length, it->data.begin() + offset);
        it->received[index] = true;
    }
    if (std::all_of(it->received.begin(), it->received.end(), [](bool b) { return b; })) {
        // The data is moved out and the assembly erased before the dispatch, so a message rejected
        // there leaves no finished assembly behind. The dispatch result isn't needed: the payload
        // advances by the fragment's size, not the message's.
        std::vector<unsigned char> data = std::move(it->data);
        assemblies_.erase(it);
        ++messages_reassembled;
        dispatch_game_message(c, category, id, data);
    }
    return length + kFragmentHead;
}

void LanHne::apply_engine_message(std::uint16_t c, std::uint8_t type,
                                  std::span<const unsigned char> body) {
    const std::uint16_t local = local_index & 3;
    switch (type) {
        case kPingType:
            // Byte 5 asks for an answer. The answer echoes the sequence in byte 4 and carries 0 in
            // byte 5, so it isn't answered in turn and two clients can't ping each other
            // endlessly.
            if (body[5] != 0) {
                std::vector<unsigned char> answer;
                hne_bytes::put(answer, network_time(), 4);
                answer.insert(answer.end(), {body[4], 0, 0, 0});
                send_engine_message(c, kPingType, answer, kPingFlags);
            }
            return;
        case kAcceptClientType: {
            // The prefix is the own wire's control frame head: frame type 1, kind 2, then the
            // client.
            std::vector<unsigned char> frame{1, 2, static_cast<unsigned char>(c)};
            frame.insert(frame.end(), body.begin(), body.end());
            apply_control_frame(c, frame);
            return;
        }
        case kClientUpdateMessage: {
            // Only an update that a client sends about itself is passed on as a control frame. The
            // state and ready changes below apply to the sender either way.
            if (body[0] == c) {
                std::vector<unsigned char> frame{1, 4, static_cast<unsigned char>(c)};
                frame.insert(frame.end(), body.begin(), body.end());
                apply_control_frame(c, frame);
            }
            // Raises the state but never lowers it: a client already at `kStarted` stays there.
            if (state_[c] < kGoing) state_[c] = kGoing;
            ready_[c] = true;
            return;
        }
        case kArbitrateJoinType: {
            const ArbitrateJoin join = *parse_arbitrate_join(body);
            status_seen_[c] = true;
            // The control frame holds 16-bit little-endian values, so each one-byte limit is
            // widened with a zero byte.
            const std::vector<unsigned char> frame{1, 1, static_cast<unsigned char>(c),
                                                   join.bytes[2], 0, join.bytes[3], 0};
            apply_control_frame(c, frame);
            return;
        }
        case kUpdateClientStatusMessage: {
            const ClientStatus status = *parse_update_client_status(body);
            // Read before the flag is set, since the test below depends on whether this is the
            // client's first status.
            const bool seen = status_seen_[c];
            status_seen_[c] = true;
            const std::uint8_t s = status.bytes[0];
            // A lower value leaves the recorded state as it was; a status can't mark a client as
            // gone.
            if (s >= kPresent) {
                state_[c] = static_cast<ClientState>(s);
                if (s == kPresent) {
                    status_a_[c] = status.bytes[2];
                    status_b_[c] = status.bytes[3];
                }
            }
            // A first status that arrives once this client has started its session and is still at
            // `kPresent` is answered with the local status limits. The early return skips the
            // order, ready and admission steps, which wait for a later status from that client.
            if (!seen && started_ && state_[local] == kPresent) {
                state_[c] = kNone;
                send_control(c, 1, {status_limit_a_, status_limit_b_});
                return;
            }
            // Zero means the sender has no order to report and must not overwrite a stored one.
            // The word at offset 36 is the one `send_full_status` reads on the sending side.
            if (const std::uint32_t order = status.words[1]; order != 0)
                if (const std::uint32_t wc = world_client(c); wc != 0) wr(wc + 36, order);
            if (s >= kGoing) ready_[c] = true;
            // This is the late join: the go has been given and this client already runs, so the
            // newcomer is admitted on its own.
            if (s == kPresent && go_ && (mode_ == 1 || mode_ == 2) && state_[local] == kStarted)
                admit_client(c);
            return;
        }
        case kMigrateOrderType:
            // The new order is stored before the broadcast, because `send_full_status` reads it
            // back from the record; in the reverse order the peers would receive the old one.
            if (const std::uint32_t wc = world_client(local_index); wc != 0)
                wr(wc + 36, hne_bytes::le32(body, 0));
            send_full_status(kEveryClient);
            return;
        default:
            // Types 0, 16, 18, 19, 20 and 24 end here without effect; the caller still steps over
            // them by their size.
            return;
    }
}

// ---------------------------------------------------------------- messages out

void LanHne::send_engine_message(std::uint16_t destination, std::uint8_t type,
                                 std::span<const unsigned char> body, std::uint8_t engine_flags) {
    const std::vector<unsigned char> message = build_hne_message(0, type, body);
    const std::uint8_t flags = rt_delivery_for_send_flags(engine_flags);
    if (destination == kEveryClient) {
        // Sending peer by peer keeps the count per message sent. A failed send to one peer is
        // passed over here, so the others still get theirs, while a failure to a single named
        // destination throws.
        for (const std::uint16_t p : transport_.connected_peers()) {
            transport_.send(p, message, flags);
            ++engine_messages_sent;
        }
        return;
    }
    if (transport_.send(destination, message, flags) != 0)
        throw std::runtime_error("LanHne: HNE message " + std::to_string(type) +
                                 " could not be sent to client " + std::to_string(destination));
    ++engine_messages_sent;
}

void LanHne::send_full_status(std::uint16_t destination) {
    const std::uint16_t local = local_index & 3;
    ClientStatus status;
    status.bytes = {static_cast<std::uint8_t>(state_[local]),
                    static_cast<std::uint8_t>(local_index), status_limit_a_, status_limit_b_};
    if (const std::uint32_t wc = world_client(local_index); wc != 0) status.words[1] = rd(wc + 36);
    // Only worlds 0 to 3 are looked up. The console routine writes the record's address into the
    // scratch area, and its result counts only when it returns 0 and the address isn't null;
    // otherwise the third word keeps its initial value.
    if (const std::uint32_t world = rd(kWireCurrentWorld); world < 4)
        if (console(kWireWorldRecord, {world, scratch_ + 100}) == 0)
            if (const std::uint32_t w = rd(scratch_ + 100); w != 0) status.words[2] = rd(w + 1096);
    send_engine_message(destination, kUpdateClientStatusMessage,
                        build_client_status_body(status), kSystemFlags);
}

void LanHne::send_ping(std::uint16_t destination) {
    std::vector<unsigned char> body;
    hne_bytes::put(body, network_time(), 4);
    // Byte 5 is 1 to ask for an answer, the flag the ping handler tests.
    body.insert(body.end(), {static_cast<unsigned char>(ping_sequence_ & 0x7F), 1, 0, 0});
    // The sequence runs from 0 to 126 and then starts again at 0.
    ping_sequence_ = ping_sequence_ >= 126 ? 0 : static_cast<std::uint8_t>(ping_sequence_ + 1);
    send_engine_message(destination, kPingType, body, kPingFlags);
}

void LanHne::send_console_control(std::uint16_t destination, std::uint8_t kind,
                                  std::initializer_list<std::uint32_t> values) {
    // Missing values count as 0 and values past the third are dropped.
    std::array<std::uint32_t, 3> v{};
    std::copy_n(values.begin(), std::min<std::size_t>(values.size(), v.size()), v.begin());
    switch (kind) {
        case 1: {
            // Packs four bytes, lowest first: 3, the local index, then the two limits. Client 1
            // with limits 4 and 2 gives 0x02040103; the receiver takes the limits from bytes 2 and
            // 3.
            const std::uint32_t word = 3u | std::uint32_t{local_index & 0xFFu} << 8 |
                                       (v[0] & 0xFFu) << 16 | (v[1] & 0xFFu) << 24;
            send_engine_message(destination, kArbitrateJoinType, build_arbitrate_join_body(word),
                                kSystemFlags);
            return;
        }
        case 2:
            send_engine_message(destination, kAcceptClientType,
                                build_accept_client_body(v[0], static_cast<std::uint16_t>(v[1]),
                                                         static_cast<std::uint16_t>(v[2])),
                                kSystemFlags);
            return;
        default:
            // The full status is read from emulated memory, so it can't be built before a call has
            // supplied that memory.
            if (memory_ == nullptr)
                throw std::runtime_error("LanHne: a client status outside a HNE call");
            send_full_status(destination);
            return;
    }
}

std::uint32_t LanHne::send_console_game_message(std::uint16_t destination, std::uint32_t flags,
                                                std::uint8_t transport_flags,
                                                std::uint32_t category, std::uint32_t id,
                                                std::span<const unsigned char> data) {
    const auto size = static_cast<std::uint32_t>(data.size());
    std::vector<std::uint32_t> results;
    if (size <= kLargestWholeMessage) {
        std::vector<unsigned char> message{static_cast<unsigned char>(category),
                                           static_cast<unsigned char>(id)};
        message.insert(message.end(), data.begin(), data.end());
        results.push_back(transport_.send(destination, message, transport_flags));
    } else {
        // Rounds up. For 1000 bytes: (1000 + 489) / 490 = 3 fragments, with pieces of 490, 490 and
        // 20 at offsets 0, 490 and 980.
        const std::uint32_t count = (size + kFragmentPiece - 1) / kFragmentPiece;
        // All fragments of one message share the sequence, which with category, id and total ties
        // them together at the receiver.
        const std::uint8_t sequence = fragment_sequence_++;
        const std::uint8_t fragment_flags =
            rt_delivery_for_send_flags(static_cast<std::uint8_t>(flags | kSystemFlags));
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t offset = kFragmentPiece * i;
            const std::uint32_t piece = std::min(kFragmentPiece, size - offset);
            std::vector<unsigned char> message{0, kFragmentType, static_cast<unsigned char>(category),
                                               static_cast<unsigned char>(id)};
            hne_bytes::put(message, piece, 2);
            hne_bytes::put(message, count, 2);
            hne_bytes::put(message, i, 2);
            message.insert(message.end(), {sequence, 0, 0, 0});
            hne_bytes::put(message, size, 4);
            hne_bytes::put(message, offset, 4);
            message.insert(message.end(), data.begin() + offset, data.begin() + offset + piece);
            results.push_back(transport_.send(destination, message, fragment_flags));
        }
    }
    // Results are judged after everything has been sent, so one failed fragment doesn't stop the
    // later ones. For a broadcast a result of 1 is tolerated; for a single destination it becomes
    // 8. Other nonzero results become the bad argument code.
    for (const std::uint32_t r : results) {
        if (destination == kEveryClient) {
            if (r > 1) return kWireBadArgument;
        } else if (r == 1) {
            return 8;
        } else if (r != 0) {
            return kWireBadArgument;
        }
    }
    // Counts the message once, however many fragments it took.
    ++game_messages_sent;
    return 0;
}

}  // namespace tovik::lan
