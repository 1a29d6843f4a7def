/*
 * Fills the generator step's hooks with calls into the LAN core and converts spawn messages and
 * notices between the core's form and the play's. An outgoing spawn is packed into a word record
 * and sent, while an incoming one is unpacked from a different word layout. Hooks that change core
 * state mostly do so inside a load transaction, and plain lookups read the core directly. Deleting
 * a spawned NPC takes two stages: an order is captured first, then checked and carried out by its
 * number.
 */
#include "generator_spawn_lan.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "console_net.h"
#include "generator_spawn_host.h"
#include "lan_net_core.h"
#include "lan_net_received.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"
#include "lan_net_system_messages.h"

namespace tovik::play::netbind {

void bind_generator_spawn_core(GeneratorSpawnSession& session, lan::LanNetCore& core) {
    // The hooks hold this pointer by value, so they stay usable after the function returns, for as
    // long as the core lives.
    lan::LanNetCore* c = &core;
    session.lan_register_npc = [c](std::uint32_t key, std::uint32_t generator) {
        c->run_load_transaction(
            [c, key, generator] { c->object_manager().register_npc(key, static_cast<std::int32_t>(generator)); });
    };
    session.lan_spawn_virtual = [c](std::uint32_t key) {
        c->run_load_transaction([c, key] { c->npc_transfer().call_npc_spawn_virtual(key); });
    };
    session.lan_take_key = [c](std::uint32_t key) {
        c->run_load_transaction([c, key] { c->npc_transfer().add_generated_npc_info(key); });
    };
    session.lan_send_spawn = [c](const GeneratorSpawnMessage& message) {
        // The record is built before the transaction starts and lent to it by reference, which
        // works because the step has finished when run_load_transaction returns.
        const lan::NpcSpawnRecord record = npc_spawn_record(message);
        c->run_load_transaction([c, &record] { c->level_network().send_npc_spawn(record); });
    };
    session.console_ids = [c](std::uint32_t id) { return c->object_manager().local_object_ids.contains(id); };
    session.lan_record_word = [c](std::uint32_t generator, std::uint32_t word) {
        c->run_load_transaction(
            [c, word, generator] { c->object_manager().record_generator_word(word, generator); });
    };
}

GeneratorSpawnMessage received_spawn_message(const lan::GeneratorSpawn& spawn) {
    const auto& w = spawn.words;
    // The words hold the bits of floats, so 0x3F800000 must become 1.0; a numeric cast would give
    // about 1.07 billion.
    const auto word_float = [&w](std::size_t i) { return std::bit_cast<float>(w[i]); };
    GeneratorSpawnMessage message;
    message.generator = spawn.generator_key;
    message.x = word_float(0);
    message.y = word_float(1);
    message.z = word_float(2);
    // The sender wrote the angles its placement rows give (001bd590); the
    // rows are made again from them.
    const float angles[3] = {word_float(4), word_float(5), word_float(6)};
    const float position[3] = {message.x, message.y, message.z};
    float matrix[16] = {};
    lan::matrix_from_euler(matrix, angles, position);
    // Only as many leading matrix floats as the basis holds are kept; the position travels on its
    // own in x, y and z.
    for (std::size_t i = 0; i < message.basis.size(); ++i) message.basis[i] = matrix[i];
    // The key and health stay raw words, while serial and node are reread as signed, so 0xFFFFFFFF
    // becomes -1. Words 3 and 8 are not used.
    message.key = w[7];
    message.health = w[9];
    message.serial = static_cast<std::int32_t>(w[10]);
    message.node = static_cast<std::int32_t>(w[11]);
    return message;
}

GeneratorNotice generator_notice(const lan::GeneratorNotice& notice) {
    GeneratorNotice made;
    made.kind = notice.kind;
    made.prelogic = notice.flag_a;
    made.generator_data = notice.flag_b;
    made.value = static_cast<std::int32_t>(notice.value);
    made.object = notice.target;
    return made;
}

GeneratorNoticeHosts generator_notice_hosts(lan::LanNetCore& core, GeneratorWorld& world,
                                            const lan::GeneratorNotice& notice) {
    constexpr std::uint32_t kScriptsFirst = 0x005721C0;
    constexpr std::uint32_t kGeneratorDataWord = 0x004F56C0;
    lan::LanNetCore* c = &core;
    GeneratorWorld* generators = &world;
    GeneratorNoticeHosts hosts;
    hosts.network_game = true;
    // This byte is read once, when the hosts are built, while the hooks below look at the core or
    // the world each time they are called.
    hosts.scripts_first = static_cast<std::uint8_t>(core.memory.read(kScriptsFirst, 1));
    hosts.notice_target = [c](std::uint32_t object) { return c->level_network().generator_notice_key(object); };
    hosts.generator_exists = [generators](std::uint32_t id) {
        return generators->find(id) != nullptr;
    };
    // The notice's value is copied into the hook because the notice is only a reference here and
    // may be gone when the hook runs.
    hosts.apply_data = [c, generators, stored = notice.value](std::uint32_t id, std::uint8_t kind,
                                                              std::int32_t value) {
        std::uint32_t word = c->memory.read(kGeneratorDataWord, 4);
        const std::uint32_t before = word;
        // The id must be one for which generator_exists answered true, since find gives null for
        // an unknown generator.
        GeneratorWorld::apply_generator_data(*generators->find(id), kind, value, word, stored);
        if (word != before) c->memory.write(kGeneratorDataWord, 4, word);
    };
    // The object decides whether there is an NPC word at all: with object 0 the result is empty,
    // and with any other object the key is passed on even if it is 0.
    const std::optional<std::uint32_t> word =
        notice.object != 0 ? std::optional<std::uint32_t>(notice.object_key) : std::nullopt;
    hosts.net.npc_word = [word] { return word; };
    hosts.net.projection_registered = [c](std::uint32_t key) {
        return c->object_manager().npc_blocks.contains(key);
    };
    return hosts;
}

GeneratorFrameNetwork generator_frame_network(
    lan::LanNetCore& core, std::function<std::uint32_t(std::uint32_t actor)> actor_key) {
    lan::LanNetCore* c = &core;
    GeneratorFrameNetwork network;
    network.prelogic = [c, actor_key] { return c->level_network().generator_prelogic_host(actor_key); };
    network.receive = [c, actor_key] { return c->level_network().generator_spawn_receive_host(actor_key); };
    // Messages are appended and the caller's lists are not cleared, so passing a list that is
    // still full would apply its old entries again.
    network.take_messages = [c](GeneratorFrameMessages& into) {
        for (const lan::GeneratorSpawn& spawn : c->system_messages().take_generator_spawns())
            into.spawns.emplace_back(spawn.generator_key, received_spawn_message(spawn));
        for (const lan::GeneratorDespawn& despawn : c->system_messages().take_generator_despawns())
            into.despawns.push_back({despawn.generator_key, despawn.first});
        const std::uint32_t local = c->object_manager().local_player_key();
        for (const lan::ReceivedHealth& health : c->humans().take_received_health_messages())
            into.healths.push_back({health.key,
                                    static_cast<std::uint8_t>(health.key == local ? 1 : 0),
                                    health.health});
    };
    network.net_record = [c](std::uint32_t word) -> std::optional<SpawnedNpcListing::NetRecord> {
        const auto words = c->level_network().npc_network_words(word);
        if (!words) return std::nullopt;
        SpawnedNpcListing::NetRecord record;
        for (std::size_t i = 0; i < 3; ++i) record.position[i] = std::bit_cast<float>((*words)[i]);
        // Speed comes from word 4; word 3 is skipped, so the indices do not simply run on from the
        // position.
        record.speed = std::bit_cast<float>((*words)[4]);
        return record;
    };
    network.net_deactivate = [c](std::uint32_t key) {
        // The block is looked up inside the transaction, so the load pump cannot change the core
        // between finding it and deactivating it.
        c->run_load_transaction([c, key] { c->level_network().net_deactivate_npc(c->npc_control().npc_block_of_key(key)); });
    };
    network.deactivate_dead = [c](std::uint32_t key, std::uint8_t life_state, float health) {
        c->run_load_transaction(
            [c, key, life_state, health] { c->npc_control().deactivate_npc_network(key, life_state, health); });
    };
    // This keeps the same registry that the session's console_ids hook queries, so an id left in
    // it would still count as this console's object.
    network.console_object = [c](std::uint32_t id, bool made) {
        if (made)
            c->object_manager().local_object_ids.add(id);
        else
            c->object_manager().local_object_ids.erase(id);
    };
    network.object_of_key = [c](std::uint32_t key) { return c->object_manager().object_for_key(key); };
    network.build_remote_controller = [c](std::uint32_t key) {
        bool built = false;
        // The result comes back through a captured reference, as the step itself returns nothing.
        c->run_load_transaction([c, key, &built] { built = c->level_network().build_remote_npc_controller(key); });
        return built;
    };
    network.net_activate_tail = [c](std::uint32_t key) {
        c->run_load_transaction([c, key] { static_cast<void>(c->level_network().net_activate_tail(key)); });
    };
    // The orders captured for the level's releases, each named by its place
    // + 1 (0 names none).
    auto orders = std::make_shared<std::vector<lan::SpawnedNpcDeletion>>();
    const auto order_of =
        [orders](std::uint64_t deletion) -> const lan::SpawnedNpcDeletion& {
        // With two orders captured, 1 and 2 select places 0 and 1, while 0 and 3 throw.
        if (deletion == 0 || deletion > orders->size())
            throw std::out_of_range("LAN: no spawned NPC deletion order " +
                                    std::to_string(deletion));
        // The reference holds only until the next capture, whose push_back may move the list.
        return (*orders)[static_cast<std::size_t>(deletion - 1)];
    };
    network.capture_deletion = [c, orders](std::uint32_t key) -> std::uint64_t {
        c->run_load_transaction(
            [c, orders, key] { orders->push_back(c->npc_control().capture_spawned_deletion(key)); });
        // After the push the size is the new entry's place plus one, so the first capture returns
        // 1.
        return orders->size();
    };
    network.deletion_current = [c, order_of](std::uint64_t deletion) {
        return c->level_network().spawned_deletion_is_current(order_of(deletion));
    };
    network.delete_spawned = [c, order_of](std::uint64_t deletion,
                                           const GeneratorFrameNetwork::SpawnedTeardown& teardown) {
        return c->npc_control().delete_spawned_npc(order_of(deletion), teardown);
    };
    network.load_transaction = [c](const std::function<void()>& step) {
        c->run_load_transaction(step);
    };
    network.spawned_notice = [c](std::uint32_t generator, std::uint32_t key) {
        // Both the generator and the NPC need a block in the core; if either is missing, nothing
        // is sent and the caller gets false.
        if (!c->object_manager().generator_blocks.contains(generator) || !c->object_manager().npc_blocks.contains(key)) return false;
        c->level_network().send_spawned_npc_notice(generator, key);
        return true;
    };
    network.despawned_notice = [c](std::uint32_t generator, std::uint32_t key) {
        if (!c->object_manager().generator_blocks.contains(generator) || !c->object_manager().npc_blocks.contains(key)) return false;
        c->level_network().send_despawned_npc_notice(generator, key);
        return true;
    };
    return network;
}

// Here the placement rows are sent whole from word 5, whereas received_spawn_message reads angles
// from words 4 to 6, so the two layouts are not interchangeable.
lan::NpcSpawnRecord npc_spawn_record(const GeneratorSpawnMessage& message) {
    lan::NpcSpawnRecord record;
    record.words[0] = message.generator;
    record.words[1] = message.key;
    record.words[2] = message.health;
    record.words[3] = static_cast<std::uint32_t>(message.serial);
    record.words[4] = static_cast<std::uint32_t>(message.node);
    // Twelve floats fit in words 5 to 16; a longer basis would run into the position at word 17.
    for (std::size_t i = 0; i < message.basis.size(); ++i)
        record.words[5 + i] = std::bit_cast<std::uint32_t>(message.basis[i]);
    record.words[17] = std::bit_cast<std::uint32_t>(message.x);
    record.words[18] = std::bit_cast<std::uint32_t>(message.y);
    record.words[19] = std::bit_cast<std::uint32_t>(message.z);
    return record;
}

}  // namespace tovik::play::netbind
