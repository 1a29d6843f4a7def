#include "generator_spawn_lan.h"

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
}

}  // namespace tovik::play::netbind
