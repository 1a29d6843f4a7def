#pragma once
// The level's scripted event objects in a LAN game. Before the NI event
// world is built its host learns that the game is networked, whether this
// console drives the objects (the session host does), and announces each
// local Play, Stop or Reset to the other consoles (the shuttle message).
// Once the world exists the core's receivers apply what the others
// announce: a received shuttle queues its play mode on the object (without
// announcing it again), a received camera switch activates or deactivates
// that camera as a network action. The receivers go with the level.
//
// Game thread only.

#include <cstdint>
#include <memory>

namespace tovik {
class NiEventWorld;
struct NiEventWorldHost;
}  // namespace tovik

namespace tovik::lan {
class LanNetCore;
}

namespace tovik::play::netbind {

// Fills the host's network members; before the world is built from it.
void network_ni_event_host(NiEventWorldHost& host, lan::LanNetCore& core);

class NiEventNetworkReceivers {
public:
    // `world` is the level's world slot, which a level reset may refill.
    NiEventNetworkReceivers(lan::LanNetCore& core, std::unique_ptr<NiEventWorld>& world);
    ~NiEventNetworkReceivers();
    NiEventNetworkReceivers(const NiEventNetworkReceivers&) = delete;
    NiEventNetworkReceivers& operator=(const NiEventNetworkReceivers&) = delete;

private:
    lan::LanNetCore& core_;
};

}  // namespace tovik::play::netbind
