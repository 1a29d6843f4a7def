/*
 * Connects the end of a LAN level between the player's actor, the LAN core and the front end's
 * agent records. Outgoing requests pass from the actor's level-end services through the callbacks
 * built in install_shared_ending to the level network. A received ENDLEVEL goes the other way,
 * into the actor and then into two state bytes of the core's memory. The callbacks keep pointers
 * and references to the core, player, session, loop and output stream, so these must outlive the
 * services and receivers bound here.
 */
#include "level_shared_endings.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "actor_level_end.h"
#include "actor_world.h"
#include "frontend_session.h"
#include "lan_net_core.h"
#include "lan_net_generic_senders.h"
#include "lan_net_journal_event.h"
#include "lan_net_received.h"
#include "level_frame_loop.h"
#include "level_lan_session.h"
#include "level_load_memory.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"

namespace tovik::play {

namespace {

// Read as one byte, and any nonzero value counts as started.
constexpr std::uint32_t kGameStarted = 0x005721D0;
// Two adjacent bytes: the current state here and the previous state at 0x004FFBA1.
constexpr std::uint32_t kLevelEndBytes = 0x004FFBA0;
constexpr std::uint8_t kSendsEndLevel = 0x04;
constexpr std::uint8_t kPlayStateForRemoteEnds = 0x0f;

}  // namespace

// An explicit `given` wins whatever the other arguments are, so a combination that cannot work is
// rejected by check_lan_end_results and not here.
bool lan_end_results_on(bool given, bool network_level, bool front_end, bool gui_canvas,
                        bool native_flow) {
    return given || (network_level && front_end && gui_canvas && !native_flow);
}

// Both callbacks hold the front end by reference and query it when they are called, not now.
// `level_ended` stays empty, so install_shared_ending binds no lobby exit unless the caller fills
// it in.
SharedEndingRecords frontend_ending_records(FrontendSession& frontend) {
    SharedEndingRecords records;
    // The whole record with its final byte: the receivers mark the client's
    // agent data loaded from it.
    records.final_records = [&frontend] { return frontend.encode_agent_data(0, 1); };
    records.all_remote_final = [&frontend](const std::array<std::uint8_t, 4>& present) {
        return frontend.all_remote_records_final(present);
    };
    return records;
}

void check_lan_end_results(bool front_end, bool gui_canvas, bool native_flow) {
    if (!front_end || !gui_canvas || native_flow)
        throw std::runtime_error(
            "--lan-end-results requires the front end and GUI canvas, without --native-flow");
}

SoloActorLevelEndServices actor_level_end_services(const MultiplayerEndServices& services,
                                                   bool session_host) {
    SoloActorLevelEndServices s;
    s.word = session_host ? 1u : 0u;
    s.end_start = services.send_final_records;
    // The wrappers are made only for callbacks that exist. A lambda around an empty std::function
    // would itself look set, and would throw std::bad_function_call when the actor used it.
    if (services.request_end_level)
        s.end_broadcast = [request = services.request_end_level](std::uint8_t code, std::uint8_t kind,
                                                                  bool kind_is_2) {
            request(code, kind, kind_is_2 ? 1u : 0u);
        };
    if (services.remote_records_ready)
        s.end_finish = [ready = services.remote_records_ready](std::uint32_t, std::uint32_t) {
            return ready();
        };
    if (services.send_host_left)
        s.incoming_end = [left = services.send_host_left](std::uint8_t, std::uint8_t, std::uint32_t) {
            left();
        };
    return s;
}

void request_shared_end_level(const std::function<void(std::uint8_t kind, bool quit)>& send,
                              std::uint8_t flags, std::uint8_t kind, std::uint32_t quit,
                              std::uint32_t frame, SentEndLevel& last, std::ostream& out) {
    // Code 5 (binary 101) contains bit 2 and goes on; code 1 does not and returns here, leaving
    // `last` untouched.
    if ((flags & kSendsEndLevel) == 0) return;
    // Quit is compared as a flag, so 1 and 7 are the same request. A change of kind or of the quit
    // flag is sent again.
    if (last.sent && last.kind == kind && last.quit == (quit != 0)) {
        out << "LAN ENDLEVEL asked again: kind " << unsigned{kind} << ", quit " << quit
            << ", frame " << frame << ", already sent\n";
        return;
    }
    // `last` is updated only after the send returns. If the send throws, the next identical
    // request is still treated as unsent.
    send(kind, quit != 0);
    last = {true, kind, quit != 0};
    out << "LAN ENDLEVEL sent: kind " << unsigned{kind} << ", quit " << quit << ", frame " << frame
        << "\n";
}

bool shared_remote_records_ready(
    std::uint32_t local_slot, const std::vector<SharedEndingSlot>& remotes,
    const std::function<bool(const std::array<std::uint8_t, 4>& present)>& all_remote_final,
    std::uint32_t frame, std::ostream& out) {
    std::array<std::uint8_t, 4> present{};
    // The slot indexes a four-byte array below, so the check has to come before the write.
    if (local_slot > 3)
        throw std::out_of_range("LAN ending: the local client slot " + std::to_string(local_slot) +
                                " is outside the four slots");
    present[local_slot] = 1;
    // A released remote is left out so that the ending does not wait for its record. With local
    // slot 0, a live remote in slot 1 and a released one in slot 2, the bytes become 1, 1, 0, 0.
    // Remote slots of 4 or more are skipped without an error.
    for (const SharedEndingSlot& remote : remotes)
        if (remote.slot < 4 && remote.present && !remote.released && remote.has_actor)
            present[remote.slot] = 1;
    const bool ready = all_remote_final(present);
    if (ready) out << "LAN ending: all present remote AgentData ready at frame " << frame << "\n";
    return ready;
}

bool receive_shared_end_level(SoloActorSimulation& player, LevelLoadMemory& memory,
                              std::uint16_t origin, std::uint8_t kind, std::uint32_t quit,
                              std::uint32_t frame, std::ostream& out) {
    const bool game_started = memory.read(kGameStarted, 1) != 0;
    // The first answer byte tells whether the message was applied. The state is read only after
    // this call, so the bytes written below show its outcome.
    const std::array<std::uint8_t, 2> answer = player.receive_level_end_message(kind, quit, game_started);
    const bool applied = answer[0] != 0;
    const ActorLevelEndState& state = player.level_end_state();
    // Both bytes are written even when the message was ignored, which keeps the core's memory
    // equal to the actor's state.
    memory.write(kLevelEndBytes, 1, state.state);
    memory.write(kLevelEndBytes + 1, 1, state.previous_state);
    out << "LAN ENDLEVEL received: origin " << origin << ", kind " << unsigned{kind} << ", quit "
        << quit << ", frame " << frame << ", " << (applied ? "applied" : "ignored by game state")
        << "\n";
    return applied;
}

void enter_play_without_loadout_screen(SoloActorSimulation& player) {
    // The equipment screen's done path leaves its level in play (0x0f); a
    // level without that screen would stay in state 0, where a revived
    // player stays protected for good and every peer's ENDLEVEL is ignored
    // (the peers' level ends would never end this console's, whose final
    // record the others' endings then wait for in vain). Such a level is in
    // play from its start.
    ActorLevelEndState& state = player.level_end_state();
    // A second call changes nothing, because the first one leaves the state at 0x0f.
    if (state.state != 0) return;
    state.previous_state = 0;
    state.state = kPlayStateForRemoteEnds;
}

void install_shared_ending(const SharedEndingInputs& inputs) {
    // Checked before anything is bound, so a throw leaves the player and the core as they were.
    // `level_ended` is not required here.
    if (!inputs.records.final_records || !inputs.records.all_remote_final || !inputs.remotes ||
        !inputs.frame)
        throw std::invalid_argument("LAN ending: the shared ending needs the agents' records, the remote slots and the frame");
    // The callbacks outlive `inputs`, which is a local of install_lan_shared_ending, so they
    // capture these pointers and copies instead of the struct itself.
    lan::LanNetCore* core = &inputs.core;
    SoloActorSimulation* player = &inputs.player;
    std::ostream* out = &inputs.out;
    const std::function<std::uint32_t()> frame = inputs.frame;
    MultiplayerEndServices services;
    services.connected = true;
    // The record is encoded when the actor starts its end, so it holds the values of that moment
    // and not those at installation.
    services.send_final_records = [core, out, frame, records = inputs.records.final_records] {
        const std::vector<std::uint8_t> record = records();
        tovik::lan::send_agent_update(*core, record);
        *out << "LAN AgentData final awards sent for client " << core->object_manager().local_client_index()
             << " at frame " << frame() << "\n";
    };
    // The level's own record of what it sent: the services live as long as
    // the level's player.
    auto sent = std::make_shared<SentEndLevel>();
    // std::function copies its lambda along with the services. The shared pointer makes those
    // copies see one `sent` record, without which a repeated request could go out twice.
    services.request_end_level = [core, out, frame, sent](std::uint8_t flags, std::uint8_t kind,
                                                          std::uint32_t quit) {
        request_shared_end_level([core](std::uint8_t k, bool q) { core->level_network().send_end_level(k, q); },
                                 flags, kind, quit, frame(), *sent, *out);
    };
    // A host that quits ends its level with the quit flag set: the
    // joiner's level ends with it and its console is told the host left.
    services.send_host_left = [core] { core->session().post_host_left_notice(); };
    // The slots are fetched anew on each question, so a client that retires during the wait stops
    // counting.
    services.remote_records_ready = [core, out, frame, remotes = inputs.remotes,
                                     all = inputs.records.all_remote_final] {
        return shared_remote_records_ready(core->object_manager().local_client_index(), remotes(), all, frame(),
                                           *out);
    };
    player->set_level_end_services(actor_level_end_services(services, inputs.session_host));
    // Done before the ENDLEVEL receiver is bound below, so a message arriving through it does not
    // meet state 0.
    enter_play_without_loadout_screen(*player);
    if (inputs.records.level_ended)
        core->session().bind_lobby_exit([player, ended = inputs.records.level_ended] {
            // The completion flag is read when the lobby exit runs, since the local request may be
            // set long after this binding.
            ended(player->level_end_state().local_request != 0);
        });
    core->session().bind_end_level_receiver([core, player, out, frame](const lan::RemoteEndLevel& e) {
        receive_shared_end_level(*player, core->memory, e.client, e.kind, e.value, frame(), *out);
    });
    *out << "LAN shared endings: native request, final records, results and teardown enabled\n";
}

void install_lan_shared_ending(netbind::LevelLanSession& lan, FrameLoop& loop,
                               SharedEndingRecords records) {
    // Aggregate initialisation follows the member order of SharedEndingInputs. The two empty
    // braces are `remotes` and `frame`, which are filled in below and must be set before
    // install_shared_ending checks them.
    SharedEndingInputs inputs{lan.core(),  loop.world.actor(loop.player), lan.start().session_host,
                              std::move(records), {}, {}, loop.out};
    inputs.remotes = [&lan] {
        std::vector<SharedEndingSlot> slots;
        // A slot is present once its client's human was activated (it has
        // a key); the level's figures wait for all four slots from the load.
        for (const netbind::LanRemote& remote : lan.rosters().lan_remotes)
            slots.push_back({remote.client, remote.key != 0, remote.retired, remote.figure != nullptr});
        return slots;
    };
    inputs.frame = [&loop] { return loop.frame; };
    install_shared_ending(inputs);
    lan.hold_quit_notices_while_ending();
}

}  // namespace tovik::play
