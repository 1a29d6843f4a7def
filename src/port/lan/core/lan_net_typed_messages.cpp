// The receive services of the message classes the console game registers
// one by one: AI notices, the typed character actions, NPC messages,
// objective outcomes, player sounds, scores and glass shatters. Each reads
// its bytes from the message copy the engine delivered, refuses what a peer
// sent wrong with `PeerMessageRejected` and leaves its record in a queue,
// the journal or a bound receiver. Its length and numbers were checked at
// the door (kReceivedKinds); a longer message is consumed at the class's
// size.

#include "lan_net_core.h"
#include "lan_net_received.h"

#include "console_address.h"
#include "console_net.h"
#include "lan_net_ai_notices.h"
#include "lan_net_receive_support.h"
#include "lan_net_received_kinds.h"
#include "path_world.h"
#include "peer_message_rejected.h"
#include "lan_net_generic_messages.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_journal_event.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"
#include "lan_net_typed_receives.h"

#include <algorithm>
#include <array>
#include <bit>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>

namespace tovik::lan {
namespace {

// Each receive service below reads this byte before it touches the message. While it is zero the
// message is still consumed at its class size, but no record, log line or journal event comes of
// it.
constexpr std::uint32_t kTypedNetReady = 0x005721D0;
// Read only by receive_npc_message, which drops NPC messages while the byte holds 20.
constexpr std::uint32_t kGameStateByte = 0x004FFBA0;
constexpr std::uint32_t kNpcMessageReceive = 0x002D7190;
constexpr std::uint32_t kObjectiveReceive = 0x002D7620;
constexpr std::uint32_t kSoundWithByte = 0x0020E8B0;
constexpr std::uint32_t kSoundWithWord = 0x0020EDD0;
constexpr std::uint32_t kSoundWithWordToo = 0x0020F4A0;
constexpr std::uint32_t kScoreReceive = 0x00316480;
constexpr std::uint32_t kShatterReceive = 0x003167C0;
constexpr std::uint32_t kWeaponReceive = 0x00316D10;
constexpr std::uint32_t kCharActionReceive = 0x003FF140;
constexpr std::uint32_t kCharActionType = 0x0055D480;
constexpr std::uint32_t kCharActionClass = 0x004E0840;
constexpr std::uint32_t kTypedLocalPlayer = 0x01D40000;

// A typed cCharActionMsg class: its receive routine (whose row in
// kReceivedKinds gives its size), class word and how its payload fills the console message object
// (source bytes [from, to) of the message copied to the object's offset).
struct PayloadCopy {
    // `from` is inclusive and `to` exclusive, both counted from the start of the wire message;
    // `at` counts from the start of the object. {12, 20, 0x30} therefore moves 8 bytes to
    // 0x30..0x37.
    std::uint32_t from;
    std::uint32_t to;
    std::uint32_t at;
};
struct TypedActionClass {
    std::uint32_t routine;
    std::uint32_t class_word;
    // An entry of {0, 0, 0} copies nothing because its range is empty, so the copy loop needs no
    // count of used entries.
    std::array<PayloadCopy, 3> copies;  // unused entries are {0, 0, 0}
};
// The copies leave gaps in the object, which keep the zeros build_action_object wrote. The first
// row fills 0x30..0x37, 0x40..0x4F and 0x50..0x5B, so 0x38..0x3F stays zero. Words that a plain
// byte copy can't produce are added by the switch in receive_typed_char_action, so a new class may
// need a case there as well as a row here.
constexpr TypedActionClass kTypedActionClasses[] = {
    {0x003E4240, 0x004E00E0, {{{12, 20, 0x30}, {20, 36, 0x40}, {36, 48, 0x50}}}},
    {0x003E49B0, 0x004E0120, {{{12, 28, 0x30}, {28, 36, 0x40}, {0, 0, 0}}}},
    {0x003E4AF0, 0x004E0160, {{{12, 24, 0x2C}, {0, 0, 0}, {0, 0, 0}}}},
    {0x003E4BE0, 0x004E0180, {{{12, 20, 0x2C}, {0, 0, 0}, {0, 0, 0}}}},
    {0x003E4CC0, 0x004E01A0, {{{12, 16, 0x2C}, {0, 0, 0}, {0, 0, 0}}}},
    {0x003E4DA0, 0x004E0140, {{{12, 28, 0x30}, {0, 0, 0}, {0, 0, 0}}}},
    {0x003E4E90, 0x004E01C0, {{{12, 16, 0x2C}, {0, 0, 0}, {0, 0, 0}}}},
};
// Evaluated at compile time: received_kind_index answers kReceivedKindCount for a routine without
// a row. receive_typed_char_action relies on this when it dereferences find_received_kind(routine)
// without a check.
constexpr bool typed_actions_received() {
    for (const TypedActionClass& c : kTypedActionClasses)
        if (received_kind_index(c.routine) == kReceivedKindCount) return false;
    return true;
}
static_assert(typed_actions_received(),
              "every typed cCharActionMsg class has its row in kReceivedKinds");

// The typed actions that also go to the journal: class, kind and actions
// (an empty list: every action).
struct JournaledAction {
    // A message is journaled when one row matches its class word, kind and action together. A
    // class may have several rows, one for each kind.
    std::uint32_t class_word;
    std::uint8_t kind;
    std::initializer_list<std::uint8_t> actions;
};
// For class 0x004E01C0, action 57 is journaled with kind 1 but not with kind 3, whose row lists
// only 69 and 70. The arrays behind the initializer lists live as long as this namespace-scope
// table; a row built as a local and copied out would leave its list dangling.
const JournaledAction kJournaledActions[] = {
    {0x004E0120, 12, {0}},
    {0x004E00E0, 14, {20, 30, 31, 32, 33, 34, 35, 42}},
    {0x004E01C0, 3, {69, 70}},
    {0x004E01C0, 1, {3, 4, 57, 61, 67}},
    {0x004E0180, 6, {23, 68}},
    {0x004E0160, 7, {}},
    {0x004E0140, 4, {21, 22, 57, 61}},
    {0x004E01A0, 5, {43, 57, 61, 62}},
};

// The three tests must hold on the same row, so a kind listed for one class never lets through an
// action listed for another.
bool journals_action(std::uint32_t class_word, std::uint8_t kind, std::uint8_t action) {
    return std::any_of(
        std::begin(kJournaledActions), std::end(kJournaledActions), [&](const JournaledAction& j) {
            return j.class_word == class_word && j.kind == kind &&
                   (j.actions.size() == 0 ||
                    std::find(j.actions.begin(), j.actions.end(), action) != j.actions.end());
        });
}

// Throws, so a caller's half-filled record is dropped with its other locals and nothing after the
// call runs. Callers refuse before they push to a queue or append to the journal, which keeps a
// refused message from leaving a partial trace there.
[[noreturn]] void refuse_typed(std::uint32_t routine, std::string_view text) {
    throw PeerMessageRejected("unhosted(0x" + hex8(routine) + "): " + std::string(text));
}

// The console message object a received character action stands for, in
// the scratch 32 bytes above the stack pointer: built from the wire header
// (which keeps the receive latency statistics), its own words cleared when
// asked, the class word, the action at +0x24 and the kind byte at +0x28.
std::uint32_t build_action_object(LanNetCore& core, std::uint32_t message, std::uint32_t class_word,
                                  bool clear) {
    // The object lies relative to the current stack pointer, so a caller opens its StackFrame
    // first and keeps it until the object has been destroyed.
    LevelLoadMemory& m = core.memory;
    const std::uint32_t object = core.stack_pointer + 32;
    construct_received_message(m, core, object, kCharActionType, message);
    // Must come after the constructor and before the action is written. It zeroes the 15 words
    // from 0x24 to 0x5F and leaves the header below 0x24 alone, since the typed receive later
    // reads its stamp from +0x0C. Without it, stale scratch bytes would show up in the record's
    // words.
    if (clear)
        for (std::uint32_t at = 0x24; at < 0x60; at += 4) m.write(object + at, 4, 0);
    m.write(object, 4, class_word);
    // The action byte is widened to a whole word, while the kind below is stored as a single byte,
    // so +0x29..+0x2B keep whatever they held: zeros when the object was cleared.
    m.write(object + 0x24, 4, m.read(message + 8, 1));
    m.write(object + 0x28, 1, m.read(message + 9, 1));
    return object;
}

}  // namespace

// The console routines this part serves: the AI notices' and the typed
// actions' receive routines, from their class rows, then one line an address;
// its row in the core's handler table.
std::span<const LanHandler> LanTypedReceives::handlers() {
    // Two addresses share serve_sound_with_word because their messages are read with the same
    // layout.
    static constexpr LanHandler kOwn[] = {
        {kNpcMessageReceive, lan_serve<&LanTypedReceives::serve_receive_npc_message>},
        {kObjectiveReceive, lan_serve<&LanTypedReceives::serve_receive_objective_packet>},
        {kSoundWithByte, lan_serve<&LanTypedReceives::serve_sound_with_byte>},
        {kSoundWithWord, lan_serve<&LanTypedReceives::serve_sound_with_word>},
        {kSoundWithWordToo, lan_serve<&LanTypedReceives::serve_sound_with_word>},
        {kScoreReceive, lan_serve<&LanTypedReceives::serve_receive_score>},
        {kShatterReceive, lan_serve<&LanTypedReceives::serve_receive_shatter>},
        {kWeaponReceive, lan_serve<&LanTypedReceives::serve_receive_weapon_message>},
        {kCharActionReceive, lan_serve<&LanTypedReceives::serve_receive_char_action>},
        {0x002C6370, lan_serve<&LanTypedReceives::serve_receive_blast>},
        {0x002C50E0, lan_serve<&LanTypedReceives::serve_receive_callout>},
        {0x0020E350, lan_serve<&LanTypedReceives::serve_receive_end_level>},
        {0x002D2650, lan_serve<&LanTypedReceives::serve_receive_label>},
    };
    // Built at compile time and sized from the three source tables, so a class row added to
    // kAiNoticeClasses or kTypedActionClasses gets its handler without an edit here. The array has
    // static storage, which is what allows the function to return a span over it.
    static constexpr auto kHandlers = [] {
        std::array<LanHandler,
                   std::size(kAiNoticeClasses) + std::size(kTypedActionClasses) + std::size(kOwn)>
            rows{};
        std::size_t n = 0;
        // Rows of one family share a single service; the service gets the called address and finds
        // its class row by it again.
        for (const AiNoticeClass& c : kAiNoticeClasses)
            rows[n++] = {c.receive_routine, lan_serve<&LanTypedReceives::serve_ai_notice>};
        for (const TypedActionClass& c : kTypedActionClasses)
            rows[n++] = {c.routine, lan_serve<&LanTypedReceives::serve_typed_char_action>};
        for (const LanHandler& own : kOwn) rows[n++] = own;
        return rows;
    }();
    return kHandlers;
}

// As in the other services here, argument 2 is the sending client, cut to 16 bits, and argument 3
// the address of the message copy. The address is passed on because it alone tells which AI notice
// class arrived.
std::optional<std::uint32_t> LanTypedReceives::serve_ai_notice(
    LevelLoadMemory&, std::uint32_t address, std::span<const std::uint32_t> args) {
    return receive_ai_notice(address, static_cast<std::uint16_t>(arg(args, 2)), arg(args, 3));
}

// The routine address selects the row of kTypedActionClasses, and with it the class word and
// payload layout.
std::optional<std::uint32_t> LanTypedReceives::serve_typed_char_action(
    LevelLoadMemory&, std::uint32_t address, std::span<const std::uint32_t> args) {
    return receive_typed_char_action(address, static_cast<std::uint16_t>(arg(args, 2)),
                                     arg(args, 3));
}

// The client isn't passed on: the NPC record is identified by the NPC's key and has no field for
// the sender.
std::optional<std::uint32_t> LanTypedReceives::serve_receive_npc_message(
    LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t message = arg(args, 3);
    return receive_npc_message(message);
}

std::optional<std::uint32_t> LanTypedReceives::serve_receive_objective_packet(
    LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t message = arg(args, 3);
    return receive_objective_packet(message);
}

// `true` selects the layout with a byte at +36; the word variant below has a word there and its
// byte at +40.
std::optional<std::uint32_t> LanTypedReceives::serve_sound_with_byte(
    LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t> args) {
    const auto client = static_cast<std::uint16_t>(arg(args, 2));
    const std::uint32_t message = arg(args, 3);
    return receive_player_sound(client, message, true);
}

std::optional<std::uint32_t> LanTypedReceives::serve_sound_with_word(
    LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t> args) {
    const auto client = static_cast<std::uint16_t>(arg(args, 2));
    const std::uint32_t message = arg(args, 3);
    return receive_player_sound(client, message, false);
}

std::optional<std::uint32_t> LanTypedReceives::serve_receive_score(
    LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t> args) {
    const auto client = static_cast<std::uint16_t>(arg(args, 2));
    const std::uint32_t message = arg(args, 3);
    return receive_score(client, message);
}

std::optional<std::uint32_t> LanTypedReceives::serve_receive_shatter(
    LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t message = arg(args, 3);
    return receive_shatter(message);
}

std::optional<std::uint32_t> LanTypedReceives::serve_receive_weapon_message(
    LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t> args) {
    const auto client = static_cast<std::uint16_t>(arg(args, 2));
    const std::uint32_t message = arg(args, 3);
    return receive_weapon_message(client, message);
}

std::optional<std::uint32_t> LanTypedReceives::serve_receive_char_action(
    LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t> args) {
    const auto client = static_cast<std::uint16_t>(arg(args, 2));
    const std::uint32_t message = arg(args, 3);
    return receive_char_action(client, message);
}

std::optional<std::uint32_t> LanTypedReceives::serve_receive_blast(
    LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t message = arg(args, 3);
    return receive_blast(message);
}

std::optional<std::uint32_t> LanTypedReceives::serve_receive_callout(
    LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t> args) {
    const auto client = static_cast<std::uint16_t>(arg(args, 2));
    const std::uint32_t message = arg(args, 3);
    return receive_callout(client, message);
}

std::optional<std::uint32_t> LanTypedReceives::serve_receive_end_level(
    LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t> args) {
    const auto client = static_cast<std::uint16_t>(arg(args, 2));
    const std::uint32_t message = arg(args, 3);
    return receive_end_level(client, message);
}

std::optional<std::uint32_t> LanTypedReceives::serve_receive_label(
    LevelLoadMemory&, std::uint32_t, std::span<const std::uint32_t> args) {
    const auto client = static_cast<std::uint16_t>(arg(args, 2));
    const std::uint32_t message = arg(args, 3);
    return receive_label(client, message);
}

// Returns the class's size, the number of bytes consumed, on each path that doesn't throw. A
// notice is queued only when its target has a block on this console.
std::uint32_t LanTypedReceives::receive_ai_notice(std::uint32_t routine, std::uint16_t client,
                                            std::uint32_t message) {
    const auto row =
        std::find_if(std::begin(kAiNoticeClasses), std::end(kAiNoticeClasses),
                     [&](const AiNoticeClass& c) { return c.receive_routine == routine; });
    // The handler rows are generated from the same table, so a call through them finds its row;
    // this catches a direct call with some other address.
    if (row == std::end(kAiNoticeClasses)) LanNetCore::throw_unhosted(routine, "not an AI notice receive");
    // Held from here to the end of the function, so the lookups and the queue push run under it
    // and a refusal's throw also ends it.
    const ReceiveBusy busy(core_.memory);
    if (core_.memory.read(kTypedNetReady, 1) == 0) return row->size;
    const std::uint32_t target_key = core_.memory.read(message + 4, 4);
    const std::uint32_t target_block = core_.object_manager().block_of_key(target_key, false);
    // A target without a block here isn't an error: the notice is skipped, though still logged
    // below.
    if (target_block != 0) {
        RemoteAiNotice r;
        r.client = client;
        r.descriptor = row->klass;
        r.target_key = target_key;
        // The layout says what follows the target key: 0 is one argument key at +8, 1 is the same
        // key plus a byte at +12, and 3 is two signed words at +8 and +12. With another value the
        // record carries the target alone.
        if (row->layout == 0 || row->layout == 1) {
            r.argument_key = core_.memory.read(message + 8, 4);
            r.argument_block = core_.object_manager().block_of_key(r.argument_key, false);
            // Awareness, a moved body and a taken disguise name who caused
            // them; the scripts' handlers are given that object, so one
            // this console has no object for is refused here.
            const bool named = row->klass == 0x004FF298 || row->klass == 0x004FF2B0 || row->klass == 0x004FF2B8;
            // Refused before a sequence number is taken, so a rejected notice uses up no number
            // and leaves the journal's mark where it was. For the other classes a missing argument
            // object is accepted and argument_block stays 0.
            if (named && r.argument_block == 0)
                refuse_typed(routine, "an AI notice 0x" + hex8(row->klass) + " whose sender 0x" +
                                          hex8(r.argument_key) + " has no object here");
        }
        if (row->layout == 1) r.value = static_cast<std::uint8_t>(core_.memory.read(message + 12, 1));
        if (row->layout == 3) {
            // Negative values collapse to -1, so a reader has just one negative value to handle: a
            // word of 0xFFFFFFF0 (-16) becomes -1, while 5 stays 5.
            r.first = std::max(static_cast<std::int32_t>(core_.memory.read(message + 8, 4)), -1);
            r.second = std::max(static_cast<std::int32_t>(core_.memory.read(message + 12, 4)), -1);
        }
        // Block and token are both recorded, as the record is handled later than it is received.
        r.target_block = target_block;
        r.target_token = core_.object_manager().object_for_key(target_key);
        // The token is looked up only for an argument that has a block; otherwise the field keeps
        // its default.
        if (r.argument_block != 0) r.argument_token = core_.object_manager().object_for_key(r.argument_key);
        r.order = next_message_sequence();
        // Moves the journal's mark one past this notice: with order 41 the mark becomes 42. The
        // number must be taken first, since the mark is derived from it. receive_player_sound
        // draws from the same sequence but leaves this mark alone.
        core_.journal().next_world_message_order = r.order + 1;
        received_ai_notices.push_back(r);
    }
    core_.log_lines.push_back("0x" + hex8(routine) + ": AI notice 0x" + hex8(row->klass) + " for 0x" +
                        hex8(target_key) + " from client " + std::to_string(client));
    return row->size;
}

// Rebuilds the console's message object in scratch stack memory, reads the record back from it and
// destroys it again. Going through the object gives the classes one common word layout although
// their wire payloads differ.
std::uint32_t LanTypedReceives::receive_typed_char_action(std::uint32_t routine, std::uint16_t client,
                                                    std::uint32_t message) {
    const auto row = std::find_if(std::begin(kTypedActionClasses), std::end(kTypedActionClasses),
                                  [&](const TypedActionClass& c) { return c.routine == routine; });
    if (row == std::end(kTypedActionClasses))
        LanNetCore::throw_unhosted(routine, "unknown typed cCharActionMsg callback");
    const ReceiveBusy busy(core_.memory);
    if (core_.memory.read(kTypedNetReady, 1) == 0) return find_received_kind(routine)->size;
    // The console message object, built as the plain action's is, its own
    // words filled from the payload.
    const LanNetCore::StackFrame frame(core_, 0x60);
    const std::uint32_t object = build_action_object(core_, message, row->class_word, true);
    const auto action = static_cast<std::uint8_t>(core_.memory.read(message + 8, 1));
    const auto kind = static_cast<std::uint8_t>(core_.memory.read(message + 9, 1));
    // Copies byte by byte after the object was cleared, so source and destination offsets need no
    // common alignment. For class 0x004E0160, message bytes 12..23 land at 0x2C..0x37.
    for (const PayloadCopy& copy : row->copies)
        for (std::uint32_t i = copy.from; i < copy.to; ++i)
            core_.memory.write(object + copy.at + i - copy.from, 1, core_.memory.read(message + i, 1));
    // Adds the one word that follows the copied bytes in three of the classes; the other four are
    // complete after the copies.
    switch (row->class_word) {
        case 0x004E00E0:
            // The copies end at 0x5B, so this constant fills the object's last word. It reaches
            // the record as words[12].
            core_.memory.write(object + 0x5C, 4, std::bit_cast<std::uint32_t>(1.0f));
            break;
        case 0x004E0120:
            // Any nonzero byte becomes 1. The word ends up in the record as words[7].
            core_.memory.write(object + 0x48, 4, core_.memory.read(message + 36, 1) != 0 ? 1u : 0u);
            break;
        case 0x004E0160:
            // Unlike the case above, the byte's value is kept, widened to a word; it becomes
            // words[3] of the record.
            core_.memory.write(object + 0x38, 4, core_.memory.read(message + 24, 1));
            break;
        default:
            break;
    }
    const std::uint32_t target_key = core_.memory.read(message + 4, 4);
    const std::uint32_t target_object = core_.generic_messages().key_map_object(target_key);
    // An unknown key yields no record, but control still falls through to the destruction of the
    // scratch object.
    if (target_object != 0) {
        RemoteTypedCharAction r;
        r.target_key = target_key;
        // Taken from the constructed header, not from the wire message, so the object must already
        // be built.
        r.stamp = core_.memory.read(object + 0x0C, 4);
        r.client = client;
        r.class_word = row->class_word;
        r.action = action;
        r.kind = kind;
        // Thirteen words cover 0x2C to 0x5F. In classes whose first copy starts at 0x30, words[0]
        // is always zero.
        for (std::uint32_t w = 0; w < 13; ++w) r.words[w] = core_.memory.read(object + 0x2C + 4 * w, 4);
        // A journaled action goes to both the journal and the queue. The target and the
        // `journaled` mark are set before the event takes its copy, so both copies agree and a
        // reader of the queue can tell that the journal holds the action too. Only journaled
        // actions have their target resolved.
        if (journals_action(r.class_word, r.kind, r.action)) {
            r.target = core_.object_manager().resolve_target(target_key, target_object);
            r.journaled = true;
            RemoteHumanLifecycle event;
            event.kind = 13;
            event.typed_action = r;
            core_.journal().append_journal_event(std::move(event));
        }
        received_typed_actions.push_back(r);
    }
    // The object is handed to destroy_message under the plain action's class word, the same word
    // receive_char_action gives its object from the start.
    core_.memory.write(object, 4, kCharActionClass);
    destroy_message(core_.memory, core_, object, 0);
    return find_received_kind(routine)->size;
}

// Offers the message to the bound receiver at once and queues it when it can't be handed over.
// Messages for a key without an object here are logged and dropped.
std::uint32_t LanTypedReceives::receive_npc_message(std::uint32_t message) {
    constexpr std::uint32_t kSize = received_size(kNpcMessageReceive);
    const ReceiveBusy busy(core_.memory);
    // Two separate reasons to drop: networking isn't ready, or the game state byte holds 20.
    if (core_.memory.read(kTypedNetReady, 1) == 0 || core_.memory.read(kGameStateByte, 1) == 20) return kSize;
    const std::uint32_t key = core_.memory.read(message + 4, 4);
    const std::uint32_t object = core_.generic_messages().key_map_object(key);
    const std::uint32_t type = core_.memory.read(message + 8, 1);
    core_.log_lines.push_back("002d7190: cNetNPCMsgs type 0x" + hex8(type) + " for +c 0x" + hex8(key) +
                        (object == 0 ? " (no object here)" : ""));
    if (object == 0) return kSize;
    const RemoteNpcMessage r{key,
                             static_cast<std::uint8_t>(type),
                             core_.memory.read(message + 12, 4),
                             core_.memory.read(message + 16, 4),
                             core_.memory.read(message + 20, 4),
                             object};
    // The records of one NPC keep their order: while one waits, the next
    // waits behind it.
    const bool waiting = std::any_of(received_npc_messages.begin(), received_npc_messages.end(),
                                     [&](const RemoteNpcMessage& q) { return q.npc_key == key; });
    // A copy, so the callable stays alive for the whole call even if the receiver rebinds or
    // clears its own slot.
    const LanNetSession::NpcReceiver receiver = core_.session().npc_receiver;
    // The order of the tests matters: the receiver isn't called at all while an older message for
    // the same key waits. If message A for a key was turned down, message B for that key is queued
    // behind it even when the receiver would now accept it. A receiver that returns false leaves
    // the message queued.
    if (waiting || !receiver || !receiver(r)) received_npc_messages.push_back(r);
    return kSize;
}

// Distinguishes a key with no object here, which is dropped quietly, from an object that isn't a
// registered objective, which is refused.
std::uint32_t LanTypedReceives::receive_objective_packet(std::uint32_t message) {
    constexpr std::uint32_t kSize = received_size(kObjectiveReceive);
    const ReceiveBusy busy(core_.memory);
    if (core_.memory.read(kTypedNetReady, 1) == 0) return kSize;
    const std::uint32_t key = core_.memory.read(message + 4, 4);
    if (core_.generic_messages().key_map_object(key) == 0) return kSize;
    // Searches by value, since the container is keyed by registration while the message carries
    // the objective's key. The registration found goes into the record.
    const auto entry = std::find_if(core_.object_manager().objective_blocks.begin(), core_.object_manager().objective_blocks.end(),
                                    [&](const auto& o) { return o.second.key == key; });
    if (entry == core_.object_manager().objective_blocks.end())
        refuse_typed(0x00225CF0,
                     "a known objective-manager packet action outside the implemented outcome "
                     "bridge");
    const std::uint32_t action = core_.memory.read(message + 8, 1);
    // Only 0 (fail) and 1 (succeed) pass, which lets `succeeded` below be a plain comparison with
    // 1.
    if (action > 1) refuse_typed(0x00228E10, "an objective message action outside Fail / Succeed");
    RemoteObjectiveOutcome r;
    r.registration = entry->first;
    r.succeeded = action == 1;
    r.objective_key = key;
    r.stamp_word = core_.memory.read(message, 4);
    r.first = core_.memory.read(message + 12, 4);
    r.second = core_.memory.read(message + 16, 4);
    // Takes message bytes 20 to 35 as they are, without interpreting them.
    for (std::uint32_t i = 0; i < 16; ++i)
        r.bytes[i] = static_cast<std::uint8_t>(core_.memory.read(message + 20 + i, 1));
    received_objective_outcomes.push_back(r);
    return kSize;
}

// Serves three routines with two layouts. Both have the kind at +8, the name at +16 and the first
// value at +32; they differ from +36 on.
std::uint32_t LanTypedReceives::receive_player_sound(std::uint16_t client, std::uint32_t message,
                                               bool with_byte) {
    constexpr std::uint32_t kSize = received_size(kSoundWithByte);
    // One kSize is returned for all three routines, so the build fails if their rows ever disagree
    // on the size.
    static_assert(received_size(kSoundWithWord) == kSize &&
                  received_size(kSoundWithWordToo) == kSize);
    const std::uint32_t routine = with_byte ? kSoundWithByte : kSoundWithWord;
    const ReceiveBusy busy(core_.memory);
    if (core_.memory.read(kTypedNetReady, 1) == 0) return kSize;
    RemotePlayerSound r;
    // Declared outside the loop because its final value is the test for a missing terminator.
    std::uint32_t i = 0;
    for (; i < 16; ++i) {
        const auto c = static_cast<char>(core_.memory.read(message + 16 + i, 1));
        if (c == '\0') break;
        r.name.push_back(c);
    }
    // Reached with 16 only if no zero byte ended the loop, so a name has at most 15 characters.
    // "door" stops at 4; sixteen nonzero bytes are refused rather than cut, and the read never
    // runs into the fields at +32.
    if (i == 16) refuse_typed(routine, "a player sound name without a terminator");
    r.client = client;
    r.with_byte = with_byte;
    r.kind = core_.memory.read(message + 8, 4);
    r.a = core_.memory.read(message + 32, 4);
    // The byte layout has no second word, so `b` is set to 0 there; its +36 holds the byte read
    // into `c` on the next line.
    r.b = with_byte ? 0 : core_.memory.read(message + 36, 4);
    r.c = static_cast<std::uint8_t>(core_.memory.read(message + (with_byte ? 36 : 40), 1));
    // Ordered with the world's messages, but never one the core reserves.
    r.order = next_message_sequence();
    received_player_sounds.push_back(std::move(r));
    return kSize;
}

// Leaves no record in a queue: the message is checked, logged and consumed. Its key is read from
// +8, not from +4 as in the messages that address a target.
std::uint32_t LanTypedReceives::receive_score(std::uint16_t client, std::uint32_t message) {
    constexpr std::uint32_t kSize = received_size(kScoreReceive);
    const ReceiveBusy busy(core_.memory);
    if (core_.memory.read(kTypedNetReady, 1) == 0) return kSize;
    const std::uint32_t key = core_.memory.read(message + 8, 4);
    if (const std::uint32_t object = core_.generic_messages().key_map_object(key); object != 0) {
        // An accepted target is the local player, a remote human's block or an NPC's block. A key
        // that maps to nothing skips this check and is only logged.
        const bool hosted = object == kTypedLocalPlayer ||
                            std::any_of(core_.humans().remote_humans.begin(), core_.humans().remote_humans.end(),
                                        [&](const RemoteHuman& h) { return h.block == object; }) ||
                            std::any_of(core_.object_manager().npc_blocks.begin(), core_.object_manager().npc_blocks.end(),
                                        [&](const auto& npc) { return npc.second == object; });
        if (!hosted) refuse_typed(kScoreReceive, "a cNetScoreMsg to an unhosted target type");
    }
    core_.log_lines.push_back("00316480: cNetScoreMsg for 0x" + hex8(key) + " from client " +
                        std::to_string(client) +
                        ": State 4 forwards to the empty remote-player handler; other human "
                        "states ignore it");
    return kSize;
}

// Neither the glass number nor the destroyer's key is looked up here; whoever reads the queue has
// to cope with values that name nothing on this console.
std::uint32_t LanTypedReceives::receive_shatter(std::uint32_t message) {
    constexpr std::uint32_t kSize = received_size(kShatterReceive);
    const ReceiveBusy busy(core_.memory);
    if (core_.memory.read(kTypedNetReady, 1) == 0) return kSize;
    const RemoteShatter r{core_.memory.read(message + 8, 4), core_.memory.read(message + 12, 4)};
    received_shatters.push_back(r);
    core_.log_lines.push_back("003167c0: cNetShatterMsg glass " + std::to_string(r.glass) +
                        " destroyer 0x" + hex8(r.destroyer));
    return kSize;
}

// Once the target is known and the slot has passed its check, the message goes to both the journal
// and the humans' queue, whatever its operation.
std::uint32_t LanTypedReceives::receive_weapon_message(std::uint16_t client, std::uint32_t message) {
    constexpr std::uint32_t kSize = received_size(kWeaponReceive);
    const ReceiveBusy busy(core_.memory);
    if (core_.memory.read(kTypedNetReady, 1) == 0) return kSize;
    const std::uint32_t target_key = core_.memory.read(message + 4, 4);
    const std::uint32_t target_object = core_.generic_messages().key_map_object(target_key);
    if (target_object == 0) return kSize;
    RemoteWeaponMessage r;
    r.target = core_.object_manager().resolve_target(target_key, target_object);
    r.client = client;
    r.operation = static_cast<std::uint8_t>(core_.memory.read(message + 8, 1));
    r.target_key = target_key;
    r.word12 = core_.memory.read(message + 12, 4);
    r.argument = static_cast<std::uint8_t>(core_.memory.read(message + 16, 1));
    r.value = static_cast<std::int32_t>(core_.memory.read(message + 20, 4));
    // Removing, picking up, dropping and refilling name one of the eight
    // weapon slots.
    if (r.operation <= 4 && r.operation != 2 && r.argument >= 8)
        refuse_typed(kWeaponReceive, "a cNetWeaponMsg slot " + std::to_string(r.argument) + " past the slot array");
    // Set before the event copies the record, so the journal's copy and the queued one both carry
    // it.
    r.journaled = true;
    RemoteHumanLifecycle event;
    event.kind = 20;
    event.weapon = r;
    core_.journal().append_journal_event(std::move(event));
    core_.humans().received_weapon_messages.push_back(r);
    return kSize;
}

// The plain counterpart of receive_typed_char_action: the record holds only the action, kind, key
// and client, and kind 0 decides alone whether it is journaled.
std::uint32_t LanTypedReceives::receive_char_action(std::uint16_t client, std::uint32_t message) {
    constexpr std::uint32_t kSize = received_size(kCharActionReceive);
    const ReceiveBusy busy(core_.memory);
    if (core_.memory.read(kTypedNetReady, 1) == 0) return kSize;
    const LanNetCore::StackFrame frame(core_, 0x60);
    // Nothing is read back from this object, as action and kind come from the message itself. It
    // is built for the header work its construction does, so its own words needn't be cleared.
    const std::uint32_t object = build_action_object(core_, message, kCharActionClass, false);
    const auto action = static_cast<std::uint8_t>(core_.memory.read(message + 8, 1));
    const auto kind = static_cast<std::uint8_t>(core_.memory.read(message + 9, 1));
    const std::uint32_t target_key = core_.memory.read(message + 4, 4);
    if (const std::uint32_t target_object = core_.generic_messages().key_map_object(target_key); target_object != 0) {
        RemoteCharAction r;
        r.target_key = target_key;
        r.client = client;
        r.action = action;
        r.kind = kind;
        // Other kinds are queued without a resolved target and without the `journaled` mark.
        if (kind == 0) {
            r.target = core_.object_manager().resolve_target(target_key, target_object);
            r.journaled = true;
            RemoteHumanLifecycle event;
            event.kind = 14;
            event.char_action = r;
            core_.journal().append_journal_event(std::move(event));
        }
        received_char_actions.push_back(r);
    }
    // Runs for an unknown target too, pairing the construction above on each normal way out.
    destroy_message(core_.memory, core_, object, 0);
    return kSize;
}

// Hands the blast to the bound receiver or, with none bound, queues it; never both. The receiver
// returns nothing, so unlike an NPC message a blast can't be turned down and kept.
std::uint32_t LanTypedReceives::receive_blast(std::uint32_t message) {
    constexpr std::uint32_t kSize = received_size(0x002C6370);
    const ReceiveBusy busy(core_.memory);
    if (core_.memory.read(kTypedNetReady, 1) == 0) return kSize;
    RemoteBlast r;
    for (std::uint32_t i = 0; i < 5; ++i) r.words[i] = core_.memory.read(message + 8 + 4 * i, 4);
    // The flags arrive as whole words, and any nonzero value counts as set.
    r.flag_a = core_.memory.read(message + 28, 4) != 0;
    r.flag_b = core_.memory.read(message + 32, 4) != 0;
    // Calls a copy, so the receiver may replace its own binding while it runs.
    if (const auto receiver = blast_receiver)
        receiver(r);
    else
        received_blasts.push_back(r);
    return kSize;
}

std::uint32_t LanTypedReceives::receive_callout(std::uint16_t client, std::uint32_t message) {
    constexpr std::uint32_t kSize = received_size(0x002C50E0);
    // The callout leaves the library's busy byte alone.
    if (core_.memory.read(kTypedNetReady, 1) == 0) return kSize;
    RemoteCallout r;
    r.client = client;
    r.clear = core_.memory.read(message + 8, 1) != 0;
    r.style_a = static_cast<std::uint8_t>(core_.memory.read(message + 9, 1));
    r.style_b = static_cast<std::uint8_t>(core_.memory.read(message + 10, 1));
    // The record's word order isn't the wire order: words[2] comes from +28, words[3] from +20 and
    // words[4] from +24. Reading the five words in sequence would swap these meanings for the
    // queue's readers.
    constexpr std::uint32_t kOrder[] = {12, 16, 28, 20, 24};
    for (std::size_t i = 0; i < 5; ++i) r.words[i] = core_.memory.read(message + kOrder[i], 4);
    received_callouts.push_back(r);
    return kSize;
}

std::uint32_t LanTypedReceives::receive_end_level(std::uint16_t client, std::uint32_t message) {
    constexpr std::uint32_t kSize = received_size(0x0020E350);
    const ReceiveBusy busy(core_.memory);
    if (core_.memory.read(kTypedNetReady, 1) == 0) return kSize;
    // The initialisers follow the record's field order. The first word is shifted right by two,
    // which drops its low two bits: 0x2B becomes 0x0A. The objective receive, by contrast, stores
    // that word whole.
    const RemoteEndLevel r{client, static_cast<std::uint8_t>(core_.memory.read(message + 8, 1)),
                           core_.memory.read(message + 12, 4), core_.memory.read(message, 4) >> 2,
                           core_.memory.read(message + 4, 4)};
    // With no receiver bound the record waits in received_end_levels, so an end-level message that
    // comes early isn't lost.
    if (const LanNetSession::EndLevelReceiver receiver = core_.session().end_level_receiver)
        receiver(r);
    else
        received_end_levels.push_back(r);
    return kSize;
}

// Like the callout, this takes no ReceiveBusy. The label is recorded without a lookup of the
// values it carries.
std::uint32_t LanTypedReceives::receive_label(std::uint16_t client, std::uint32_t message) {
    constexpr std::uint32_t kSize = received_size(0x002D2650);
    if (core_.memory.read(kTypedNetReady, 1) == 0) return kSize;
    received_labels.push_back(RemoteLabel{
        client, static_cast<std::uint8_t>(core_.memory.read(message + 8, 1)),
        core_.memory.read(message + 12, 4), core_.memory.read(message + 16, 4), core_.memory.read(message + 20, 4)});
    return kSize;
}

// Hands out the queued plain actions and drops their journal events, so an action taken here isn't
// met again in the journal.
std::vector<RemoteCharAction> LanTypedReceives::take_received_character_actions() {
    std::vector<RemoteCharAction> actions = take_received_queue(
        core_, received_char_actions,
        "LAN character-action access during background load pump; defer until stop_load_pump");
    // Kind 14 is what receive_char_action gives its events; the two numbers must change together.
    // The erase comes after the take, so an access refused during the load pump leaves the journal
    // as it was.
    core_.journal().erase_journal_kind(14);
    return actions;
}

std::vector<RemoteTypedCharAction> LanTypedReceives::take_received_typed_character_actions() {
    std::vector<RemoteTypedCharAction> actions = take_received_queue(
        core_, received_typed_actions,
        "LAN typed character-action access during background load pump; defer until "
        "stop_load_pump");
    // Kind 13 marks the typed actions' events. Only some of the taken actions have one, since
    // journals_action selects them, but the erase removes the whole kind.
    core_.journal().erase_journal_kind(13);
    return actions;
}

}  // namespace tovik::lan
