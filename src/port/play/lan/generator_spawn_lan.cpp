/*
 * Connects a generator spawn session to the LAN core by filling its callbacks with closures that
 * each hold the core's pointer and enter a load transaction for their call. The send callback
 * first flattens the spawn message into the record's words.
 */
#include "generator_spawn_lan.h"

#include <bit>
#include <cstdint>

#include "generator_spawn_host.h"
#include "lan_net_core.h"

namespace tovik::play::netbind {

void bind_generator_spawn_core(GeneratorSpawnSession& session, lan::LanNetCore& core) {
    lan::LanNetCore* c = &core;
    session.lan_register_npc = [c](std::uint32_t key, std::uint32_t generator) {
        c->run_load_transaction([c, key, generator] {
            c->register_npc(key, static_cast<std::int32_t>(generator));
        });
    };
    session.lan_spawn_virtual = [c](std::uint32_t key) {
        c->run_load_transaction([c, key] { c->call_npc_spawn_virtual(key); });
    };
    session.lan_take_key = [c](std::uint32_t key) {
        c->run_load_transaction([c, key] { c->add_generated_npc_info(key); });
    };
    session.lan_send_spawn = [c](const GeneratorSpawnMessage& message) {
        const lan::LanNetCore::NpcSpawnRecord record = npc_spawn_record(message);
        // The record is captured by reference, which relies on the transaction running its
        // callback before it returns.
        c->run_load_transaction([c, &record] { c->send_npc_spawn(record); });
    };
}

lan::LanNetCore::NpcSpawnRecord npc_spawn_record(const GeneratorSpawnMessage& message) {
    lan::LanNetCore::NpcSpawnRecord record;
    record.words[0] = message.generator;
    record.words[1] = message.key;
    record.words[2] = message.health;
    record.words[3] = static_cast<std::uint32_t>(message.serial);
    record.words[4] = static_cast<std::uint32_t>(message.node);
    // The basis starts at word 5 and the position at word 17, which leaves room for 12 floats. The
    // casts keep each float's bits, so 1.0f is stored as 0x3F800000 and not as 1.
    for (std::size_t i = 0; i < message.basis.size(); ++i)
        record.words[5 + i] = std::bit_cast<std::uint32_t>(message.basis[i]);
    record.words[17] = std::bit_cast<std::uint32_t>(message.x);
    record.words[18] = std::bit_cast<std::uint32_t>(message.y);
    record.words[19] = std::bit_cast<std::uint32_t>(message.z);
    return record;
}

}  // namespace tovik::play::netbind
