/*
 * Runs the console game's HNE network API for a LAN session over LanGameTransport, reading and
 * writing the engine's records in console memory. api_call is the way in for API routines:
 * start_session sets up world 0 and tells connected peers, then repeated update calls poll the
 * transport, apply received frames, take departures, tick the world and decide when the start is
 * made and complete. Entry points store the memory reference that rd, wr and console use, so
 * helpers depend on one having run first. Engine out-values and callback blocks share the scratch
 * area, while per-client arrays hold four entries. Refused peer data costs one payload; other
 * exceptions leave update.
 */
#include "lan_hne.h"

#include "console_address.h"
#include "console_wire_codec.h"
#include "hne_library.h"
#include "hne_le_bytes.h"
#include "lan_game_transport.h"
#include "level_load_memory.h"
#include "peer_message_rejected.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tovik::lan {
namespace {

// Engine globals.
constexpr std::uint32_t kStartComplete = 0x0048C440;
constexpr std::uint32_t kLanHneCurrentWorld = 0x0048C450;
constexpr std::uint32_t kLocalRecordArmed = 0x0048C454;
constexpr std::uint32_t kLibraryStarted = 0x0048C458;
constexpr std::uint32_t kLanHneApiUp = 0x0048C4D7;
constexpr std::uint32_t kLanHneLockCreated = 0x0048C4DC;
constexpr std::uint32_t kLanHneRegistryMade = 0x004912E8;
constexpr std::uint32_t kLanHneReceiveBuffer = 0x004912EC;
constexpr std::uint32_t kLanHneHandlerTable = 0x004912F0;
constexpr std::uint32_t kLanHneTypeCounts = 0x004912F4;
constexpr std::uint32_t kLanHneReceiveCounters = 0x004912F8;
constexpr std::uint32_t kLanHneTypesPerClass = 0x00529808;
constexpr std::uint32_t kLanHneClassesInRegistry = 0x0052980C;
constexpr std::uint32_t kLanHneMaxMessageSize = 0x00529810;
// The system message that sets an object's changed fields: an entry count
// and the object's handle in its four-byte head, then the entries.
constexpr std::uint32_t kLanHneFieldUpdateType = 3;
constexpr std::uint32_t kLanHneFieldUpdateHead = 4;
constexpr std::uint32_t kRefusalStatus = 0x005227E0;
constexpr std::uint32_t kLanHneClientTable = 0x0051F0D0;
constexpr std::uint32_t kGameClock = 0x0058806C;
constexpr std::uint32_t kLanHneHandleStates = 0x0058C178;
constexpr std::uint32_t kLanHneHandleTable = 0x005880B0;
constexpr std::uint32_t kLanHneHandleHighWater = 0x0048C464;
constexpr std::uint32_t kLanHneHandles = 4096;
constexpr std::uint32_t kLanHneNoOwner = 0xFFFFFFFFu;
constexpr std::uint32_t kStartCallbackWord = 0x0058DF88;
constexpr std::uint32_t kStartArgumentWord = 0x0048C478;

// Engine library routines.
constexpr std::uint32_t kClientRecord = 0x002DB188;
constexpr std::uint32_t kMakeClientRecord = 0x002DB270;
constexpr std::uint32_t kReserveClientRanges = 0x002DB470;
constexpr std::uint32_t kWorldRecord = 0x002E51B8;
constexpr std::uint32_t kMakeWorldRecord = 0x002E51F0;
constexpr std::uint32_t kFindWorldClientRecord = 0x002E52D8;
constexpr std::uint32_t kWorldClientRecord = 0x002E5360;
constexpr std::uint32_t kReserveHandles = 0x002E68C0;
constexpr std::uint32_t kFindFreeStreams = 0x002E69B8;
constexpr std::uint32_t kStreamRecord = 0x002DD9F8;
constexpr std::uint32_t kFreeSlot = 0x002DD328;
constexpr std::uint32_t kUpdateObjects = 0x002E4550;
constexpr std::uint32_t kScanStreams = 0x002E4228;
constexpr std::uint32_t kStringCopy = 0x00129A70;
constexpr std::uint32_t kMessageRegistry = 0x00305A48;
constexpr std::uint32_t kSendMessage = 0x002DE398;
constexpr std::uint32_t kCallChanged = 0x002DE950;

// The API routines.
constexpr std::uint32_t kSendGameMessage = 0x002EA0A0;
constexpr std::uint32_t kDefaultSession = 0x002EABF0;
constexpr std::uint32_t kStartSession = 0x002EAC88;
constexpr std::uint32_t kClientStateRoutine = 0x002EB7A0;
constexpr std::uint32_t kClientName = 0x002EB9A8;
constexpr std::uint32_t kWorldLocalIndex = 0x002EBAF8;
constexpr std::uint32_t kHostIndex = 0x002EBBA0;
constexpr std::uint32_t kLocalClock = 0x002EBC48;
constexpr std::uint32_t kNetworkTime = 0x002EBCE0;
constexpr std::uint32_t kUpdate = 0x002EC4F8;
constexpr std::uint32_t kStatus = 0x002EC580;
constexpr std::uint32_t kLeaveWorld = 0x002EC6A0;
constexpr std::uint32_t kCloseWorld = 0x002EC738;
constexpr std::uint32_t kClientStatistics = 0x002ECF08;

constexpr std::uint32_t kLanHneBadArgument = 23;
constexpr std::uint16_t kEveryone = 0xFFFF;
constexpr std::uint8_t kReliable = 4;

// Control frames: channel, kind, sender, then the kind's fields.
constexpr std::uint8_t kControl = 1;
// The three channel values have to stay adjacent: apply_frame accepts the first byte by the range
// kControl to kBackpack and sends what is left over to the backpack branch.
constexpr std::uint8_t kGameMessage = 2;
constexpr std::uint8_t kBackpack = 3;
constexpr std::uint8_t kClientStatus = 1;
constexpr std::uint8_t kStartGo = 2;
constexpr std::uint8_t kReady = 3;
constexpr std::uint8_t kClientRecordFrame = 4;
constexpr std::uint8_t kJoinOrder = 5;
// Exact frame lengths indexed by kind. Entry 0 is a filler, since kinds begin at 1. A start, for
// example, is 3 head bytes, a 4-byte clock and two 2-byte range starts, giving 11; a join order is
// 3 + 2 + 4 = 9.
constexpr std::size_t kControlLength[] = {0, 7, 11, 3, 39, 9};
// The 12-byte backpack head plus the largest content: 12 + 226 = 238. Change the two limits
// together, because the sender checks the content and the receiver checks the whole frame.
constexpr std::size_t kLargestBackpackFrame = 238;
constexpr std::size_t kLargestBackpackContent = 226;

// A missing argument reads as zero, so a call with too few arguments meets the same null checks as
// one that passed zero.
std::uint32_t arg(std::span<const std::uint32_t> args, std::size_t i) {
    return i < args.size() ? args[i] : 0;
}
using hne_bytes::le16;
using hne_bytes::le32;
using hne_bytes::put;
// Types 0 and 3 must have content and the other types must have none. Sender and receiver both
// apply this rule, so a change here alters what each side accepts.
bool carries_content(std::uint8_t type) {
    return type == 0 || type == 3;
}
// A refusal of what a peer sent, citing a console routine.
[[noreturn]] void reject_unhosted(std::uint32_t address, std::string_view text) {
    // The exception type decides what happens next: update catches PeerMessageRejected and goes on
    // with the next frame, while the runtime_error from throw_unhosted passes through that handler
    // and ends the update.
    throw PeerMessageRejected("unhosted(0x" + hex8(address) + "): " + std::string(text) +
                              " (the HNE API in LAN mode, LanHne)");
}

}  // namespace

// The local index and the wire kind are read from the transport once, here, and kept. The highest
// scratch slot used below is a word at offset 96, so scratch must name at least 100 bytes of
// console memory that nothing else uses.
LanHne::LanHne(LanGameTransport& transport, std::function<std::uint64_t()> clock,
               EngineCallback engine_callback, ConsoleCall call, std::uint32_t scratch)
    : local_index(transport.local_index()),
      transport_(transport),
      console_wire_(transport.is_console_wire()),
      clock_(std::move(clock)),
      engine_callback_(std::move(engine_callback)),
      call_(std::move(call)),
      scratch_(scratch) {}

void LanHne::throw_unhosted(std::uint32_t address, std::string_view text) {
    throw std::runtime_error("unhosted(0x" + hex8(address) + "): " + std::string(text) +
                             " (the HNE API in LAN mode, LanHne)");
}

// memory_ is set on entry to update, api_call and send_game_message. A path that reaches rd, wr or
// console without passing through one of them first would use an unset or stale memory.
std::uint32_t LanHne::rd(std::uint32_t address, std::uint32_t size) const {
    return memory_->read(address, size);
}
void LanHne::wr(std::uint32_t address, std::uint32_t value, std::uint32_t size) const {
    memory_->write(address, size, value);
}
std::uint32_t LanHne::console(std::uint32_t address, std::initializer_list<std::uint32_t> args) {
    if (!call_) throw std::runtime_error("LanHne: the owner gave no console call service.");
    // The span points at the initializer list's own storage, which lives only until the calling
    // expression ends, so the call service must not keep it.
    return call_(*memory_, address, std::span<const std::uint32_t>(args.begin(), args.size()));
}

std::uint32_t LanHne::library_status() const {
    // api_call asks for this before it touches any argument, so a call made while the library is
    // down returns 17 or 43 and writes nothing to the caller's memory.
    if (rd(kLanHneApiUp, 1) != 1) return 17;
    if (rd(kLanHneLockCreated, 1) != 1) return 43;
    return 0;
}

void LanHne::require_own_wire() const {
    // A logic_error is not caught by update's per-frame handler, so mixing the two wires stops the
    // update instead of being counted as a peer's refused frame.
    if (console_wire_)
        throw std::logic_error("LanHne: a frame of the port's own wire on the console game's wire.");
}

std::uint32_t LanHne::network_time() const {
    // Time is kept in 32 bits and wraps. A joiner adds its offset to the host's clock; a negative
    // offset works through the same wrap, so a clock of 1000 with an offset of -200 gives 800.
    auto t = static_cast<std::uint32_t>(clock_());
    if (!transport_.is_host()) t += static_cast<std::uint32_t>(transport_.clock_offset());
    return t;
}

std::uint64_t LanHne::local_clock() const {
    return clock_();
}

std::vector<LanHne::BackpackFrame> LanHne::take_backpack_frames() {
    // The exchange empties the queue as it hands it over, so a frame is given out once.
    return std::exchange(backpack_frames_, {});
}

std::vector<std::uint16_t> LanHne::members() const {
    std::vector<std::uint16_t> m = transport_.connected_peers();
    // A dropped peer can still be listed by the transport until its departure is reported, so it
    // is filtered out here. The bound comes first because dropped_ has four entries.
    std::erase_if(m, [&](std::uint16_t peer) { return peer < 4 && dropped_[peer]; });
    m.push_back(local_index);
    // update depends on the ascending order: its search for the first present member is what picks
    // the lowest index to make the start.
    std::sort(m.begin(), m.end());
    return m;
}

std::uint32_t LanHne::client_record(std::uint16_t client) {
    // Zero means that the client has no record yet. Callers treat that as a normal case and create
    // the record, skip the step or throw, depending on what they need.
    if (console(kClientRecord, {scratch_ + 68, 0, client}) != 0)
        throw_unhosted(kClientRecord, "the client record table is missing");
    return rd(scratch_ + 68);
}

std::uint32_t LanHne::world_client(std::uint32_t client) {
    // A failed lookup and an empty slot both come back as zero, so callers need only one test
    // before writing to the record.
    if (console(kWorldClientRecord, {rd(kLanHneCurrentWorld), client, scratch_ + 92}) != 0)
        return 0;
    return rd(scratch_ + 92);
}

void LanHne::arm_local_record(std::uint32_t first_handle, std::uint32_t first_stream) {
    // Used at the start by both roles: the client that makes the start passes 0 and 0, and a
    // joiner passes the range starts from its start frame. The fields are filled in before the
    // reserve routine is given the record, and the armed flag is one of the conditions for the
    // world tick in update.
    const std::uint32_t r = client_record(local_index);
    if (r == 0) throw_unhosted(0x002DB688, "the local client record is missing at the start");
    wr(r + 10, first_stream, 2);
    wr(r + 6, first_handle, 2);
    wr(kLocalRecordArmed, 1, 1);
    wr(r + 4, 4096, 2);
    console(kReserveClientRanges, {r});
}

void LanHne::set_world_host(std::uint16_t client) {
    // Without a current world or a world record this quietly does nothing. Until it succeeds, the
    // host word keeps the 256 that create_world_zero wrote.
    const std::uint32_t world = rd(kLanHneCurrentWorld);
    if (world >= 4) return;
    if (console(kWorldRecord, {world, scratch_ + 88}) != 0) return;
    if (const std::uint32_t w = rd(scratch_ + 88); w != 0) wr(w + 1028, client);
}

void LanHne::finish_start(std::uint32_t status) {
    // Runs the start callback at most once per start. update may call this when the start is made
    // and again when it is complete; the second call finds the callback zero and returns here.
    if (start_callback_ == 0) return;
    const std::uint32_t callback = start_callback_;
    wr(scratch_ + 0, status);
    wr(scratch_ + 4, start_argument_);
    // Cleared before the engine runs, so a callback that leads back into this method cannot be
    // started a second time.
    start_callback_ = 0;
    start_argument_ = 0;
    engine_callback_(*memory_, callback, scratch_);
    wr(kStartCallbackWord, 0);
    wr(kStartArgumentWord, 0);
}

// ---------------------------------------------------------------- frames out

void LanHne::send_control(std::uint16_t destination, std::uint8_t kind,
                          std::initializer_list<std::uint32_t> values) {
    // The console game's wire has its own layout for these messages, so the values are handed on
    // before any frame is built.
    if (console_wire_) {
        send_console_control(destination, kind, values);
        return;
    }
    std::vector<unsigned char> frame{kControl, kind, static_cast<unsigned char>(local_index)};
    bool first = true;
    for (const std::uint32_t v : values) {
        // Only the first value of a start frame, the game clock, takes four bytes; other values
        // take two. The widths must agree with kControlLength and with the offsets read in
        // apply_control_frame.
        put(frame, v, kind == kStartGo && first ? 4 : 2);
        first = false;
    }
    if (transport_.send(destination, frame, kReliable) != 0)
        throw std::runtime_error("LanHne: a control frame could not be sent to client " +
                                 std::to_string(destination));
}

void LanHne::send_client_record(std::uint16_t destination) {
    // Builds the 39-byte record frame that apply_client_record reads back. Without a local record
    // there is nothing to describe, so nothing is sent.
    const std::uint32_t r = client_record(local_index);
    if (r == 0) return;
    std::vector<unsigned char> frame{kControl, kClientRecordFrame,
                                     static_cast<unsigned char>(local_index),
                                     static_cast<unsigned char>(local_index)};
    frame.resize(11, 0);
    // Record offsets 4, 6, 8, 10 and 12 land in frame bytes 11 to 20. Padding to 25 then puts the
    // 14 bytes from record offset 14 at frame bytes 25 to 38.
    for (std::uint32_t at = 4; at <= 12; at += 2) put(frame, rd(r + at, 2), 2);
    frame.resize(25, 0);
    for (std::uint32_t i = 0; i < 14; ++i) frame.push_back(static_cast<unsigned char>(rd(r + 14 + i, 1)));
    // The console game's ClientUpdate body is the frame from its byte 3.
    if (console_wire_) {
        send_engine_message(destination, 15, std::span<const unsigned char>(frame).subspan(3),
                            0x50);
        return;
    }
    if (transport_.send(destination, frame, kReliable) != 0)
        throw std::runtime_error("LanHne: a client-record frame could not be sent");
}

void LanHne::send_join_order(std::uint16_t destination, std::uint16_t client,
                             std::uint32_t order) {
    if (console_wire_) {
        // Each client hears its own order; the others learn it from that
        // client's full status.
        if (destination != client || destination == kEveryone) return;
        // Only a client's own order passes the test above, so of the orders admit_client sends in
        // its loop, one goes out on this wire and its closing broadcast sends nothing.
        std::vector<unsigned char> body;
        put(body, order, 4);
        send_engine_message(destination, 23, body, 0x50);
        for (int i = 0; i < 3; ++i) send_ping(destination);
        return;
    }
    std::vector<unsigned char> frame{kControl, kJoinOrder, static_cast<unsigned char>(local_index)};
    put(frame, client, 2);
    put(frame, order, 4);
    if (transport_.send(destination, frame, kReliable) != 0)
        throw std::runtime_error("LanHne: a join-order frame could not be sent");
}

void LanHne::send_backpack(std::uint8_t type, std::uint8_t extra, std::uint32_t first,
                           std::uint32_t second, std::uint16_t destination,
                           std::span<const unsigned char> content) {
    // The first test is true in both wrong cases: type 0 without content compares true with true,
    // and type 1 with content compares false with false.
    if (carries_content(type) == content.empty() || content.size() > kLargestBackpackContent)
        throw std::runtime_error("LanHne: backpack type " + std::to_string(type) + " with " +
                                 std::to_string(content.size()) +
                                 " content bytes (00281b40 packs types 0 and 3 only)");
    // This wire's head is 13 bytes, five single bytes and two words, against 12 on the port's own
    // wire. Content follows the head directly on both.
    if (console_wire_) {
        std::vector<unsigned char> message{5, 0xBA, static_cast<unsigned char>(local_index), type,
                                           extra};
        put(message, first, 4);
        put(message, second, 4);
        message.insert(message.end(), content.begin(), content.end());
        transport_.send(destination, message, kReliable);
        return;
    }
    std::vector<unsigned char> frame{kBackpack, static_cast<unsigned char>(local_index), type,
                                     extra};
    put(frame, first, 4);
    put(frame, second, 4);
    frame.insert(frame.end(), content.begin(), content.end());
    if (transport_.send(destination, frame, kReliable) != 0)
        throw std::runtime_error("LanHne: a backpack frame could not be sent");
}

std::uint32_t LanHne::send_game_message(LevelLoadMemory& memory, std::uint32_t flags,
                                        std::uint32_t world, std::uint32_t destination,
                                        std::uint32_t category, std::uint32_t id,
                                        std::uint32_t size, std::uint32_t data) {
    // Returns engine status codes for caller mistakes. The port's own wire treats a message too
    // large for one frame differently: it throws, because that layout has no way to split it.
    memory_ = &memory;
    // The signed cast refuses zero and also sizes of 0x80000000 and above, which would otherwise
    // become huge copy lengths below.
    if (category >= 6 || id >= 256 || static_cast<std::int32_t>(size) <= 0 || data == 0)
        return kLanHneBadArgument;
    if (world != 0) return 15;
    if (!console_wire_ && size > kLargestGameMessage)
        throw_unhosted(kSendMessage, "a game message larger than one LAN frame");
    std::uint16_t to = kEveryone;
    // Both the 32-bit and the 16-bit all-ones value mean everyone. Any other destination must be a
    // client index from 0 to 3 and not the sender itself.
    if (destination != 0xFFFFFFFFu && destination != 0xFFFFu) {
        if (destination >= 4 || destination == local_index) return kLanHneBadArgument;
        to = static_cast<std::uint16_t>(destination);
    }
    // The first matching flag wins: 0x40 keeps 4, then 0x10 gives 2, then 0x80 gives 1, and no
    // flag keeps 4. Flags of 0x90 therefore give 2, and 0xC0 gives 4.
    std::uint8_t transport_flags = 4;
    if ((flags & 0x40) == 0) {
        if ((flags & 0x10) != 0)
            transport_flags = 2;
        else if ((flags & 0x80) != 0)
            transport_flags = 1;
    }
    if (console_wire_) {
        // A receiver refuses the fragments of anything longer.
        if (size > kLargestFragmentedMessage) return kLanHneBadArgument;
        // The message is copied out of console memory first, so the sending code works on host
        // bytes and not on an engine address.
        std::vector<unsigned char> bytes(size);
        for (std::uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(rd(data + i, 1));
        return send_console_game_message(to, flags, transport_flags, category, id, bytes);
    }
    // The head is channel, sender, category and id. As size is at least 1 here, a frame has at
    // least five bytes, which is the minimum apply_game_frame accepts.
    std::vector<unsigned char> frame{kGameMessage, static_cast<unsigned char>(local_index),
                                     static_cast<unsigned char>(category),
                                     static_cast<unsigned char>(id)};
    frame.reserve(frame.size() + size);
    for (std::uint32_t i = 0; i < size; ++i) frame.push_back(static_cast<unsigned char>(rd(data + i, 1)));
    // Transport result 1 becomes status 8 and other failures become a bad argument. Only an
    // accepted frame is added to the sent count.
    const std::uint32_t r = transport_.send(to, frame, transport_flags);
    if (r == 1) return 8;
    if (r != 0) return kLanHneBadArgument;
    ++game_messages_sent;
    return 0;
}

// ---------------------------------------------------------------- the pump

std::uint32_t LanHne::update(LevelLoadMemory& memory) {
    // The order of this pass matters. Frames are applied before departures are taken, so what a
    // client sent before it left still counts, and client_left then has the last word on its
    // state. The world tick follows, and the start decisions come last because they look at the
    // states the earlier steps have settled.
    memory_ = &memory;
    last_update_result_ = 0;
    // Sampled before the poll, so the departure handler and the joiner timeout both judge by the
    // role this pass began with.
    const bool hosting = transport_.state() == 1;
    if (started_) wr(kGameClock, network_time());

    std::vector<ReceivedFrame> frames;
    std::vector<std::uint16_t> left;
    LanTransportHandlers handlers;
    // The bytes are copied because frames are applied only after poll has returned. That also
    // keeps engine callbacks and replies from running inside the transport's poll.
    handlers.payload = [&](std::uint16_t peer, std::span<const unsigned char> bytes) {
        frames.push_back({peer, {bytes.begin(), bytes.end()}});
    };
    handlers.left = [&](std::uint16_t peer, LanLeaveReason reason) {
        if (peer >= 4) return;
        leave_reasons[peer] = static_cast<std::uint8_t>(reason);
        // A dropped joiner's departure was taken when it was dropped.
        if (std::exchange(dropped_[peer], false)) return;
        state_[peer] = kNone;
        forget_client_wire_state(peer);
        left.push_back(peer);
        // For a joiner, losing client 0 means losing the host. The 17 is this update's result and
        // is also what the status routine reports until the next update.
        if (peer == 0 && !hosting) last_update_result_ = 17;
    };
    transport_.poll(handlers);

    // A peer's refused frame is dropped with the rest of its payload; the
    // other frames and the update go on.
    for (const ReceivedFrame& f : frames) {
        // Reset for each frame, so a frame refused before its callback is known is recorded with 0
        // and not with the callback of an earlier refusal.
        refusing_callback_ = 0;
        try {
            if (console_wire_)
                apply_console_payload(memory, f.client, f.bytes);
            else
                apply_frame(f.client, f.bytes);
        } catch (const PeerMessageRejected& refusal) {
            refuse_frame(f.client, refusal.what());
        }
    }

    // client_left runs engine callbacks and frees records, so it waits until the queued frames,
    // which may still use those records, have been applied.
    for (const std::uint16_t c : left) client_left(c);
    if (hosting && started_ && !complete_) drop_silent_joiners();

    // The world tick.
    if (const std::uint32_t world = rd(kLanHneCurrentWorld); world < 4) {
        if (console(kWorldRecord, {world, scratch_ + 80}) == 0) {
            const std::uint32_t w = rd(scratch_ + 80);
            // The tick needs an open world, a valid local index and an armed local record.
            // close_world fails the first two on its own: it writes 0 at offset 1080 and 256 at
            // 1024, and 256 is not below the limit of 4 that create_world_zero sets.
            if (w != 0 && rd(w + 1080) == 1 && rd(w + 1024) < rd(w + 1092) &&
                rd(kLocalRecordArmed, 1) == 1) {
                console(kUpdateObjects, {});
                console(kScanStreams, {});
            }
        }
    }

    // A world closed or left has no start left to decide: the transport is
    // closed, and nothing may be sent on it.
    if (world_closed_ || left_world_) return last_update_result_;

    const std::vector<std::uint16_t> list = members();
    const auto any_in = [&](std::initializer_list<ClientState> states) {
        return std::any_of(list.begin(), list.end(), [&](std::uint16_t m) {
            return std::find(states.begin(), states.end(), state_[m & 3]) != states.end();
        });
    };
    // The start waits while any member is silent, and is not made here once another member is
    // going or started. With clients 0, 1 and 2 all present, client 0 finds itself lowest and
    // makes the start; client 1 finds 0 as the lowest and waits for a start frame.
    if (started_ && !go_ && (mode_ == 1 || mode_ == 2) && !any_in({kNone, kGoing, kStarted})) {
        const auto lowest = std::find_if(list.begin(), list.end(),
                                         [&](std::uint16_t m) { return state_[m & 3] == kPresent; });
        if (lowest != list.end() && *lowest == local_index) {
            // State and go_ change first, so this branch cannot be taken again. The local record
            // is armed before admit_client picks ranges for the others, and the start callback
            // runs before any of them is admitted.
            state_[local_index & 3] = kStarted;
            go_ = true;
            set_world_host(local_index);
            // The starting client takes join order 1. admit_client hands out the largest order
            // plus one, so the first client admitted after it gets 2.
            if (const std::uint32_t wc = world_client(local_index); wc != 0) wr(wc + 36, 1);
            send_control(kEveryone, kReady, {});
            arm_local_record(0, 0);
            finish_start(0);
            for (const std::uint16_t m : list)
                if (m != local_index && state_[m & 3] == kPresent) admit_client(m);
        }
    }

    const ClientState mine = state_[local_index & 3];
    // A joiner that is going and a client that started alone get their start callback here; for a
    // client that made the start with others it has already run. Returning at once leaves the
    // joined reports to later updates.
    if (started_ && !complete_ && (mine == kGoing || mine == kStarted) && !any_in({kNone})) {
        complete_ = true;
        wr(kStartComplete, 1, 1);
        finish_start(0);
        return last_update_result_;
    }
    if (mine == kGoing || mine == kStarted) {
        // At most one joined client is reported per update, the lowest index first. With clients 1
        // and 2 both ready, 1 is reported now and 2 on the next pass. The flag is cleared first so
        // a report is not repeated.
        for (const std::uint16_t m : list) {
            if (m == local_index || m >= 4 || !ready_[m]) continue;
            ready_[m] = false;
            report_joined(m);
            break;
        }
    }
    return last_update_result_;
}

void LanHne::client_left(std::uint16_t c) {
    // Clearing the reported flags lets a new client with this index be announced again. The
    // callback runs before release_client, so the engine can still look up the departed client's
    // record from inside it.
    connect_reported_[c] = false;
    joined_reported_[c] = false;
    ready_[c] = false;
    state_[c] = kLeft;
    if (left_callback != 0) {
        ++left_count;
        wr(scratch_ + 32, 0);
        wr(scratch_ + 36, c);
        engine_callback_(*memory_, left_callback, scratch_ + 32);
    }
    release_client(c);
    release_departed_ownership(c);
}

void LanHne::release_departed_ownership(std::uint16_t c) {
    // An object a client owned when it left (it had asked for it to make a
    // change and was gone before giving it back) would stay its for good:
    // its master would never send it again and no console's request for it
    // would be granted, so a shared table (the NPCs' owners) would stop
    // changing on every console. Each console takes it back as the departed
    // client's release would have given it.
    const std::uint32_t high = std::min(rd(kLanHneHandleHighWater), kLanHneHandles);
    for (std::uint32_t h = 0; h < high; ++h) {
        // Only handles in state 2 are examined. States take one byte per handle and object
        // addresses four, so handle 5 is at offset 5 in one table and 20 in the other.
        if (rd(kLanHneHandleStates + h, 1) != 2) continue;
        const std::uint32_t object = rd(kLanHneHandleTable + 4 * h);
        if (object == 0 || rd(object + 4) != c) continue;
        wr(object + 4, kLanHneNoOwner);
        // The owner word is already cleared when the engine hears of the change, so code it runs
        // sees an object without an owner.
        console(kCallChanged, {kLanHneNoOwner, h, 0xFFFFFFFEu});
    }
}

void LanHne::drop_silent_joiners() {
    // The wait counts from this console's start_session and uses the local clock, so corrections
    // to network time do not change it.
    if (local_clock() - started_at_ < kJoinerStartWaitMs) return;
    for (const std::uint16_t m : members()) {
        // A status or ready frame moves a client out of kNone, so only one that got no such frame
        // accepted is dropped. members returns a copy, which makes dropping a peer inside the loop
        // harmless to the iteration.
        if (m == local_index || m >= 4 || state_[m] != kNone) continue;
        // On the transport but silent at the game level (keep-alives only,
        // or frames that were all refused): waiting on it would end the
        // whole start at the session's time limit.
        dropped_[m] = true;
        // The mark is set before this call, so when the transport reports the peer as gone,
        // update's handler does not take its departure a second time.
        transport_.drop_peer(m);
        forget_client_wire_state(m);
        say("LanHne: client " + std::to_string(m) + " joined the game but did not start its " +
            "session within " + std::to_string(kJoinerStartWaitMs / 1000) + " s; dropped");
        client_left(m);
    }
}

void LanHne::say(const std::string& line) {
    // Without a log sink, lines collect in refusal_lines until the owner reads or clears them.
    if (log)
        log(line);
    else
        refusal_lines.push_back(line);
}

void LanHne::refuse_frame(std::uint16_t client, const std::string& text) {
    wr(kRefusalStatus, 7);
    ++game_messages_refused;
    // dispatch_game_message fills refusing_callback_ when the refusal concerns a known callback.
    // It is zero for malformed frames, and is cleared below so it cannot leak into the next
    // refusal.
    last_refused = refusing_callback_;
    last_refused_client = client;
    refusing_callback_ = 0;
    say("LanHne: dropped a frame from client " + std::to_string(client) + ": " + text);
}

void LanHne::apply_frame(std::uint16_t client, std::span<const unsigned char> frame) {
    require_own_wire();
    // The empty test comes first because the first byte selects the channel. The range check is
    // also what allows the switch below to treat its default as the backpack channel.
    if (frame.empty() || frame[0] < kControl || frame[0] > kBackpack)
        throw PeerMessageRejected("LanHne: a frame on an unknown channel from client " +
                                  std::to_string(client));
    switch (frame[0]) {
        case kGameMessage:
            apply_game_frame(client, frame);
            return;
        case kControl:
            apply_control_frame(client, frame);
            return;
        default:
            apply_backpack_frame(client, frame);
            return;
    }
}

void LanHne::apply_backpack_frame(std::uint16_t client, std::span<const unsigned char> frame) {
    // The sender byte must match the client the transport names, so one client cannot speak for
    // another. A type 0 or 3 frame needs at least 13 bytes; other types need exactly 12.
    const bool valid = frame.size() >= 12 && frame[1] == client &&
                       (carries_content(frame[2]) ? frame.size() > 12 : frame.size() == 12) &&
                       frame.size() <= kLargestBackpackFrame;
    if (!valid)
        throw PeerMessageRejected("LanHne: a malformed backpack frame from client " +
                                  std::to_string(client));
    // Frames are only queued here; the owner collects them with take_backpack_frames.
    backpack_frames_.push_back({client, frame[2], frame[3], le32(frame, 4), le32(frame, 8),
                                {frame.begin() + 12, frame.end()}});
}

void LanHne::apply_control_frame(std::uint16_t c, std::span<const unsigned char> frame) {
    // The tests rely on their order: the length is known before bytes 1 and 2 are read, and the
    // kind is known to be 1 to 5 before it indexes the length table.
    const bool valid = frame.size() >= 3 && frame[2] == c && c < 4 && frame[1] >= 1 &&
                       frame[1] <= 5 && frame.size() == kControlLength[frame[1]];
    if (!valid)
        throw PeerMessageRejected("LanHne: a malformed HNE control frame from client " +
                                  std::to_string(c));
    const std::uint16_t local = local_index & 3;
    switch (frame[1]) {
        case kClientStatus:
            // The two counts are kept until admit_client reserves ranges of that size, which may
            // happen much later if the start has not been made yet.
            state_[c] = kPresent;
            status_a_[c] = static_cast<std::uint16_t>(le16(frame, 3));
            status_b_[c] = static_cast<std::uint16_t>(le16(frame, 5));
            if (console_wire_) {
                send_full_status(c);
                if (go_ && (mode_ == 1 || mode_ == 2) && state_[local] == kStarted &&
                    state_[c] == kPresent)
                    admit_client(c);
                return;
            }
            // A status that arrives after the start comes from a late client. The client that made
            // the start admits it; one that merely followed the start only answers that it is
            // ready.
            if (go_) {
                if ((mode_ == 1 || mode_ == 2) && state_[local] == kStarted) {
                    admit_client(c);
                    // The ready broadcast went out when the start was made, and a client that
                    // arrives later may have missed it, so it is sent again to this client alone.
                    send_control(c, kReady, {});
                } else if (state_[local] == kGoing) {
                    send_control(c, kReady, {});
                }
            }
            return;
        case kStartGo: {
            // A second start is ignored, since taking it would move the ranges the local record
            // already uses.
            if (go_) return;
            // The client that must start the game never takes another's start.
            if (mode_ == 1) {
                // The start callback is told of the failure with status 7. go_ stays false, so the
                // start is not taken.
                finish_start(7);
                return;
            }
            const std::uint32_t start = le32(frame, 3);
            // Going is set before the ready broadcast. The frame's clock goes into the game clock
            // and the local record, and the range starts at bytes 7 and 9 are the ones
            // admit_client chose for this client.
            state_[local] = kGoing;
            go_ = true;
            send_control(kEveryone, kReady, {});
            wr(kGameClock, start);
            const std::uint32_t r = client_record(local_index);
            if (r == 0) throw_unhosted(0x002E6F40, "START_GO without the local client record");
            wr(r + 0, start);
            arm_local_record(le16(frame, 7), le16(frame, 9));
            return;
        }
        case kReady:
            // This only raises the state, so a client already marked as started is not moved back.
            // The comparison depends on the numeric order of the ClientState values.
            if (state_[c] < kGoing) state_[c] = kGoing;
            ready_[c] = true;
            return;
        case kClientRecordFrame:
            apply_client_record(c, frame);
            return;
        // Only kind 5 is left after the length check. Order 0 is refused because admit_client
        // reads a zero order as none given.
        default: {
            const std::uint32_t client = le16(frame, 3);
            const std::uint32_t order = le32(frame, 5);
            if (client >= 256 || order == 0)
                throw PeerMessageRejected("LanHne: an invalid join-order frame");
            if (const std::uint32_t wc = world_client(client); wc != 0) wr(wc + 36, order);
            return;
        }
    }
}

void LanHne::apply_client_record(std::uint16_t c, std::span<const unsigned char> frame) {
    if (frame.size() != 39 || frame[3] != c)
        throw PeerMessageRejected("LanHne: a malformed client-record frame from client " +
                                  std::to_string(c));
    // The record frame can arrive before this console has made a record for its sender, so one is
    // created in the current world when needed.
    std::uint32_t r = client_record(c);
    if (r == 0) r = console(kMakeClientRecord, {rd(kLanHneCurrentWorld), c});
    if (r == 0) throw_unhosted(0x002E6C78, "the client record could not be created");
    // Mirrors send_client_record: frame bytes 11 to 20 go to record offsets 4 to 13, and bytes 25
    // to 38 to offsets 14 to 27.
    for (std::uint32_t i = 0; i < 5; ++i) wr(r + 4 + 2 * i, le16(frame, 11 + 2 * i), 2);
    for (std::uint32_t i = 0; i < 14; ++i) wr(r + 14 + i, frame[25 + i], 1);
}

void LanHne::admit_client(std::uint16_t c) {
    // An existing record means the client was admitted before. Returning here keeps a repeated
    // status frame from reserving a second range or giving out a new order.
    if (client_record(c) != 0) return;
    const std::uint32_t r = console(kMakeClientRecord, {0, c});
    if (r == 0) return;
    // The reserve routines return the first index of a range sized by the client's status. Only
    // the low 16 bits are kept, and a count of zero leaves the field as the engine made it.
    if (status_a_[c] != 0) wr(r + 6, console(kReserveHandles, {status_a_[c]}) & 0xFFFF, 2);
    if (status_b_[c] != 0) wr(r + 10, console(kFindFreeStreams, {status_b_[c]}) & 0xFFFF, 2);
    // The new order is one above the largest in use: with orders 1 and 2 present the client gets
    // 3. A largest value of 0x0FFFFFFE or 0xFFFFFFFF gives 1 instead.
    std::uint32_t largest = 0;
    for (std::uint32_t i = 0; i < 256; ++i)
        if (const std::uint32_t wc = world_client(i); wc != 0) largest = std::max(largest, rd(wc + 36));
    // Orders wrap before they would reach the values the engine keeps apart.
    const std::uint32_t order = largest == 0xFFFFFFFFu || largest == 0x0FFFFFFEu ? 1 : largest + 1;
    if (const std::uint32_t wc = world_client(c); wc != 0) wr(wc + 36, order);
    // The range starts are read back from the record, so the client arms the same ranges that are
    // reserved for it here. The start goes out ahead of the join orders.
    send_control(c, kStartGo, {rd(kGameClock), rd(r + 6, 2), rd(r + 10, 2)});
    // The client is told the orders known here, its own included because it was stored above. The
    // broadcast after the loop then tells the clients that were already in.
    for (std::uint16_t i = 0; i < 4; ++i) {
        const std::uint32_t wc = world_client(i);
        if (wc == 0) continue;
        if (const std::uint32_t o = rd(wc + 36); o != 0) send_join_order(c, i, o);
    }
    send_join_order(kEveryone, c, order);
}

void LanHne::release_client(std::uint16_t c) {
    // Gives back what the client's record holds, reading the ranges from the record itself. A
    // client that was never admitted has no record and nothing to release.
    const std::uint32_t r = client_record(c);
    if (r == 0) return;
    const std::uint32_t first = rd(r + 6, 2);
    // The range is the start at offset 6 and the count at offset 8, so a start of 64 and a count
    // of 32 cover handles 64 to 95. Only state 1 is reset; handles in state 2 are left to
    // release_departed_ownership.
    for (std::uint32_t h = first; h < first + rd(r + 8, 2); ++h)
        if (rd(kLanHneHandleStates + h, 1) == 1) wr(kLanHneHandleStates + h, 0, 1);
    // A start of 2048 is the value create_world_zero writes before a real range is known, so it
    // and anything above it are skipped.
    if (const std::uint32_t stream = rd(r + 10, 2); stream < 2048) {
        for (std::uint32_t i = 0; i < rd(r + 12, 2); ++i) {
            if (console(kStreamRecord, {stream + i, scratch_ + 96}) != 0) continue;
            const std::uint32_t o = rd(scratch_ + 96);
            if (o == 0) continue;
            if (rd(o, 1) == 2 && rd(o + 2, 1) != 0) console(kFreeSlot, {o + 16});
            wr(o, 0, 1);
        }
    }
    // The record's own slot is freed last, because the loops above still read their ranges from
    // it.
    if (const std::uint32_t table = rd(kLanHneClientTable); table != 0 && c < 256)
        console(kFreeSlot, {table + 4u * c});
}

void LanHne::report_joined(std::uint16_t c) {
    // A client is reported once until client_left clears the flag, so repeated ready frames do not
    // run the callbacks again.
    if (joined_reported_[c]) return;
    joined_reported_[c] = true;
    ++joined_count;
    if (const std::uint32_t world = rd(kLanHneCurrentWorld); world < 4) {
        std::uint32_t r = client_record(c);
        if (r == 0) r = console(kMakeClientRecord, {world, c});
        if (r == 0) throw_unhosted(0x002DB720, "the joined client's record could not be created");
        if (console(kWorldClientRecord, {world, c, scratch_ + 76}) == 0) {
            if (const std::uint32_t wc = rd(scratch_ + 76); wc != 0) {
                // The record is stamped with the current game clock and the world entry is flagged
                // before the reserve routine is given the record.
                wr(r + 0, rd(kGameClock));
                wr(wc + 41, 1, 1);
                console(kReserveClientRanges, {r});
            }
        }
    }
    // Each callback kind has its own scratch block: start at 0, joined at 16, left at 32 and this
    // one at 48. A callback that triggers another kind therefore does not overwrite arguments
    // still in use.
    if (connected_callback != 0) {
        wr(scratch_ + 48, 0);
        wr(scratch_ + 52, c);
        engine_callback_(*memory_, connected_callback, scratch_ + 48);
    }
    if (joined_callback_ != 0) {
        wr(scratch_ + 16, 0);
        wr(scratch_ + 20, 0);
        wr(scratch_ + 24, c);
        wr(scratch_ + 28, joined_argument_);
        engine_callback_(*memory_, joined_callback_, scratch_ + 16);
    }
    // Answers with the local record once the engine knows the client, so the other side can fill
    // in its copy through apply_client_record.
    send_client_record(c);
}

void LanHne::check_registry() {
    // An engine that has not built its registry is not the sender's fault, so this throws the kind
    // of error that ends the update and not just the frame.
    if (rd(kLanHneRegistryMade, 1) != 1 || rd(kLanHneHandlerTable) == 0 ||
        rd(kLanHneTypeCounts) == 0 || rd(kLanHneReceiveBuffer) == 0 ||
        rd(kLanHneReceiveCounters) == 0)
        throw_unhosted(kMessageRegistry, "a game message before the message registry is up");
}

void LanHne::apply_game_frame(std::uint16_t c, std::span<const unsigned char> frame) {
    if (frame.size() < 5 || frame[1] != c || c >= 4)
        throw PeerMessageRejected("LanHne: a malformed game message frame from client " +
                                  std::to_string(c));
    check_registry();
    // Skips the channel and sender bytes. What remains is one or more messages, each with a
    // category byte, an id byte and content.
    const std::span<const unsigned char> area = frame.subspan(2);
    const std::size_t n = area.size();
    if (n < 2 || n > rd(kLanHneMaxMessageSize))
        reject_unhosted(kMessageRegistry, "a game message of a size the registry refuses");
    std::size_t pos = 0;
    do {
        // A callback that left one byte would have the next head run past
        // the frame.
        if (n - pos < 2)
            throw PeerMessageRejected("LanHne: a game message frame from client " +
                                      std::to_string(c) + " ends inside a message head");
        // The head carries no length, so a message is given all remaining bytes and its callback
        // returns how many it used. In a 10-byte area, a first result of 4 puts the next head at 6
        // and its content at 8.
        const std::int32_t result =
            dispatch_game_message(c, area[pos], area[pos + 1], area.subspan(pos + 2));
        // A refused message has no known length, so the next head cannot be found and the rest of
        // the frame is given up.
        if (result < 0) break;
        pos += 2 + static_cast<std::size_t>(result);
    } while (pos < n);
}

std::int32_t LanHne::dispatch_game_message(std::uint16_t c, std::uint32_t category,
                                           std::uint32_t id, std::span<const unsigned char> bytes) {
    check_registry();
    const auto size = static_cast<std::uint32_t>(bytes.size());
    if (size + 2 > rd(kLanHneMaxMessageSize))
        reject_unhosted(kMessageRegistry, "a game message of a size the registry refuses");
    // The callback's second argument comes from the current world's record and stays all ones when
    // there is no such record.
    std::uint32_t second = 0xFFFFFFFFu;
    if (console(kWorldRecord, {rd(kLanHneCurrentWorld), scratch_ + 72}) == 0)
        if (const std::uint32_t w = rd(scratch_ + 72); w != 0) second = rd(w + 1084);
    const std::uint32_t types = rd(kLanHneTypesPerClass);
    // Checked before the table offset is formed, since both numbers come from the peer and would
    // otherwise index past the engine's tables.
    if (category >= rd(kLanHneClassesInRegistry) || id >= types)
        reject_unhosted(kMessageRegistry, "a game message outside the registry (category " +
                                              std::to_string(category) + ", id " +
                                              std::to_string(id) + ")");
    // The same offset serves the handler and counter tables, at four bytes per entry. With 256
    // types per class, category 1 and id 2 give (256 + 2) * 4 = 1032.
    const std::uint32_t k = (category * types + id) * 4;
    const std::uint32_t callback = rd(rd(kLanHneHandlerTable) + k);
    if (callback == 0)
        reject_unhosted(kMessageRegistry, "a game message without a callback (category " +
                                              std::to_string(category) + ", id " +
                                              std::to_string(id) + ")");
    const std::uint32_t counter = rd(kLanHneReceiveCounters) + k;
    // Counted before the length check, so messages refused as too short are included.
    wr(counter, rd(counter) + 1);
    const std::uint32_t buffer = rd(kLanHneReceiveBuffer);
    for (std::uint32_t i = 0; i < size; ++i) wr(buffer + i, bytes[i], 1);
    // The bytes the callback will read, from the message's layout, before
    // it runs: a message shorter than that is the sender's fault and is
    // refused whole, so nothing of it is applied.
    const std::uint32_t wanted = wanted_message_size(category, id, buffer, size);
    if (wanted > size) {
        // The category is packed into the top byte above the callback address: callback 0x002DE000
        // with category 5 is recorded as 0x052DE000.
        refusing_callback_ = callback | category << 24;
        throw PeerMessageRejected("LanHne: a short " + message_name(category, id) +
                                  " from client " + std::to_string(c) + " (" +
                                  (wanted == kMalformedSize
                                       ? std::string("malformed")
                                       : std::to_string(wanted) + " bytes wanted") +
                                  ", " + std::to_string(size) + " given)");
    }
    ++game_messages_dispatched;
    // Saved and restored instead of being reset, so a message dispatched from inside a callback
    // leaves the outer one's size and callback intact. The catch blocks restore them too, as an
    // exception would skip the normal path.
    const std::int32_t saved = current_message_size;
    const std::uint32_t saved_callback = delivering_callback;
    current_message_size = static_cast<std::int32_t>(size);
    delivering_callback = callback;
    std::uint32_t raw = 0;
    try {
        raw = console(callback, {0, second, c, buffer});
    } catch (const PeerMessageRejected&) {
        current_message_size = saved;
        delivering_callback = saved_callback;
        // The callback is noted before the exception goes on, so refuse_frame can record which one
        // turned the message down.
        refusing_callback_ = callback | category << 24;
        throw;
    } catch (...) {
        current_message_size = saved;
        delivering_callback = saved_callback;
        throw;
    }
    current_message_size = saved;
    delivering_callback = saved_callback;
    const auto result = static_cast<std::int32_t>(raw);
    // A negative result refuses the message without an exception, so the status and counters are
    // updated here, as refuse_frame will not run for it.
    if (result < 0) {
        wr(kRefusalStatus, 7);
        ++game_messages_refused;
        last_refused = callback | category << 24;
        last_refused_client = c;
        return -1;
    }
    // The bytes used are known only after the callback has run. A result of 16 for a 12-byte
    // message is refused, which also keeps the position in apply_game_frame from passing the end,
    // where its unsigned subtraction would wrap.
    if (raw > size) {
        refusing_callback_ = callback | category << 24;
        throw PeerMessageRejected("LanHne: a " + message_name(category, id) + " from client " +
                                  std::to_string(c) + " that its callback " + hex8(callback) +
                                  " read past its end");
    }
    return result;
}

std::uint32_t LanHne::wanted_message_size(std::uint32_t category, std::uint32_t id,
                                          std::uint32_t buffer, std::uint32_t size) {
    // A result of 0 means that no minimum is known and the message passes the length test.
    if (category != 0) return 0;
    if (id == kLanHneFieldUpdateType) {
        // Its head names the object whose class gives each field's width.
        if (size < kLanHneFieldUpdateHead) return kLanHneFieldUpdateHead;
        const std::uint32_t n = hne_field_update_length(*memory_, buffer);
        return n == 0xFFFFFFFFu ? kMalformedSize : n;
    }
    // Ids without a fixed size give 0 and are left for their callback to judge.
    return static_cast<std::uint32_t>(hne_system_message_size(id).value_or(0));
}

std::string LanHne::message_name(std::uint32_t category, std::uint32_t id) {
    // Names are looked up for system ids 0 to 24 only; other messages are described by their
    // numbers.
    if (category == 0 && id < 25)
        return std::string(hne_system_message_name(id)) + " message (category 0, id " +
               std::to_string(id) + ")";
    return "game message (category " + std::to_string(category) + ", id " + std::to_string(id) +
           ")";
}

// ---------------------------------------------------------------- API routines

std::uint32_t LanHne::api_call(LevelLoadMemory& memory, std::uint32_t address,
                               std::span<const std::uint32_t> args) {
    // The first switch accepts the hosted addresses and checks the library status; the second does
    // the work. A new routine has to be added to both: left out of the first it throws, and left
    // out of the second it lands in the statistics branch.
    memory_ = &memory;
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    const std::uint32_t a2 = arg(args, 2);
    switch (address) {
        case kSendGameMessage:
        case kDefaultSession:
        case kStartSession:
        case kClientStateRoutine:
        case kClientName:
        case kWorldLocalIndex:
        case kHostIndex:
        case kLocalClock:
        case kNetworkTime:
        case kUpdate:
        case kStatus:
        case kLeaveWorld:
        case kCloseWorld:
        case kClientStatistics:
            if (const std::uint32_t s = library_status(); s != 0) return s;
            break;
        default:
            throw_unhosted(address, "a HNE API call");
    }
    switch (address) {
        case kSendGameMessage:
            return send_game_message(memory, a0, a1, a2, arg(args, 3), arg(args, 4), arg(args, 5),
                                     arg(args, 6));
        case kDefaultSession:
            if (a0 == 0) return kLanHneBadArgument;
            // Clears 56 bytes, then sets the few defaults. The block does not start a session as
            // it stands: start_session refuses a world other than 0 at offset 4 and needs a
            // callback at offset 32, so the caller has to fill in both.
            for (std::uint32_t i = 0; i < 14; ++i) wr(a0 + 4 * i, 0);
            wr(a0 + 0, 1);
            wr(a0 + 4, 0xFFFFFFFFu);
            wr(a0 + 28, 2);
            return 0;
        case kStartSession:
            return start_session(a0, a1);
        case kClientStateRoutine: {
            if (a0 == 0) return kLanHneBadArgument;
            // The result is cleared before the checks, so a client that is not a member reads as
            // state 0 with a success status.
            wr(a0, 0);
            if (a2 > 255 || a1 > 3) return 8;
            const std::vector<std::uint16_t> list = members();
            if (a1 == 0 && std::find(list.begin(), list.end(), a2) != list.end())
                wr(a0, a2 <= 3 ? state_[a2] : 0);
            return 0;
        }
        case kClientName: {
            if (a0 == 0) return kLanHneBadArgument;
            // All 16 bytes are cleared and at most 15 are copied, so the name always ends in a
            // zero. A 20-character name is cut to its first 15.
            for (std::uint32_t i = 0; i < 16; ++i) wr(a0 + i, 0, 1);
            if (a2 > 255 || a1 > 3) return kLanHneBadArgument;
            if (a1 != 0) return 15;
            const std::vector<std::uint16_t> list = members();
            if (std::find(list.begin(), list.end(), a2) == list.end()) return 8;
            const std::string name = transport_.peer_name(static_cast<std::uint16_t>(a2));
            for (std::size_t i = 0; i < name.size() && i < 15; ++i)
                wr(a0 + static_cast<std::uint32_t>(i), static_cast<unsigned char>(name[i]), 1);
            return 0;
        }
        case kWorldLocalIndex: {
            if (a0 == 0) return kLanHneBadArgument;
            // 256 lies outside the client range and stands for no index. It is written first, so a
            // caller that ignores an error status still does not see a usable client number.
            wr(a0, 256);
            if (rd(kLibraryStarted) == 0) return 17;
            if (a1 > 3) return kLanHneBadArgument;
            if (const std::uint32_t s = console(kWorldRecord, {a1, scratch_ + 84}); s != 0) return s;
            if (const std::uint32_t w = rd(scratch_ + 84); w != 0)
                wr(a0, rd(w + 1024));
            else if (a1 == 0 && !world_closed_)
                wr(a0, local_index);
            return 0;
        }
        case kHostIndex:
            // Client 0 hosts a LAN game.
            if (a0 != 0 || a1 == 0) return kLanHneBadArgument;
            wr(a1, 0);
            return 0;
        case kLocalClock:
            if (a0 == 0) return kLanHneBadArgument;
            wr(a0, static_cast<std::uint32_t>(local_clock()));
            return 0;
        case kNetworkTime:
            if (a0 == 0) return kLanHneBadArgument;
            wr(a0, network_time());
            return 0;
        case kUpdate:
            return update(memory);
        case kStatus:
            if (a0 == 0) return 10;
            // The caller must put the block's size, 24, in the first word. The last update's
            // result goes in the second and the four words after it are cleared.
            if (rd(a0) != 24) return 39;
            wr(a0 + 4, last_update_result_);
            for (std::uint32_t at = 8; at <= 20; at += 4) wr(a0 + at, 0);
            return 0;
        case kLeaveWorld: {
            if (a0 > 3) return kLanHneBadArgument;
            if (const std::uint32_t s = console(kWorldRecord, {a0, scratch_ + 80}); s != 0) return s;
            if (rd(scratch_ + 80) != 0) {
                // The transport is closed only if the world exists. left_world_ stops update from
                // deciding a start on the closed transport and keeps close_world from closing it
                // again.
                transport_.close();
                left_world_ = true;
            }
            return 0;
        }
        case kCloseWorld:
            return close_world(args);
        default: {
            // Only the statistics routine gets this far. Arguments 2 to 5 are addresses of
            // counters, which are reported as zero; null addresses are skipped.
            if (args.empty()) return 0;
            if (a0 != 0 && a0 != 0xFFFF) return 15;
            for (std::size_t i = 2; i < 6 && i < args.size(); ++i)
                if (args[i] != 0) wr(args[i], 0);
            return 0;
        }
    }
}

std::uint32_t LanHne::start_session(std::uint32_t block, std::uint32_t status) {
    if (status == 0) return kLanHneBadArgument;
    // The status block holds 1 and 30 while the request is checked. The second word becomes 0 once
    // the session is set up, or 23 for the argument refusals.
    wr(status, 1);
    wr(status + 4, 30);
    if (block == 0) {
        wr(status + 4, kLanHneBadArgument);
        return kLanHneBadArgument;
    }
    if (rd(block) != 1) return 38;
    // Only world 0 is accepted, with at most 4096 for the first count and 2048 for the second.
    // started_ makes a second start on the same object a bad argument.
    if (rd(block + 4) != 0 || rd(block + 20) > 4096 || rd(block + 24) > 2048 || started_) {
        wr(status + 4, kLanHneBadArgument);
        return kLanHneBadArgument;
    }
    if (rd(block + 32) == 0)
        throw_unhosted(0x002E1990, "the synchronous start wait (no start callback)");
    started_ = true;
    started_at_ = local_clock();
    // The mode and callbacks are copied out of the caller's block, so later updates do not need
    // the block to stay in place.
    mode_ = rd(block + 28);
    start_callback_ = rd(block + 32);
    start_argument_ = rd(block + 36);
    joined_callback_ = rd(block + 40);
    joined_argument_ = rd(block + 44);
    wr(kGameClock, network_time());
    // The world and the local record must exist before a peer is told that this client is present,
    // since its answer leads to code that looks them up.
    create_world_zero(block);
    state_[local_index & 3] = kPresent;
    const std::vector<std::uint16_t> peers = transport_.connected_peers();
    status_limit_a_ = static_cast<std::uint8_t>(rd(block + 20));
    status_limit_b_ = static_cast<std::uint8_t>(rd(block + 24));
    for (const std::uint16_t p : peers) send_control(p, kClientStatus, {status_limit_a_, status_limit_b_});
    // With no peers there is no one to wait for and the start is made at once. The start callback
    // is not run inside this call; the next update finds the start complete and runs it.
    if (peers.empty()) {
        state_[local_index & 3] = kStarted;
        go_ = true;
        set_world_host(local_index);
        arm_local_record(0, 0);
    }
    wr(status + 4, 0);
    return 0;
}

void LanHne::create_world_zero(std::uint32_t block) {
    if (console(kMakeWorldRecord, {0, scratch_ + 64}) != 0 || rd(scratch_ + 64) == 0)
        throw_unhosted(kMakeWorldRecord, "world 0 could not be created");
    // The host word stays 256 until set_world_host runs. The 1 at offset 1080 and the limit of 4
    // at 1092 are what update tests before it ticks the world.
    const std::uint32_t w = rd(scratch_ + 64);
    wr(w + 1024, local_index);
    wr(w + 1028, 256);
    wr(w + 1080, 1);
    wr(w + 1092, 4);
    // This word and the next are the ones finish_start sets back to zero after the start callback
    // has run.
    wr(0x0058DF88, rd(block + 32));
    wr(0x0048C478, rd(block + 36));
    wr(0x0058DF8C, rd(block + 40));
    wr(0x0048C47C, rd(block + 44));
    wr(0x0048C488, rd(block + 48));
    // This is the handle high-water mark that release_departed_ownership reads, so a new world
    // begins with no handles to scan.
    wr(0x0048C464, 0);
    wr(0x0048C48C, rd(block + 52));
    wr(kLanHneCurrentWorld, rd(block + 4));
    wr(0x0048C45C, 0);
    wr(0x0058DF90, rd(block + 28));
    const std::uint32_t r = console(kMakeClientRecord, {rd(block + 4), local_index});
    if (r == 0) throw_unhosted(kMakeClientRecord, "the local client record was not created");
    wr(r + 8, rd(block + 20), 2);
    // 4096 and 2048 are one past the last valid index and mark ranges not yet placed.
    // arm_local_record replaces them when the start is made.
    wr(r + 6, 4096, 2);
    wr(r + 10, 2048, 2);
    wr(r + 12, rd(block + 24), 2);
    // The copy is given a length of 11 from offset 14, so it ends just before offset 25, where the
    // zero is written to close the text.
    console(kStringCopy, {r + 14, block + 8, 11});
    wr(r + 25, 0, 1);
}

std::uint32_t LanHne::close_world(std::span<const std::uint32_t> args) {
    const std::uint32_t world = arg(args, 0);
    if (world > 3) return kLanHneBadArgument;
    if (const std::uint32_t s = console(kWorldRecord, {world, scratch_ + 80}); s != 0) return s;
    const std::uint32_t w = rd(scratch_ + 80);
    if (w == 0) return 0;
    // A world that was left has already closed the transport, so it is closed only if that did not
    // happen.
    if (!left_world_) transport_.close();
    world_closed_ = true;
    for (std::uint32_t i = 0; i < 256; ++i) {
        // Zeroed before each lookup because the routine's status is not looked at: a client
        // without a record then reads as 0 and not as the previous client's address.
        wr(scratch_ + 84, 0);
        console(kFindWorldClientRecord, {world, i, scratch_ + 84});
        if (const std::uint32_t wc = rd(scratch_ + 84); wc != 0)
            for (std::uint32_t j = 0; j < 11; ++j) wr(wc + 4 * j, 0);
    }
    // Puts the world record back to its empty values. Both the 0 at offset 1080 and the 256 at
    // 1024 stop the world tick in update.
    wr(w + 1084, 0xFFFFFFFFu);
    wr(w + 1028, 256);
    wr(w + 1080, 0);
    wr(w + 1024, 256);
    for (std::uint32_t at = 1064; at <= 1076; at += 4) wr(w + at, 0);
    wr(w + 1088, 0);
    wr(0x0058DF80, 0);
    wr(0x0058D17C, 0);
    return 0;
}

}  // namespace tovik::lan
