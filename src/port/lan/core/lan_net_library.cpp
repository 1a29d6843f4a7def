/*
 * Fills a LanNetLibrary, a table of callables through which the LAN core reaches the engine and
 * the translated network routines without naming them. Some entries act on a LanHne made by
 * create_engine. Others take console memory and a host, and forward to a translated routine. Two
 * pairs work as question and call: serves_net_registration with net_registration_call, and
 * serves_hne_library with hne_library_call. In each pair the first says whether an address is
 * handled and the second runs it, so both must know the same addresses. The table also carries the
 * list of translated routines, which is built once and shared.
 */
#include "lan_net_library.h"

#include "hne_library.h"
#include "lan_net_core.h"
#include "lan_hne.h"
#include "net_npc_routines.h"
#include "net_object_routines.h"
#include "net_registrations.h"
#include "net_sending.h"
#include "network_session.h"
#include "npc_tables.h"
#include "object_scopes.h"

#include <vector>

namespace tovik::lan {
namespace {

// The entries of the net registrations: they start the engine and replay
// the registration routines (the table holds the routines themselves).
constexpr std::uint32_t kLanNetLibraryRegisterMessages = 0x00165BC0;
constexpr std::uint32_t kRegisterLateMessages = 0x003FB250;
// Callback_ServerJoinGame, the game's answer to a joiner.
constexpr std::uint32_t kJoinAdmissionRoutine = 0x004451B0;
// The NPC ownership tables' changed routine, which names their class.
constexpr std::uint32_t kNpcTablesChanged = 0x00432230;

}  // namespace

// The returned span views a function-local static vector that is built on the first call and not
// changed afterwards, so it stays valid for as long as the program runs.
std::span<const TranslatedRoutine> lan_translated_routines() {
    static const std::vector<TranslatedRoutine> routines = [] {
        std::vector<TranslatedRoutine> all;
        for (const auto part : {net_object_routines(), net_npc_routines()})
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }();
    return routines;
}

LanNetLibrary lan_net_library() {
    LanNetLibrary l;
    // The merge routine is registered before the engine is constructed, so it is in place by the
    // time the engine can exchange any table. The transport is passed by reference and has to
    // outlive the engine if the engine keeps it, while the clock and callbacks are moved in.
    l.create_engine = [](LanGameTransport& transport, std::function<std::uint64_t()> clock,
                         HneCallback callback, HneCall call, std::uint32_t base) {
        // A table given back by one console may carry entries another has
        // changed since: each console's own flags are its own to send.
        hne_set_field_merge(kNpcTablesChanged, &npc_table_merge_entry);
        return std::make_shared<LanHne>(transport, std::move(clock), std::move(callback),
                                        std::move(call), base);
    };
    l.set_engine_callbacks = [](LanHne* hne, std::uint32_t left, std::uint32_t connected) {
        hne->left_callback = left;
        hne->connected_callback = connected;
    };
    l.set_engine_log = [](LanHne* hne, std::function<void(const std::string&)> log) {
        hne->log = std::move(log);
    };
    l.engine_api_call = [](LanHne* hne, LevelLoadMemory& memory, std::uint32_t address,
                           std::span<const std::uint32_t> args) {
        return hne->api_call(memory, address, args);
    };
    l.network_timer_setup = [](LevelLoadMemory& memory, LevelLoadHost& host) {
        return network_timer_setup(memory, host) != 0;
    };
    l.network_timer_interrupt = [](LevelLoadMemory& memory, LevelLoadHost& host) {
        network_timer_interrupt(memory, host);
    };
    l.write_net_library_constants = [](LevelLoadMemory& memory) {
        write_net_library_constants(memory);
    };
    // Every address accepted here must have a branch in net_registration_call below. The two named
    // entries are tested separately because they are handled there directly and not by the general
    // dispatcher.
    l.serves_net_registration = [](std::uint32_t address) {
        return address == kLanNetLibraryRegisterMessages || address == kRegisterLateMessages ||
               is_net_registration(address);
    };
    // The two named entries run with memory and host alone and report 0. Any other address goes to
    // the general dispatcher, which is the only path that uses sp.
    l.net_registration_call = [](LevelLoadMemory& memory, LevelLoadHost& host,
                                 std::uint32_t address, std::uint32_t sp) -> std::uint32_t {
        if (address == kLanNetLibraryRegisterMessages) {
            register_network_messages(memory, host);
            return 0;
        }
        if (address == kRegisterLateMessages) {
            register_late_messages(memory, host);
            return 0;
        }
        return net_registration_call(memory, host, address, sp);
    };
    // The engine asks the game's join callback whether a joiner is admitted.
    l.serves_hne_library = [](std::uint32_t address) {
        return address == kJoinAdmissionRoutine || is_hne_library_routine(address);
    };
    l.hne_library_call = [](LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t address,
                            std::span<const std::uint32_t> args, std::uint32_t sp) {
        // The join routine is answered here, ahead of the library dispatcher. With no arguments
        // the first one counts as 0.
        if (address == kJoinAdmissionRoutine) return extend_join_deadlines(memory, args.empty() ? 0u : args[0]);
        return hne_library_call(memory, host, address, args, sp);
    };
    l.client_connected = [](LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record) {
        on_player_connected(memory, host, record);
    };
    l.on_client_joined = [](LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record) {
        // The cast requires that the host handed in really is a LanNetCore, since the scratch
        // frame is taken from the core. The frame is held until the lambda returns, which covers
        // the whole call that uses its top.
        const LanNetCore::StackFrame frame(static_cast<LanNetCore&>(host), 0x200);
        on_client_joined(memory, host, record, frame.top());
    };
    l.on_session_started = [](LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record) {
        on_session_started(memory, host, record);
    };
    // The state is taken by reference, so the step's progress is kept by the caller between calls.
    l.hne_thread_step = [](std::uint32_t& state, LevelLoadMemory& memory, LevelLoadHost& host) {
        return hne_thread_step(state, memory, host);
    };
    l.local_client_index = [](LanHne* hne) { return hne->local_index; };
    l.delivered_payload_length = [](LanHne* hne) {
        return static_cast<std::uint32_t>(hne->current_message_size);
    };
    // The one engine entry that accepts a null engine, answering 0. The list insert in
    // LanSystemMessages reads a non-zero answer as "a received message is being delivered".
    l.delivering_callback = [](LanHne* hne) { return hne ? hne->delivering_callback : 0u; };
    l.destroy_net_object = [](LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t block) {
        net_object_destroy(memory, host, block, 0);
    };
    l.send_game_message = [](LanHne* hne, LevelLoadMemory& memory,
                             std::span<const std::uint32_t> a) {
        // Missing trailing arguments are read as 0: with three arguments given, words 3 to 6 are
        // all 0.
        const auto word = [&](std::size_t i) { return i < a.size() ? a[i] : 0u; };
        return hne->send_game_message(memory, word(0), word(1), word(2), word(3), word(4), word(5),
                                      word(6));
    };
    // On the port's own wire a backpack travels as the engine's own frame;
    // a target of -1 is 0xffff, every client.
    l.send_backpack = [](LanHne* hne, std::uint8_t type, std::uint8_t owner, std::uint32_t backpack_key,
                         std::uint32_t key, std::int16_t target, const std::vector<std::uint8_t>& contents) {
        hne->send_backpack(type, owner, backpack_key, key, static_cast<std::uint16_t>(target), contents);
    };
    l.routines = lan_translated_routines();
    return l;
}

}  // namespace tovik::lan
