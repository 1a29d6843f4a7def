// Generator notices as a LAN level's receive pump hands them on, over any
// bytes: each eight bytes make one notice the core's receive queued for a
// message of client 1 (its kind, flags, value, the generator and the object
// it addresses, and whether its record is still a live block of the core's
// heap), and the pump delivers them, in order, to the generator notice
// routine over recording hosts (the mission scripts take some; a generator
// the world lost, an object that is no generator's). A notice the routine
// refuses is dropped with a line naming its sender and the notices after it
// go on: an error out of the pump, which would end the level, is a finding,
// as is a crash.
//
// (The notices stand for what the core's door passed: a GeneratorData's
// kind is one of four there, which a peer's bytes here need not keep.)

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>

#include "generator_spawn_lan.h"
#include "lan_core_fixture.h"
#include "lan_frame_exchange.h"
#include "lan_net_c_library.h"
#include "lan_net_core.h"
#include "lan_net_received.h"
#include "lan_net_system_messages.h"
#include "npc_books.h"
#include "path_world.h"

namespace {

struct Pump {
    tovik::lan::test::BuiltCore door;
    std::uint32_t block = 0;
    tovik::NpcBooks books;
    tovik::GeneratorNoticeHosts hosts;
    bool scripts_take = false;

    Pump() {
        door.build(true);
        tovik::lan::LanNetCore& core = *door.core;
        block = core.c_library().heap_allocate(0x40);
        core.memory.write(block + 4, 4, 0xBEBAAFDEu);
        core.memory.write(block + 0x0C, 4, 0x00030005u);
        hosts.network_game = true;
        hosts.mission_scripts = true;
        hosts.notice_target = [](std::uint32_t object) -> std::optional<std::uint32_t> {
            if (object == 0x01d39000) return 20;
            if (object == 0x01d39100) return 21;  // a generator the world lost
            return std::nullopt;
        };
        hosts.deliver_data = [this](std::uint32_t) { return scripts_take; };
        hosts.deliver_notice = [this](std::uint32_t, std::uint8_t,
                                      const std::function<std::optional<std::uint32_t>()>& npc) {
            static_cast<void>(npc());
            return scripts_take;
        };
        hosts.prelogic_notice = [](const tovik::GeneratorNotice&, std::uint32_t) {};
        hosts.generator_exists = [](std::uint32_t g) { return g == 20; };
        hosts.apply_data = [](std::uint32_t, std::uint8_t, std::int32_t) {};
        hosts.net.npc_word = [] { return std::optional<std::uint32_t>(0x01450001); };
        hosts.net.projection_registered = [](std::uint32_t) { return false; };
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Pump p;
    tovik::lan::LanNetCore& core = *p.door.core;
    constexpr std::uint32_t kObjects[] = {0x01d39000, 0x01d39100, 0x01d39200, 0};
    for (std::size_t at = 0; at + 8 <= size && at < 8 * 64; at += 8) {
        const std::uint8_t* n = data + at;
        tovik::lan::GeneratorNotice notice;
        notice.client = 1;
        notice.kind = n[0];
        notice.flag_a = n[1] & 1;
        notice.flag_b = (n[1] >> 1) & 1;
        notice.value = static_cast<std::uint32_t>(n[2] | n[3] << 8 | n[4] << 16 | n[5] << 24);
        notice.object = kObjects[n[6] % 4];
        notice.generator_key = 0x00040001u + (n[6] >> 2) % 3;
        notice.target = (n[7] & 1) != 0 ? p.block : p.block + 0x20;
        notice.order = tovik::next_message_sequence();
        core.system_messages().generator_notices.push_back(notice);
    }
    p.scripts_take = size > 0 && (data[size - 1] & 0x80) != 0;
    tovik::play::netbind::LanReceivePump pump{
        &core, {}, {}, [&](const tovik::lan::GeneratorNotice& n) {
            tovik::deliver_generator_notice(p.books, tovik::play::netbind::generator_notice(n),
                                            p.hosts);
        }};
    try {
        tovik::play::netbind::run_lan_receive_pump(pump, 15);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the pump ended the level: %s\n", e.what());
        __builtin_trap();
    }
    core.log_lines.clear();
    return 0;
}
