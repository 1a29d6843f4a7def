// The message routines the core serves itself: the post to an object (the
// console-delivered classes run the translated post; character actions of
// the stepped human are kept; every other message is captured for the
// play), the receives of the control messages behind their length checks,
// the owner change, and the seventeen native pack virtuals.

#include "console_address.h"
#include "console_net.h"
#include "host_slot.h"
#include "lan_net_ai_notices.h"
#include "lan_net_c_library.h"
#include "lan_net_core.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_journal_event.h"
#include "lan_net_journal_relay.h"
#include "lan_net_level_network.h"
#include "lan_net_native_packs.h"
#include "lan_net_object_manager.h"
#include "lan_net_receive_support.h"
#include "lan_net_received.h"
#include "lan_net_script_registry.h"
#include "lan_net_system_messages.h"
#include "message_list.h"
#include "net_game_object.h"
#include "net_messages.h"
#include "net_sending.h"
#include "peer_message_rejected.h"

#include <algorithm>
#include <array>
#include <bit>

namespace tovik::lan {
namespace {

// Compared with a message's first word in post_to_object. The first entry is also
// kLocomotionClass, and the last is the personal timer class. A class missing from this list is
// captured for the play or treated as the 0x43 action.
constexpr std::uint32_t kConsoleDelivered[] = {
    0x004E0100, 0x004DE240, 0x004DB600, 0x004DE260, 0x004E0EE0, 0x004E08A0, 0x004E01E0, 0x004DE4D0,
    0x004DB5E0, 0x004D9300, 0x004DB620, 0x004DB640, 0x004DB660, 0x004E0EA0, 0x004DCB90};
// The address named when a transfer notice is refused, in place of the address of the post routine
// that found the problem.
constexpr std::uint32_t kTransferNoticeRefusal = 0x001B3B60;
constexpr std::uint32_t kRawList = 0x005435C0;
constexpr std::uint32_t kSecondRawList = 0x005435E0;
constexpr std::uint32_t kThirdContainer = 0x00543604;
constexpr char kOutsideAdapter[] =
    "a raw queued-message list outside the retained actor-message adapter";
// The static owners of the message globals and the routine each registers.
struct StaticOwner {
    std::uint32_t owner;
    std::uint32_t routine;
};
// Each owner lies 16 bytes before its container: 0x005435B0 + 16 is kRawList and 0x005435D0 + 16
// is kSecondRawList. The startup check uses that distance to recognise an owner that is already
// registered.
constexpr StaticOwner kStaticOwners[] = {
    {0x005435B0, 0x003CA4D0}, {0x005435D0, 0x003CA4D0}, {0x005435F0, 0x003CA460}};
constexpr std::uint32_t kPreviousLocomotion = 0x0055A228;
constexpr std::uint32_t kLocomotionClass = 0x004E0100;

// A single-class packer: its size, the first bound on the buffer, the body
// written after the header and its type global.
enum class Body : std::uint8_t {
    byte24_word28,
    text,
    word24_word28,
    four_fields,
    word24_byte28,
    none,
    half24_half28,
};
// One row fully describes a packer to native_pack. The address also becomes a handler row, so
// adding a packer with an existing body layout only takes a new row in kPackers.
struct Packer {
    std::uint32_t address;
    std::uint32_t size;
    std::uint32_t header_bound;  // checked before the header
    std::uint32_t body_bound;    // checked after the header (0: none)
    bool body_bound_strict;      // the body check is a5 > bound
    Body body;
    std::uint32_t type;
    bool needs_type_slot;
    bool sets_flags;
};
// With the strict flag a buffer of exactly body_bound bytes is still refused: the row for
// 0x00428CD0 needs a size of at least 17 to write its 16 bytes, while the row for 0x00431EA0
// accepts 12 for its 12.
constexpr Packer kPackers[] = {
    {0x0020E4C0, 16, 16, 0, false, Body::byte24_word28, 0x004F53A0, false, false},
    {0x002D7580, 36, 36, 0, false, Body::text, 0x0051F0B8, false, false},
    {0x00316900, 16, 16, 0, false, Body::word24_word28, 0x0052ACB8, false, false},
    {0x00316C80, 24, 24, 0, false, Body::four_fields, 0x0052ACD0, false, false},
    {0x00428CD0, 16, 8, 16, true, Body::word24_byte28, 0x00572190, false, false},
    {0x00429150, 8, 8, 0, false, Body::none, 0x005721A0, true, false},
    {0x00431EA0, 12, 8, 12, false, Body::half24_half28, 0x00582758, false, true},
};

}  // namespace

// Searches the key map backwards, by value, so the cost grows with the number of objects. 0 means
// the object has no key, and callers use it as "not a known object".
std::uint32_t LanObjectManager::key_of_object(std::uint32_t object) const {
    const auto found = std::find_if(key_map.begin(), key_map.end(),
                                    [&](const auto& entry) { return entry.second == object; });
    return found == key_map.end() ? 0 : found->first;
}

namespace {

// A received system message's length was checked at the door, from its row.
// The peer names the object a system message goes to: when that object
// cannot take it here (not the kind of object the message is for, or a
// virtual this console does not host for it), the message is the peer's to
// answer for, and it is dropped with the reason.
template <typename Run>
std::uint32_t refused_by_target(std::uint32_t address, const char* what, const Run& run) {
    // A PeerMessageRejected passes through untouched so its own reason survives. Any other
    // standard exception is turned into one, carrying the routine's address and the original text.
    try {
        return run();
    } catch (const PeerMessageRejected&) {
        throw;
    } catch (const std::exception& e) {
        throw PeerMessageRejected("unhosted(0x" + hex8(address) + "): " + what +
                                  " its target refused (" + e.what() + ")");
    }
}

}  // namespace

// The console routines this part serves, one line an address: its row in
// the core's handler table.
std::span<const LanHandler> LanSystemMessages::handlers() {
    // Several addresses may share one function, which then tells them apart by the address it
    // receives, as serve_system_enable does. The raw queue rows differ only in the routine and
    // frame size given as template arguments.
    static constexpr LanHandler kHandlers[] = {
        {0x003C9420, lan_serve<&LanSystemMessages::serve_post_to_object>},
        {0x003FF8B0, lan_serve<&LanSystemMessages::serve_system_enable>},
        {0x003FF5D0, lan_serve<&LanSystemMessages::serve_system_enable>},
        {0x00428EF0, lan_serve<&LanSystemMessages::serve_system_activation>},
        {0x00429190, lan_serve<&LanSystemMessages::serve_system_deactivation>},
        {0x00431850, lan_serve<&LanSystemMessages::serve_play_game_msg>},
        {0x003CA0E0, lan_serve<&LanSystemMessages::serve_list_insert>},
        {0x003CA300, lan_serve<&LanSystemMessages::serve_raw_queue<raw_queue_owner_destroy, 0x30>>},
        {0x003CA360, lan_serve<&LanSystemMessages::serve_raw_queue<raw_queue_list_release, 0x40>>},
        {0x003CA3F0, lan_serve<&LanSystemMessages::serve_raw_queue<raw_queue_list_destroy, 0x40>>},
        {0x003CA4D0, lan_serve<&LanSystemMessages::serve_raw_queue<raw_queue_owner_release, 0x30>>},
        {0x004D5890, lan_serve<&LanSystemMessages::serve_message_globals_startup>},
        {0x003E56F0, lan_serve<&LanSystemMessages::serve_003e56f0>},
        {0x003CC990, lan_serve<&LanSystemMessages::serve_set_object_health>},
    };
    return kHandlers;
}

std::optional<std::uint32_t> LanSystemMessages::serve_post_to_object(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    return post_to_object(m, args);
}

std::optional<std::uint32_t> LanSystemMessages::serve_system_enable(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    // The frame is held for the length of the receive, although its top is not handed to either
    // routine.
    const LanNetCore::StackFrame frame(core_, 0x200);
    return refused_by_target(address, "a system enable/disable message", [&] {
        return address == 0x003FF8B0 ? receive_enable_message(m, core_, arg(args, 3))
                                     : receive_disable_message(m, core_, arg(args, 3));
    });
}

std::optional<std::uint32_t> LanSystemMessages::serve_system_activation(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const LanNetCore::StackFrame frame(core_, 0x200);
    return refused_by_target(address, "a system activation message", [&] {
        return receive_activation_message(m, core_, arg(args, 3), frame.top());
    });
}

std::optional<std::uint32_t> LanSystemMessages::serve_system_deactivation(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const LanNetCore::StackFrame frame(core_, 0x200);
    return refused_by_target(address, "a system activation message",
                             [&] { return receive_deactivation_message(m, core_, arg(args, 3)); });
}

// The arguments are ignored: the receive works from console memory alone. The counter and the log
// line are updated before it runs, so they count arrivals even if the receive throws.
std::optional<std::uint32_t> LanSystemMessages::serve_play_game_msg(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t>) {
    ++play_game_messages_received;
    core_.log_lines.push_back("00431850: NetPlayGameMsg received (00572400 set while 005721d0)");
    return receive_play_game_msg(m);
}

// An insert into kRawList is not stored but dispatched at once, while inserts into any other list
// run the translated routine. The two cases also differ in how they report errors.
std::optional<std::uint32_t> LanSystemMessages::serve_list_insert(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    if (a1 == kRawList) {
        // Because entries are dispatched directly, a non-zero head means something else filled the
        // list, and the insert is refused instead of mixing both ways of queueing.
        if (m.read(kRawList, 4) != 0) LanNetCore::throw_unhosted(address, kOutsideAdapter);
        // The console list stays empty: the core sorts its entries.
        const std::uint32_t entry = arg(args, 3);
        // The library entry may be unset, so it is tested before the call. A non-zero result means
        // the engine is in the middle of delivering a message.
        const bool received = core_.library_.delivering_callback &&
                              core_.library_.delivering_callback(core_.hne_.get()) != 0;
        // With no delivery running the message is not the peer's, so a failure keeps its own
        // exception type and is not blamed on the peer.
        if (!received) return dispatch_queued_actor_message(m, entry);
        // A received message whose key names an object its class is
        // not for (a generator's data to a guard, a locomotion to a
        // crate) is the peer's to answer for: given back and dropped.
        const std::uint32_t message = m.read(entry + 4, 4);
        try {
            return dispatch_queued_actor_message(m, entry);
        } catch (const PeerMessageRejected&) {
            throw;
        } catch (const std::exception& e) {
            // The message is given back only while the heap still lists it. If the dispatch had
            // already freed it before throwing, a second release would hit memory that is no
            // longer the message's.
            if (core_.c_library().heap_allocated.contains(message))
                release_received_message(message);
            throw PeerMessageRejected("unhosted(0x" + hex8(address) +
                                      "): a received message queued to an object it is not for (" +
                                      e.what() + ")");
        }
    }
    const LanNetCore::StackFrame frame(core_, 0x90);
    list_insert(m, core_, a0, a1, arg(args, 2), arg(args, 3), frame.top());
    return 0u;
}

// A raw queued-message list's release or destruction, on a frame of `Frame`
// bytes; the global lists only once constructed.
template <auto Run, std::uint32_t Frame>
std::optional<std::uint32_t> LanSystemMessages::serve_raw_queue(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    // A constructed owner has non-zero words at +4 and +8, and if either is 0 the call is refused
    // before the list is touched. Lists other than the two global ones are not checked.
    if ((a0 == kRawList || a0 == kSecondRawList) &&
        (m.read(a0 + 4, 4) == 0 || m.read(a0 + 8, 4) == 0))
        LanNetCore::throw_unhosted(address,
                                   "an unconstructed global raw queued-message list owner");
    const LanNetCore::StackFrame frame(core_, Frame);
    return Run(m, core_, a0, a1, frame.top());
}

std::optional<std::uint32_t> LanSystemMessages::serve_message_globals_startup(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t>) {
    // All three refusals come before the frame is taken and the startup runs, so a refused call
    // leaves console memory unchanged. The script registry must be ready first.
    if (!core_.script_registry().script_registry_ready())
        LanNetCore::throw_unhosted(
            address, "message globals require explicit raw script-registry preparation");
    if (m.read(kRawList, 4) != 0 || m.read(kSecondRawList, 4) != 0 ||
        m.read(kThirdContainer, 4) != 0)
        LanNetCore::throw_unhosted(address,
                                   "message global startup would discard populated raw containers");
    // An owner counts as registered when its word at +8 points at its container and its word at +4
    // is its routine. For the first row that means 0x005435C0 at 0x005435B8 and 0x003CA4D0 at
    // 0x005435B4. One match is enough to refuse.
    for (const StaticOwner& o : kStaticOwners)
        if (m.read(o.owner + 8, 4) == o.owner + 16 && m.read(o.owner + 4, 4) == o.routine)
            LanNetCore::throw_unhosted(
                address, "message global startup has already registered its static owners");
    const LanNetCore::StackFrame frame(core_, 0x20);
    message_globals_startup(m, core_, frame.top());
    return 0u;
}

std::optional<std::uint32_t> LanSystemMessages::serve_003e56f0(LevelLoadMemory& m,
                                                               std::uint32_t address,
                                                               std::span<const std::uint32_t>) {
    // Destroys and frees the retained locomotion message. With none retained it does nothing, and
    // since the global is cleared at the end, a repeated call is harmless.
    const std::uint32_t message = m.read(kPreviousLocomotion, 4);
    if (message == 0) return 0u;
    // The message must have the expected class and come from the tracked heap, because the next
    // steps call a destructor found through that class and then free the address.
    if (m.read(message, 4) != kLocomotionClass ||
        !core_.c_library().heap_allocated.contains(message))
        LanNetCore::throw_unhosted(
            address,
            "a previous locomotion message outside the game heap or of another "
            "class");
    // The destructor's address is read from the class at +8. It gets -1 as its flag, and the
    // memory is released by the separate call that follows.
    const std::uint32_t destroy[] = {message, 0xFFFFFFFFu};
    core_.call(m, m.read(kLocomotionClass + 8, 4), destroy);
    const std::uint32_t release[] = {0, message, 0x004BDD08, 0x37B};
    core_.call(m, 0x0036B130, release);
    // Cleared last, so the next call cannot destroy or free the same message again.
    m.write(kPreviousLocomotion, 4, 0);
    return 0u;
}

std::optional<std::uint32_t> LanSystemMessages::serve_set_object_health(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    // Health set while a health receive is running, with a third argument of 1, is also recorded
    // under the object's key. The value is kept as a signed integer, and this happens whether or
    // not a human is being stepped.
    if (core_.health_receive_running && arg(args, 2) == 1)
        core_.humans().received_health.push_back(
            {core_.object_manager().key_of_block(a0), a0, static_cast<std::int32_t>(a1)});
    // Outside a human's step the full routine runs on its own scratch frame. During a step only
    // the health word is written, converted from integer to float: 100 is stored as 0x42C80000.
    if (core_.humans().stepped_human == 0) {
        const LanNetCore::StackFrame frame(core_, 0x200);
        set_object_health(m, core_, a0, a1, arg(args, 2), frame.top());
        return 0u;
    }
    // During a human's native step the health lands on the object
    // and the notice waits for the step's end.
    m.write(a0 + 0x40, 4,
            std::bit_cast<std::uint32_t>(static_cast<float>(static_cast<std::int32_t>(a1))));
    // Only the latest value of the step is kept, so a second set overwrites the first. The
    // separate flag is needed because 0 is a valid health value.
    if (arg(args, 2) == 1) {
        core_.humans().stepped_value = a1;
        core_.humans().stepped_value_set = true;
    }
    return 0u;
}

// Sorts a message by its class word into one of three routes: listed classes run the translated
// post, the action of kind 0x43 and subkind 1 is kept for the stepped human, and everything else
// is copied into a record for the play. The last two routes return 0 and post nothing.
std::uint32_t LanSystemMessages::post_to_object(LevelLoadMemory& m, std::span<const std::uint32_t> args) {
    const std::uint32_t message = arg(args, 0);
    const std::uint32_t target = arg(args, 1);
    const std::uint32_t flags = arg(args, 2);
    const std::uint32_t cls = m.read(message, 4);
    if (std::find(std::begin(kConsoleDelivered), std::end(kConsoleDelivered), cls) !=
        std::end(kConsoleDelivered)) {
        // These two classes may only go to a registered NPC block. The key is read from the target
        // at +12, and the table must map it back to this same address, so an object that merely
        // holds a known key is refused.
        if (cls == 0x004D9300 || cls == 0x004E0EA0) {
            const auto npc = core_.object_manager().npc_blocks.find(m.read(target + 12, 4));
            if (npc == core_.object_manager().npc_blocks.end() || npc->second != target)
                LanNetCore::throw_unhosted(kTransferNoticeRefusal,
                               "a transfer notice to an object that is not an NPC block");
        }
        const LanNetCore::StackFrame frame(core_, 0x200);
        return post_and_send_message(m, core_, message, target, flags, frame.top());
    }
    if (m.read(message + 0x24, 4) == 0x43 && m.read(message + 0x28, 1) == 1) {
        // The action is kept in two cases: the target is the human being stepped while the network
        // section runs, or the target has an entry in the key map. Only the byte at +0x2C is
        // stored, and a later action replaces it.
        const bool stepped = core_.level_network().network_section_running && target == core_.humans().stepped_human;
        if (stepped || core_.object_manager().key_of_object(target) != 0) {
            core_.humans().stepped_action_43 = static_cast<std::uint8_t>(m.read(message + 0x2C, 1));
            core_.humans().stepped_action_43_set = true;
            return 0;
        }
        // The stepped human without a key and outside the network section has the action dropped
        // quietly. The test for non-zero matters because stepped_human is 0 when nobody is
        // stepped, and a null target would otherwise match it instead of being refused.
        if (target == core_.humans().stepped_human && target != 0) return 0;
        LanNetCore::throw_unhosted(0x003C9420, "the action 0x43 to an object other than a remote human");
    }
    // The fields are copied out by value, so the record does not depend on the console message
    // staying alive after the post returns.
    CapturedActorMessage record;
    record.target_key = core_.object_manager().key_of_object(target);
    record.target_object = target;
    record.kind = m.read(message + 0x24, 4);
    record.subkind = static_cast<std::uint8_t>(m.read(message + 0x28, 1));
    record.post_flags = static_cast<std::uint8_t>(flags);
    record.word1 = m.read(message + 0x2C, 4);
    record.word2 = m.read(message + 0x30, 4);
    record.word3 = m.read(message + 0x34, 4);
    record.byte1 = static_cast<std::uint8_t>(m.read(message + 0x38, 1));
    // Subkind 4 keeps its vector at +0x30, the others at +0x40. For subkind 4 the vector therefore
    // overlaps the plain fields: vector[0] equals word2 and vector[1] equals word3.
    const std::uint32_t vector = message + (record.subkind == 4 ? 0x30 : 0x40);
    for (std::uint32_t i = 0; i < 4; ++i) record.vector[i] = m.read(vector + 4 * i, 4);
    record.word4 = m.read(message + 0x50, 4);
    // The lookup is made only for a target with a key. A zero here means no NPC is registered for
    // it, and the next line passes that on to the journal as a condition.
    record.npc_object = record.target_key != 0 ? core_.object_manager().registered_npc_object(record.target_key) : 0;
    journal_if_relayed(core_, record, record.npc_object != 0, 16, &RemoteHumanLifecycle::captured);
    core_.journal().captured_actor_messages.push_back(record);
    return 0;
}

// The console routines the native packers serve, one for each packer and
// each AI notice's send routine, from their rows: the part's row in the
// core's handler table.
std::span<const LanHandler> LanNativePacks::handlers() {
    // The row array is sized from both tables and filled at compile time, so a row added to either
    // table gets its handler without a change here. Every row leads to native_pack, which finds
    // the packer again by address.
    static constexpr auto kHandlers = [] {
        std::array<LanHandler, std::size(kPackers) + std::size(kAiNoticeClasses)> rows{};
        std::size_t n = 0;
        for (const Packer& p : kPackers)
            rows[n++] = {p.address, lan_serve<&LanNativePacks::native_pack>};
        for (const AiNoticeClass& c : kAiNoticeClasses)
            rows[n++] = {c.send_routine, lan_serve<&LanNativePacks::native_pack>};
        return rows;
    }();
    return kHandlers;
}

// Looks the address up first among the single-class packers and then among the AI notices, writes
// the shared header and then the body the row describes. Success returns the row's size, and a
// refusal returns 0xFFFFFFFF.
std::optional<std::uint32_t> LanNativePacks::native_pack(LevelLoadMemory& m, std::uint32_t address,
                                                     std::span<const std::uint32_t> args) {
    const std::uint32_t message = arg(args, 0);
    const std::uint32_t type_slot = arg(args, 2);
    const std::uint32_t size = arg(args, 5);
    const std::uint32_t buffer = arg(args, 6);
    const auto header = [&] {
        // The shared header: the network time and the priority bits, then
        // the target word as given.
        write_message_header(m, core_, message, arg(args, 1), 8, buffer);
    };
    // The type is read from its global at the time of packing, not from the table, so the current
    // value is reported. Without a slot to store it in, the result is a refusal even though the
    // buffer has been filled.
    const auto finish = [&](std::uint32_t type, std::uint32_t packed) {
        if (type_slot == 0) return 0xFFFFFFFFu;
        m.write(type_slot, 4, m.read(type, 4));
        return packed;
    };
    const auto word = [&](std::uint32_t offset) { return m.read(message + offset, 4); };
    const auto byte = [&](std::uint32_t offset) { return m.read(message + offset, 1); };
    for (const Packer& p : kPackers) {
        if (p.address != address) continue;
        // Checked before any write, so a refusal here leaves the buffer untouched. The row that
        // needs a type slot is also refused at this point instead of in finish.
        if (buffer == 0 || size < p.header_bound || (p.needs_type_slot && type_slot == 0))
            return 0xFFFFFFFFu;
        header();
        // This second bound comes after the header, so a refusal leaves the header in the buffer.
        // For 0x00428CD0 a size of 12 passes the first bound of 8, gets the header and is refused
        // here.
        if (p.body_bound != 0 && (p.body_bound_strict ? size <= p.body_bound : size < p.body_bound))
            return 0xFFFFFFFFu;
        switch (p.body) {
            case Body::byte24_word28:
                m.write(buffer + 8, 1, byte(0x24));
                m.write(buffer + 12, 4, word(0x28));
                break;
            case Body::text: {
                m.write(buffer + 8, 1, byte(0x2C));
                m.write(buffer + 12, 4, word(0x30));
                m.write(buffer + 16, 4, word(0x34));
                bool ended = false;
                // Always fills 16 bytes, ending at 20 + 16 = 36, the row's size. Once a zero byte
                // is met the rest are written as zero, so leftovers after the text are not sent:
                // 'A', 'B', 0, 'X' goes out as 'A', 'B', 0, 0. A text that uses all 16 bytes has
                // no terminator.
                for (std::uint32_t i = 0; i < 16; ++i) {
                    const std::uint32_t c = ended ? 0 : m.read(message + 0x38 + i, 1);
                    ended = ended || c == 0;
                    m.write(buffer + 20 + i, 1, c);
                }
                break;
            }
            case Body::word24_word28:
                m.write(buffer + 8, 4, word(0x24));
                m.write(buffer + 12, 4, word(0x28));
                break;
            case Body::four_fields:
                m.write(buffer + 8, 1, byte(0x2C));
                m.write(buffer + 12, 4, word(0x30));
                m.write(buffer + 16, 1, byte(0x34));
                m.write(buffer + 20, 4, word(0x38));
                break;
            case Body::word24_byte28:
                m.write(buffer + 8, 4, word(0x24));
                m.write(buffer + 12, 1, byte(0x28));
                break;
            case Body::none:
                break;
            case Body::half24_half28:
                m.write(buffer + 8, 2, word(0x24) & 0xFFFF);
                // Only the low half of the word is sent, so 0x00012345 goes out as 0x2345. The
                // next field is a single byte in the message, widened to two bytes on the wire.
                m.write(buffer + 10, 2, byte(0x28));
                break;
        }
        // The message's own flags word is changed only after both bounds have passed, so a refused
        // pack does not alter the message.
        if (p.sets_flags) m.write(message + 0x1C, 4, 0x40);
        return finish(p.type, p.size);
    }
    // The AI notice packers: one routine, nine rows.
    for (const AiNoticeClass& p : kAiNoticeClasses) {
        if (p.send_routine != address) continue;
        // One bound covers header and body here, so a notice that does not fit is refused before
        // anything is written.
        if (buffer == 0 || size < p.size) return 0xFFFFFFFFu;
        header();
        // The key of a referenced object, 0xffffffff for none (kind 3).
        const auto referenced = [&](std::uint32_t offset, std::uint32_t field) {
            const std::uint32_t object = word(offset);
            return object == 0 ? 0xFFFFFFFFu : m.read(object + field, 4);
        };
        // Layouts 0 and 1 send the word at +0x0C of the object that +0x24 points to, and layout 1
        // adds one byte. Layout 3 sends two references, either of which may be absent. These three
        // also set the message's flags word to 0x40.
        switch (p.layout) {
            case 0:
            case 1:
                m.write(message + 0x1C, 4, 0x40);
                m.write(buffer + 8, 4, m.read(word(0x24) + 0x0C, 4));
                if (p.layout == 1) m.write(buffer + 12, 1, byte(0x28));
                break;
            case 3:
                m.write(buffer + 8, 4, referenced(0x24, 0x78));
                m.write(buffer + 12, 4, referenced(0x28, 0x78));
                m.write(message + 0x1C, 4, 0x40);
                break;
            // Any other layout consists of the header alone, and the message's flags word is left
            // as it is.
            default:
                break;
        }
        return finish(p.registration, p.size);
    }
    // The address matched no row in either table, which is kept distinct from the 0xFFFFFFFF of a
    // packer that was found but refused.
    return std::nullopt;
}

}  // namespace tovik::lan
