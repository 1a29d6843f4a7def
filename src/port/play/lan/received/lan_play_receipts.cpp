#include "lan_play_receipts.h"
#include "lan_net_received.h"
#include "lan_net_generic_messages_takes.h"

#include <bit>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "game_screen_interact.h"
#include "level_lan_session.h"
#include "peer_message_rejected.h"
#include "play_particle_state.h"
#include "lan_net_generic_messages.h"
#include "lan_net_session.h"

namespace tovik::play {

std::vector<LanSpawnRecord> spec_fx_spawn_records(
    const std::vector<lan::RemoteSpecFx>& received) {
    std::vector<LanSpawnRecord> records;
    records.reserve(received.size());
    for (const lan::RemoteSpecFx& fx : received) {
        LanSpawnRecord record;
        record.is_light = fx.long_form;
        // The object words of the play's targets are 32-bit: an actor's
        // handle or a script object's projected id.
        record.object_id = static_cast<std::uint32_t>(fx.target.object);
        if (fx.long_form) {
            record.outer = std::bit_cast<float>(fx.first);
            record.duration = std::bit_cast<float>(fx.second);
        } else {
            record.effect_index = static_cast<std::int8_t>(fx.value);
        }
        record.generation = fx.head.stamp;
        record.position = {fx.target.position[0], fx.target.position[1], fx.target.position[2], 1.0f};
        records.push_back(record);
    }
    return records;
}

LanPlayReceipts::LanPlayReceipts(netbind::LevelLanSession& session, ActorWorld& world,
                                 SpecFxEffects effects)
    : session_(session), world_(world), effects_(effects) {
    context_.rosters = &session_.rosters();
    context_.core = &session_.core();
    context_.keys = &session_.keys();
    context_.world = &world_;
    lan::LanNetCore& core = session_.core();
    core.run_load_transaction([this, &core] {
        core.generic_messages().spec_fx_target_of_key = [this](std::uint32_t key) {
            return spec_fx_target_of_key(context(), key);
        };
        core.generic_messages().timer_binding_of_key = [this](std::uint32_t key) {
            return timer_binding_of_key(context(), key);
        };
        // A particle another console spawns names an entry of this level's
        // effect table; without the particle world none is loaded.
        core.generic_messages().effect_loaded = [this](std::int32_t index) {
            return effects_.particles != nullptr && effects_.service != nullptr &&
                   effects_.out != nullptr && effect_table_entry(effects_.particles->table, index) != nullptr;
        };
    });
    // Without the particle world the step stays empty, and a received
    // SpecFx stops the level naming the missing service.
    if (effects_.particles == nullptr || effects_.service == nullptr || effects_.out == nullptr) return;
    session_.event_step().apply_spec_fx = [this](const std::vector<lan::RemoteSpecFx>& received,
                                                 std::uint32_t frame) { spawn_received(received, frame); };
    // A remote human's effects come with its journal, in order with its
    // moves.
    session_.remote_humans().world.create_spec_fx = [this](const lan::RemoteSpecFx& effect,
                                                           std::uint32_t frame) {
        spawn_received({effect}, frame);
    };
}

void LanPlayReceipts::spawn_received(const std::vector<lan::RemoteSpecFx>& received,
                                     std::uint32_t frame) {
    PlayParticleState& particles = *effects_.particles;
    // Received effects are this console's copy of another's spawn: they
    // are not sent on.
    apply_lan_spawns(spec_fx_spawn_records(received), *effects_.service, &particles.world,
                     particles.table, effects_.lights, counters_, *effects_.out, frame);
}

LanPlayReceipts::~LanPlayReceipts() {
    session_.event_step().apply_spec_fx = nullptr;
    session_.remote_humans().world.create_spec_fx = nullptr;
    lan::LanNetCore& core = session_.core();
    try {
        core.run_load_transaction([&core] {
            core.generic_messages().spec_fx_target_of_key = nullptr;
            core.generic_messages().timer_binding_of_key = nullptr;
            core.generic_messages().effect_loaded = nullptr;
        });
    } catch (const std::exception& e) {
        std::cerr << "LAN resolver teardown: " << e.what() << "\n";
    }
}

NetworkResolverContext& LanPlayReceipts::context() {
    // The mission scripts are lent to the session after the level's first
    // steps: the resolvers read them as the session holds them now.
    context_.mission = session_.scripts();
    return context_;
}

LanClientInteract::LanClientInteract(lan::LanNetCore& core, ClientInteractReceipt receipt,
                                     std::function<std::uint32_t()> frame, std::ostream& out)
    : core_(core), receipt_(receipt), frame_(std::move(frame)), out_(out) {}

LanClientInteract::~LanClientInteract() {
    if (core_.load_pump_running()) return;
    try {
        core_.session().bind_client_interact_receiver(nullptr);
    } catch (const std::exception& e) {
        std::cerr << "Client interact teardown: " << e.what() << "\n";
    }
}

void LanClientInteract::receive(const lan::RemoteClientInteract& record) {
    receive_remote_client_interact(receipt_, record);
    const GameScreenInteract* prompt = receipt_.interact;
    out_ << "LAN (134on3): " << (record.clear ? "cClearClientInteractMsg" : "cDisplayClientInteractMsg")
         << " from client " << record.client << " at frame " << (frame_ ? frame_() : 0u) << ": ";
    if (record.clear) {
        out_ << "prompt cleared (0045eb70)";
    } else {
        out_ << "tag " << static_cast<std::int32_t>(record.first) << " button " << record.second
             << " (0045ebc0)";
    }
    if (prompt == nullptr || !receipt_.gui_up) {
        out_ << ", no in-game GUI to show it\n";
        return;
    }
    out_ << ", script prompt " << (prompt->script_prompt ? "\"" + prompt->script_text + "\"" : "none") << "\n";
}

std::unique_ptr<LanClientInteract> bind_lan_client_interact(lan::LanNetCore& core,
                                                            GameScreenInteract* interact, bool gui_up,
                                                            MissionScriptHost* mission,
                                                            std::function<std::uint32_t()> frame,
                                                            std::ostream& out) {
    auto bound = std::make_unique<LanClientInteract>(core, ClientInteractReceipt{interact, gui_up, mission},
                                                     std::move(frame), out);
    // What another console sent while this one loaded waited in the core's
    // queue (the receiver cannot be bound while the load pump runs).
    for (const lan::RemoteClientInteract& record : core.generic_messages().take_received_client_interacts()) {
        try {
            bound->receive(record);
        } catch (const lan::PeerMessageRejected& refusal) {
            out << "LAN: dropped a received client interact from client " << record.client << ": "
                << refusal.what() << "\n";
        }
    }
    LanClientInteract* receiver = bound.get();
    core.session().bind_client_interact_receiver(
        [receiver](const lan::RemoteClientInteract& record) { receiver->receive(record); });
    return bound;
}

}  // namespace tovik::play
