/*
 * Applies generator messages from other consoles to the local generator world. Installation puts
 * two callbacks on the core, one for enabling and disabling, one for activation and deactivation.
 * Each finds the generator by id, obtains a network host from the world and passes both to the
 * world's own network step. An unknown id or a world without a network host throws before any
 * generator state is changed.
 */
#include "generator_network_receivers.h"

#include <sstream>
#include <stdexcept>
#include <string>

#include "generator_world.h"
#include "lan_net_core.h"
#include "lan_net_engine_objects.h"

namespace tovik::play {

namespace {

// Calls the world's factory for each message and keeps no host between messages; `what` names the
// receiver in the error.
GeneratorNetHost fresh_net_host(GeneratorWorld& world, const char* what) {
    if (!world.net_host)
        throw std::runtime_error(std::string(what) +
                                 ": the generator world has no network host (LanNetCore::generator_net_host)");
    return world.net_host();
}

}  // namespace

void receive_generator_switch(GeneratorWorld& world, std::ostream& out, std::uint32_t generator,
                              std::int32_t client, bool enable) {
    GeneratorState* state = world.find(generator);
    if (state == nullptr)
        throw std::runtime_error("LAN: a generator message for generator " + std::to_string(generator) +
                                 " the world does not host");
    // Read before the message is applied, since the line below reports the change. Held as
    // unsigned so that the stream prints a number and not a character.
    const unsigned before = state->enabled;
    const GeneratorNetHost host = fresh_net_host(world, "receive_generator_switch");
    GeneratorWorld::activation_message_network(*state, host, enable, client);
    // The mask is formatted in its own stream so that std::hex does not stick to `out` and turn
    // later numbers hexadecimal.
    std::ostringstream mask;
    mask << std::hex << state->interest_mask;
    out << "LAN (132ln5h11): " << (enable ? "cEnableMsg -> generator " : "cDisableMsg -> generator ") << generator
        << " from client " << client << (enable ? ": 00220e60" : ": 00220d00") << " +2c " << before << " -> "
        << unsigned{state->enabled} << ", +cc 0x" << mask.str() << "\n";
}

void receive_generator_activation(GeneratorWorld& world, std::uint32_t generator, bool activate) {
    GeneratorState* state = world.find(generator);
    if (state == nullptr)
        throw std::runtime_error("LAN: an activation message for generator " + std::to_string(generator) +
                                 " the world does not host");
    const GeneratorNetHost host = fresh_net_host(world, "receive_generator_activation");
    if (activate) {
        // The network's presence step alone leaves the generator absent here
        // and it would never spawn; it is present on this console first.
        GeneratorWorld::mark_present(*state);
        GeneratorWorld::enter_zone_network(*state, host);
    } else {
        // A peer's activation without enable: the generator's information
        // goes out while it is still present, then it leaves.
        GeneratorWorld::leave_zone_network_late(*state, host);
    }
}

void install_generator_receivers(lan::LanNetCore& core, GeneratorWorld& world, std::ostream& out) {
    // The callbacks stay on the core after this function returns, so they carry plain pointers to
    // the world and stream. Installing again replaces the earlier pair.
    GeneratorWorld* generators = &world;
    std::ostream* lines = &out;
    core.engine_objects().generator_remote_enable = [generators, lines](std::uint32_t id, std::uint32_t client, bool enable) {
        // The client number becomes signed here: 0xFFFFFFFF arrives as -1 and is printed that way.
        receive_generator_switch(*generators, *lines, id, static_cast<std::int32_t>(client), enable);
    };
    core.engine_objects().generator_activation = [generators](std::uint32_t id, bool activate) {
        receive_generator_activation(*generators, id, activate);
    };
}

}  // namespace tovik::play
