/*
 * Connects a level's scripted event objects to the LAN core in two steps. The host is filled
 * before the world is built, and the receivers then route incoming play modes and camera switches
 * into whatever world the slot holds at that moment.
 */
#include "ni_event_network.h"

#include <iostream>

#include "lan_net_core.h"
#include "ni_event_world.h"
#include "world_message_routing.h"

namespace tovik::play::netbind {

void network_ni_event_host(NiEventWorldHost& host, lan::LanNetCore& core) {
    host.networked = true;
    // The session host drives the objects.
    host.default_authority = core.memory.read(WorldLanCore::kSessionHostByte, 1) != 0;
    lan::LanNetCore* lan = &core;
    host.play_announce = [lan](std::uint32_t id, std::uint32_t mode) {
        static_cast<void>(lan->send_ni_shuttle(id, static_cast<std::int32_t>(mode)));
    };
}

NiEventNetworkReceivers::NiEventNetworkReceivers(lan::LanNetCore& core,
                                                 std::unique_ptr<NiEventWorld>& world)
    : core_(core) {
    // The slot's address is captured, not the world's, so after a level reset the receivers reach
    // the new world, and while the slot is empty they drop what arrives.
    std::unique_ptr<NiEventWorld>* slot = &world;
    core.run_load_transaction([&core, slot] {
        // A value for an object this level does not have changes nothing.
        core.ni_shuttle_receiver = [slot](std::uint32_t id, std::uint32_t mode) {
            if (*slot) static_cast<void>((*slot)->apply_remote_play_mode(id, mode));
        };
        core.ni_event_camera_receiver = [slot](std::uint32_t id, bool activate) {
            // camera_action takes the opposite sense, so activate true is passed as false.
            if (*slot) static_cast<void>((*slot)->camera_action(id, !activate, true));
        };
    });
}

NiEventNetworkReceivers::~NiEventNetworkReceivers() {
    // A destructor is noexcept by default, so an exception leaving it would end the program.
    try {
        core_.run_load_transaction([this] {
            core_.ni_shuttle_receiver = nullptr;
            core_.ni_event_camera_receiver = nullptr;
        });
    } catch (const std::exception& e) {
        std::cerr << "NI event network teardown: " << e.what() << "\n";
    }
}

}  // namespace tovik::play::netbind
