/*
 * Builds the test doubles under the core: a network library made of lambdas that record calls and
 * answer from RecordingLibrary's fields, and helpers that create a core or a loopback transport.
 * The lambdas capture the RecordingLibrary by pointer, so it must outlive the core; BuiltCore
 * declares it first, which gives that order. Answers are read when a call comes, so a test can
 * change them after building.
 */
#include "lan_core_fixture.h"

#include "console_address.h"
#include "lan_net_library.h"
#include "level_load_memory.h"
#include "lan_net_object_manager.h"

#include <exception>

namespace tovik::lan::test {

// Each call makes a fresh table over the same recorder, so routes and netmap keep what an earlier
// core left in them.
LanNetLibrary RecordingLibrary::library() {
    LanNetLibrary l;
    l.create_engine = [this](LanGameTransport&, std::function<std::uint64_t()>, HneCallback cb,
                             HneCall, std::uint32_t base) {
        routes.push_back("engine at " + hex8(base));
        engine_callback = std::move(cb);
        // There is no engine: the pointer is null, and the lambdas below ignore the engine they
        // are handed. The callback is kept for tests to invoke.
        return std::shared_ptr<LanHne>();
    };
    l.set_engine_callbacks = [this](LanHne*, std::uint32_t left, std::uint32_t connected) {
        routes.push_back("callbacks " + hex8(left) + " " + hex8(connected));
    };
    l.set_engine_log = [this](LanHne*, std::function<void(const std::string&)> log) {
        engine_log = std::move(log);
    };
    l.engine_api_call = [this](LanHne*, LevelLoadMemory&, std::uint32_t address,
                               std::span<const std::uint32_t>) {
        routes.push_back("engine api " + hex8(address));
        return 7u;
    };
    l.network_timer_setup = [this](LevelLoadMemory& m, LevelLoadHost& host) {
        // Recorded before timer_installs is looked at, so a refused attempt shows in the routes
        // too.
        routes.push_back("timer");
        // The console reports a refused registration as handler id -1.
        if (!timer_installs) return false;
        return host_call(host, m, 0x0010CE40, 9, 0x004292B0, 0) != 0xFFFFFFFFu;
    };
    l.write_net_library_constants = [this](LevelLoadMemory& m) {
        routes.push_back("constants");
        m.write(0x00497E50, 4, 10411);
    };
    l.serves_net_registration = [](std::uint32_t a) { return a == 0x00165BC0 || a == 0x00166000; };
    l.net_registration_call = [this](LevelLoadMemory& m, LevelLoadHost& host, std::uint32_t a,
                                     std::uint32_t sp) {
        // The cast requires the host to be the core itself; with a ForwardingHost it would be
        // undefined behaviour.
        routes.push_back("registration " + hex8(a) + " sp " + hex8(sp) + " now " +
                         hex8(static_cast<LanNetCore&>(host).stack_pointer));
        // With registers_messages off the call still answers 0, but the byte stays as it was.
        if (registers_messages) m.write(0x005723D0, 1, 1);
        return 0u;
    };
    l.serves_hne_library = [](std::uint32_t a) {
        return a == 0x004451B0 || a == 0x00300000 || a == 0x003FB650 || a == 0x003FBB10 ||
               a == 0x002EBAF8 || a == 0x002EBBA0;
    };
    l.hne_library_call = [this](LevelLoadMemory& m, LevelLoadHost& host, std::uint32_t a,
                                std::span<const std::uint32_t> args, std::uint32_t sp) {
        routes.push_back("library " + hex8(a) + " sp " + hex8(sp) + " args " +
                         std::to_string(args.size()));
        // An argument that was not passed reads as 0 instead of running past the span.
        const auto word = [&](std::size_t i) { return i < args.size() ? args[i] : 0u; };
        if (a == 0x003FB650) {
            // Registering a key again replaces its owner and block.
            netmap[word(0)] = {word(1), word(2)};
            return 0u;
        }
        if (a == 0x003FBB10) {
            // The object's slot, as the console's find answers it: the word
            // that holds the object.
            const auto found = netmap.find(word(0));
            // A key registered with block 0 counts as not found.
            if (found == netmap.end() || found->second.second == 0) return 0u;
            // The size is taken before the insertion, so the first key gets 0x01EE0000 and the
            // second 0x01EE0004; a key found again keeps its cell.
            const auto slot = netmap_slots.try_emplace(
                word(0), kNetmapSlots + 4 * static_cast<std::uint32_t>(netmap_slots.size()));
            // Written on each find, so the cell follows a key that was registered again with
            // another block.
            m.write(slot.first->second, 4, found->second.second);
            return slot.first->second;
        }
        if (a == 0x002EBAF8) {
            m.write(word(0), 4, 2);  // the host's slot
            return 0u;
        }
        if (a == 0x002EBBA0) {
            // The session host's slot, seen from a client; none leaves the cell.
            if (session_host_slot) m.write(word(1), 4, *session_host_slot);
            return 0u;
        }
        // Reached by the addresses without a branch above, 0x004451B0 and 0x00300000.
        if (library_routine) return library_routine(host, m);
        return join_answer;
    };
    l.client_connected = [this](LevelLoadMemory&, LevelLoadHost&, std::uint32_t a) {
        routes.push_back("connected " + hex8(a));
    };
    l.on_client_joined = [this](LevelLoadMemory&, LevelLoadHost&, std::uint32_t a) {
        routes.push_back("joined " + hex8(a));
    };
    l.on_session_started = [this](LevelLoadMemory&, LevelLoadHost&, std::uint32_t a) {
        routes.push_back("started " + hex8(a));
    };
    l.hne_thread_step = [this](std::uint32_t& state, LevelLoadMemory& m, LevelLoadHost& h) {
        routes.push_back("thread pass sp " + hex8(static_cast<LanNetCore&>(h).stack_pointer));
        if (thread_step) return thread_step(state, m, h);
        state = 1;
        return true;
    };
    l.network_timer_interrupt = [this](LevelLoadMemory& m, LevelLoadHost& h) {
        // Counted first, so a test's own handler body sees its run included.
        ++interrupts;
        if (timer_interrupt) timer_interrupt(m, h);
    };
    l.local_client_index = [this](LanHne*) { return local_index; };
    // Read from the field on each query, which lets a test shorten one delivery without building
    // another core.
    l.delivered_payload_length = [this](LanHne*) { return payload_length; };
    l.delivering_callback = [this](LanHne*) { return delivering_callback; };
    l.destroy_net_object = [this](LevelLoadMemory&, LevelLoadHost&, std::uint32_t block) {
        destroyed.push_back(block);
    };
    return l;
}

void BuiltCore::build(bool host) {
    // The old core goes first; otherwise the new one would be constructed on the shared transport
    // while the old one still used it.
    core.reset();
    core = std::make_unique<LanNetCore>(
        transport, [] { return std::uint64_t{0}; }, host, library.library());
}

void BuiltCore::build_with(std::span<const TranslatedRoutine> routines, bool host) {
    core.reset();
    LanNetLibrary l = library.library();
    // The span does not own the routines, so the array behind it must stay alive while they are in
    // use.
    l.routines = routines;
    core = std::make_unique<LanNetCore>(
        transport, [] { return std::uint64_t{0}; }, host, std::move(l));
}

void NpcCore::build_npc(std::uint32_t key, std::int32_t generator) {
    build_with(lan_translated_routines());
    core->object_manager().register_npc(key, generator);
    // Needs the registration above: at() throws for a missing key, so `block` is not left at 0
    // unnoticed.
    block = core->object_manager().npc_blocks.at(key);
}

std::uint32_t NpcCore::call(std::uint32_t address, std::vector<std::uint32_t> args) {
    return core->call(core->memory, address, args);
}

std::uint32_t NpcCore::rd(std::uint32_t address, std::uint32_t size) {
    return core->memory.read(address, size);
}

void NpcCore::wr(std::uint32_t address, std::uint32_t value, std::uint32_t size) {
    // The memory takes the size before the value, the reverse of this helper's order.
    core->memory.write(address, size, value);
}

// Returns the text of what `f` threw, or an empty string. The exception is caught here so that the
// pump is stopped before the test goes on.
std::string NpcCore::during_load_pump(const std::function<void()>& f) {
    core->start_load_pump();
    std::string error;
    try {
        f();
    } catch (const std::exception& e) {
        error = e.what();
    }
    core->stop_load_pump();
    return error;
}

std::unique_ptr<LanTransport> loopback_transport(LanLoopbackNetwork& network, unsigned address,
                                                 const char* name,
                                                 std::shared_ptr<std::uint64_t> now) {
    LanTransportConfig config;
    config.name = name;
    // The clock shares ownership of the counter, so it stays valid as long as the transport uses
    // it, and the test advances time by writing through its own pointer.
    config.clock = [now = std::move(now)] { return *now; };
    config.socket_factory = network.factory(address);
    return std::make_unique<LanTransport>(std::move(config));
}

}  // namespace tovik::lan::test
