// The core's step of every level frame, the quit notices the console code
// shows at a level's end, and the entries of a core the front end keeps
// between the levels of one LAN room.

#include "lan_net_core.h"
#include "lan_net_received.h"

#include "lan_game_transport.h"
#include "lan_hne.h"
#include "lan_net_engine_objects.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"
#include "lan_net_system_messages.h"
#include "lan_net_typed_receives.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovik::lan {
namespace {

// Drives the network core through console memory flags and native calls, in a level, in the kept
// front end and during the summary. kFrameNetworkGame decides which step is allowed: the front end
// tick needs it clear, the summary update needs it set, and resume_retained_level takes the core
// from the first state to the second. The notice methods share one set of console fields and, like
// the retained and summary steps, throw while the load pump runs. The remaining methods look up a
// character's record, hand an NPC to a remote controller, and queue or check actions aimed at an
// actor.
constexpr std::uint32_t kNetworkFrame = 0x00169390;
constexpr std::uint32_t kNetManagerStart = 0x003FBEC0;
constexpr std::uint32_t kStartUpdateThread = 0x0042A770;
constexpr std::uint32_t kFrameSessionHost = 0x005721C0;
constexpr std::uint32_t kFrameNetworkGame = 0x005721C8;
constexpr std::uint32_t kGameStarted = 0x005721D0;
constexpr std::uint32_t kNoticePending = 0x005721D8;
constexpr std::uint32_t kNoticeTitle = 0x005721E0;
constexpr std::uint32_t kNoticeText = 0x005721F0;
constexpr std::uint32_t kNoticeKind = 0x005723B0;
constexpr std::uint32_t kClientBytes = 0x00493A10;
// The title field ends exactly where the text field starts (0x005721E0 + 16 = 0x005721F0), so a
// longer title write would run into the text.
constexpr std::uint32_t kTitleSize = 16;
constexpr std::uint32_t kTextSize = 128;
// What a joiner whose link to the host went silent reads.
constexpr std::string_view kHostLostText = "THE CONNECTION TO THE HOST WAS LOST";
constexpr std::uint32_t kLocalRecord = 0x01D43B40;
constexpr std::uint32_t kLocalRecordFallback = 0x01D43584;
constexpr std::uint32_t kHneThreadExited = 2;

// `text`'s bytes into the field of `size` bytes, zero after its end or its
// first zero byte; a text as long as the field has no terminator.
void write_field(LevelLoadMemory& m, std::uint32_t address, std::uint32_t size, std::string_view text) {
    // Once set, the rest of the field is zeroed, which also removes what a longer earlier text
    // left there. "HOST_LEFTGAME" has 13 characters, so three zero bytes follow it in the 16-byte
    // title.
    bool ended = false;
    for (std::uint32_t i = 0; i < size; ++i) {
        std::uint8_t c = 0;
        if (!ended && i < text.size()) c = static_cast<std::uint8_t>(text[i]);
        if (c == 0) ended = true;
        m.write(address + i, 1, c);
    }
}

// The comparison alone would let positive infinity through.
bool finite_nonnegative(double ms) { return std::isfinite(ms) && ms >= 0.0; }

}  // namespace

// Refusals are logged before the native frame runs, so those counted during that call appear in
// the next frame's line. One line covers all refusals since the last report: with 7 counted and 4
// reported it says 3, and only the last one is described.
void LanNetSession::run_frame_network() {
    if (core_.hne_ && core_.hne_->game_messages_refused != refusals_reported) {
        const std::uint32_t fresh = core_.hne_->game_messages_refused - refusals_reported;
        const std::uint32_t last = core_.hne_->last_refused;
        // The last refused word is split into its low 24 bits, printed in hex, and its top byte,
        // printed as the category: 0x0A000123 gives category 10.
        core_.log_lines.push_back("00305a48: " + std::to_string(fresh) +
                            " game message(s) refused and dropped (error 7), the last by " +
                            hex8_text(last & 0x00FFFFFFu) + " (category " + std::to_string(last >> 24) +
                            ") from client " + std::to_string(core_.hne_->last_refused_client));
        refusals_reported = core_.hne_->game_messages_refused;
    }
    core_.call(core_.memory, kNetworkFrame, {});
    // The flag is read after the network frame, so a game which that call ended gets no second
    // call.
    if (core_.memory.read(kFrameNetworkGame, 1) != 0) core_.call(core_.memory, kNetManagerStart, {});
}

// Copies the notice out and writes nothing to its fields itself, the pending byte included. An
// empty text leaves message as QuitNotice initialises it, so the caller can tell a notice without
// text from one with text.
QuitNotice LanNetSession::take_quit_notice() {
    if (core_.load_pump_running()) throw std::runtime_error("LAN quit notice access during background load pump");
    QuitNotice notice;
    notice.kind = static_cast<std::uint8_t>(core_.memory.read(kNoticeKind, 1));
    notice.title_key = core_.engine_objects().read_console_string(kNoticeTitle, kTitleSize);
    std::string text = core_.engine_objects().read_console_string(kNoticeText, kTextSize);
    if (!text.empty()) notice.message = std::move(text);
    return notice;
}

void LanNetSession::post_host_left_notice() {
    if (core_.load_pump_running()) throw std::runtime_error("LAN host-left notice during background load pump");
    core_.memory.write(kNoticePending, 1, 1);
    core_.memory.write(kNoticeKind, 1, 2);
    write_field(core_.memory, kNoticeTitle, kTitleSize, "HOST_LEFTGAME");
    // Zeroing the first byte is enough to make the text empty; the older bytes after it stay in
    // the field.
    core_.memory.write(kNoticeText, 1, 0);
}

void LanNetSession::post_host_lost_notice() {
    if (core_.load_pump_running()) throw std::runtime_error("LAN host-lost notice during background load pump");
    core_.memory.write(kNoticePending, 1, 1);
    core_.memory.write(kNoticeKind, 1, 2);
    write_field(core_.memory, kNoticeTitle, kTitleSize, "QuitTitle");
    write_field(core_.memory, kNoticeText, kTextSize, kHostLostText);
}

// Kind 1 marks a kick, where the two host notices use 2. A text over 128 bytes is cut to the field
// and then has no terminator, so a reader must bound its length as take_quit_notice does.
void LanNetSession::post_kick_notice(std::optional<std::string_view> text) {
    if (core_.load_pump_running()) throw std::runtime_error("LAN kick notice during background load pump");
    core_.memory.write(kNoticeKind, 1, 1);
    core_.memory.write(kNoticePending, 1, 1);
    write_field(core_.memory, kNoticeTitle, kTitleSize, "KickTitleGet");
    if (text)
        write_field(core_.memory, kNoticeText, kTextSize, *text);
    else
        core_.memory.write(kNoticeText, 1, 0);
}

// Returns the first byte of the character's record, or nothing when there is no record. Key 0
// stands for the local player, whose record pointer has a second place to look when the first is
// zero.
std::optional<std::uint8_t> LanNetSession::record_point_flag(std::uint32_t key) {
    std::uint32_t record = 0;
    if (key == 0 || key == core_.object_manager().local_player_key()) {
        record = core_.memory.read(kLocalRecord, 4);
        if (record == 0) record = core_.memory.read(kLocalRecordFallback, 4);
    } else {
        // The search runs from the newest entry back, so the last one added wins if a key occurs
        // twice. The first match ends it even when its record pointer is zero; older entries are
        // not tried.
        for (auto human = core_.humans().remote_humans.rbegin(); human != core_.humans().remote_humans.rend(); ++human) {
            if (human->key != key) continue;
            record = core_.memory.read(human->block + 0x3584, 4);
            break;
        }
    }
    if (record == 0) return std::nullopt;
    return static_cast<std::uint8_t>(core_.memory.read(record, 1));
}

// The owner is read from the present controller before install_remote_controller runs, and written
// to the block afterwards. It stays 0 without a controller or when the controller is of another
// kind.
void LanNetSession::attach_remote_npc_controller(std::uint32_t key) {
    const std::uint32_t block = core_.npc_control().npc_block_of_key(key);
    const std::uint32_t controller = core_.memory.read(block + 0x58, 4);
    std::uint32_t owner = 0;
    if (controller != 0) {
        const std::uint32_t kind[] = {controller};
        // The kind routine is reached through the controller's table at +0x88, and only the low
        // byte of its result counts.
        if ((core_.call(core_.memory, core_.memory.read(core_.memory.read(controller, 4) + 0x88, 4), kind) & 0xFF) == 1)
            owner = core_.memory.read(controller + 0x150, 4);
    }
    core_.object_manager().install_remote_controller(block);
    core_.memory.write(block + 0x3950, 4, owner);
}

// Queues two character actions, 58 then 63, and then the death, each both in its own queue and in
// the journal, where kind 14 carries an action and kind 15 a death. The target is resolved once
// beforehand, so all three name the same actor even if the key is bound to another block later.
void LanNetSession::queue_npc_dead_state(std::uint32_t key, std::uint8_t state) {
    const QueuedActorTarget target = core_.object_manager().resolve_target(key, core_.npc_control().npc_block_of_key(key));
    for (const std::uint8_t action : {std::uint8_t{58}, std::uint8_t{63}}) {
        RemoteCharAction r;
        r.target_key = key;
        r.action = action;
        r.target = target;
        // Marks the record as also present in the journal; it must be set before the copies into
        // the queue and the event are made.
        r.journaled = true;
        core_.typed_receives().received_char_actions.push_back(r);
        RemoteHumanLifecycle event;
        event.kind = 14;
        event.char_action = r;
        core_.journal().append_journal_event(std::move(event));
    }
    const DeathAction death{key, false, state, target};
    core_.system_messages().death_actions.push_back(death);
    RemoteHumanLifecycle event;
    event.kind = 15;
    event.death_action = death;
    core_.journal().append_journal_event(std::move(event));
}

// Tells whether a queued record still means the actor it was queued for. A zero token or stamp in
// the target skips that comparison, while a zero receiver always fails.
bool LanNetSession::queued_target_current(const QueuedActorTarget& target, std::uint64_t expected_stamp) {
    if (target.receiver == 0) return false;
    // A key missing from npc_blocks passes here; only a key now bound to a different block fails.
    if (const auto npc = core_.object_manager().npc_blocks.find(target.key); npc != core_.object_manager().npc_blocks.end() && npc->second != target.receiver)
        return false;
    if (target.token != 0) {
        const auto current = core_.object_manager().incarnations.find(target.key);
        // The key may have been used again since: a target queued with token 5 fails once the
        // key's incarnation is 6, or when the key has none.
        if (current == core_.object_manager().incarnations.end() || current->second != target.token) return false;
    }
    if (target.stamp != 0 && target.stamp != expected_stamp) return false;
    // Only whether an answer comes back matters here, not what it says. Targets with a human token
    // end here and skip the alive check.
    if (target.human_token != 0) return core_.object_manager().npc_block_owner_differs(target.key, target.human_token).has_value();
    return core_.object_manager().queued_target_alive(target);
}

bool LanNetSession::quiescent_with_lobby() {
    return !core_.load_pump_running() && !core_.level_network().level_network_ready && core_.memory.read(kFrameNetworkGame, 1) == 0 &&
           core_.memory.read(kGameStarted, 1) == 0 && static_cast<bool>(lobby_update_service);
}

// Both checks come before the first write, so a refused resume leaves console memory as it was.
void LanNetSession::resume_retained_level(std::uint8_t host_role) {
    if (!quiescent_with_lobby())
        throw std::logic_error("LAN retained level resume requires a quiescent MP-off core with a lobby");
    if (core_.memory.read(kFrameSessionHost, 1) != host_role)
        throw std::runtime_error("LAN retained level resume changed the connected room's host role");
    // Setting this flag ends the quiescent state, so a second resume or a front end tick after it
    // throws.
    core_.memory.write(kFrameNetworkGame, 1, 1);
    // Each peer has one byte, at kClientBytes plus its number; only those of connected peers are
    // cleared.
    for (const std::uint16_t peer : core_.transport.connected_peers()) core_.memory.write(kClientBytes + peer, 1, 0);
}

void LanNetSession::tick_retained_frontend(double elapsed_ms) {
    if (!quiescent_with_lobby())
        throw std::logic_error("LAN retained frontend tick requires a quiescent MP-off core with a lobby");
    if (!finite_nonnegative(elapsed_ms))
        throw std::invalid_argument("LAN retained frontend tick requires finite nonnegative elapsed time");
    // The update thread is started when there is none or the last one has exited, before the tick
    // runs; a thread in any other state is left alone.
    if (!core_.hne_thread || core_.hne_thread->state == kHneThreadExited) core_.call(core_.memory, kStartUpdateThread, {});
    core_.network_tick(elapsed_ms);
}

// Unlike the front end tick, this also runs the native network frame after the core's tick, but it
// neither starts the update thread nor calls kNetManagerStart. The counter rises last, so an
// update that throws is not counted.
void LanNetSession::summary_net_update(double elapsed_ms) {
    if (core_.load_pump_running() || core_.memory.read(kFrameNetworkGame, 1) == 0)
        throw std::logic_error(
            "LAN summary net update requires the teardown's multiplayer core without a load pump");
    if (!finite_nonnegative(elapsed_ms))
        throw std::invalid_argument("LAN summary net update requires finite nonnegative elapsed time");
    core_.network_tick(elapsed_ms);
    core_.call(core_.memory, kNetworkFrame, {});
    ++summary_updates;
}

}  // namespace tovik::lan
