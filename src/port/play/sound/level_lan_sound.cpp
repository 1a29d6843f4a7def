/*
 * Ties a level's sound world to a LAN session and turns what the core received into records the
 * sound requests accept. The constructor sets the world's LAN pointer and lookups, then lends the
 * session a step that calls back into the object. Each step rebinds the lookups, takes the
 * received quips and sounds from the core, converts them and hands both lists over in one call.
 * The destructor resets the world's LAN members, so code that tests the LAN pointer finds a level
 * without a network.
 */
#include "level_lan_sound.h"
#include "lan_net_received.h"
#include "lan_net_generic_messages_takes.h"
#include "lan_net_typed_receives_takes.h"

#include "level_lan_session.h"
#include "level_sound_layer.h"
#include "play_hosts.h"
#include "play_sound_requests.h"
#include "lan_net_generic_messages.h"
#include "lan_net_typed_receives.h"

namespace tovik::play {

std::vector<ReceivedSoundRecord> received_sound_records(
    const std::vector<lan::RemotePlayerSound>& sounds) {
    std::vector<ReceivedSoundRecord> records;
    records.reserve(sounds.size());
    for (const lan::RemotePlayerSound& sound : sounds) {
        ReceivedSoundRecord record;
        record.client = sound.client;
        record.stop = sound.with_byte ? 1 : 0;
        record.type = static_cast<std::int32_t>(sound.kind);
        record.priority = static_cast<std::int32_t>(sound.a);
        record.owner = sound.b;
        record.flags = sound.c;
        record.name = sound.name;
        record.serial = sound.order;
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<ReceivedQuipRecord> received_quip_records(
    const std::vector<lan::RemoteQuip>& quips) {
    std::vector<ReceivedQuipRecord> records;
    records.reserve(quips.size());
    for (const lan::RemoteQuip& quip : quips)
        records.push_back({static_cast<std::uint8_t>(quip.stop ? 1 : 0), quip.head.client,
                           quip.head.target_key, quip.quip, static_cast<std::int32_t>(quip.value),
                           quip.order});
    return records;
}

LevelLanSound::LevelLanSound(LevelSoundLayer& layer, netbind::LevelLanSession& session)
    : layer_(layer), session_(session), lan_(session.core()) {
    PlaySoundWorld& world = *layer_.world;
    // The world keeps a raw pointer to this object's own member, so the destructor has to null it
    // before the member goes.
    world.lan = &lan_;
    bind_sound_network(world, session_.rosters(), session_.keys());
    // The session goes after this binding, and runs no frame in between.
    session_.lend_frame_step([this](std::uint32_t frame_number) { frame(frame_number); });
}

LevelLanSound::~LevelLanSound() {
    PlaySoundWorld& world = *layer_.world;
    world.lan = nullptr;
    world.lan_key_of_actor = nullptr;
    world.actor_of_lan_key = nullptr;
    world.remote_players.clear();
    world.network_npcs.clear();
    world.spawned_npcs.clear();
}

void LevelLanSound::frame(std::uint32_t) {
    // The other humans' figures and the spawned NPCs come and go with the
    // level: the lookups follow the rosters as they are now.
    bind_sound_network(*layer_.world, session_.rosters(), session_.keys());
    lan::LanNetCore& core = session_.core();
    // Both lists are taken before the test for emptiness, so a frame with quips alone still passes
    // them on, with an empty sound list beside them.
    const std::vector<ReceivedQuipRecord> quips = received_quip_records(core.generic_messages().take_received_quips());
    const std::vector<ReceivedSoundRecord> sounds = received_sound_records(core.typed_receives().take_received_player_sounds());
    if (quips.empty() && sounds.empty()) return;
    layer_.hosts->sound_requests().receive_network_sounds(quips, sounds);
}

}  // namespace tovik::play
