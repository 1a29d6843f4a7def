#pragma once
// The level's scripted event objects in a LAN game. Before the NI event
// world is built its host learns that the game is networked, whether this
// console drives the objects (the session host does), and announces each
// local Play, Stop or Reset to the other consoles (the shuttle message),
// and the session host each camera it switched on or off.
// Once the world exists the core's receivers apply what the others
// announce: a received shuttle queues its play mode on the object (without
// announcing it again), a received camera switch activates or deactivates
// that camera as a network action. The receivers go with the level.
// A beam or a sighting another console's object made reaches this
// console's object as a network BeamMsg or HumanSeenMsg, whose handlers give
// the scripts the actor it names when that actor is still the one it named.
//
// Game thread only.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>

namespace tovik {
class NiEventWorld;
struct NiEventWorldHost;
}  // namespace tovik

namespace tovik {
class MissionScriptHost;
}

namespace tovik::lan {
class LanNetCore;
}

namespace tovik::play {
struct ReceivedWorldMessages;
}

namespace tovik::play::netbind {

// Fills the host's network members; before the world is built from it.
// Each announce is told on `out`. A joiner's beam hit goes to the session
// host with the key `key_of_actor` gives the player it crossed.
void network_ni_event_host(NiEventWorldHost& host, lan::LanNetCore& core,
                           std::function<std::uint32_t(std::uint64_t actor)> key_of_actor,
                           std::ostream& out);
// The host's handlers of a BeamMsg and a HumanSeenMsg from the network: the
// scripts hear them with the actor their (script ID, generation) names,
// none when it names nobody or somebody else now.
void network_ni_event_scripts(NiEventWorldHost& host, MissionScriptHost& scripts);

// While it lives, the received beams and sightings of the network event
// step go to `world`.
class NiEventReceivedNotices {
public:
    NiEventReceivedNotices(ReceivedWorldMessages& messages, NiEventWorld& world);
    ~NiEventReceivedNotices();
    NiEventReceivedNotices(const NiEventReceivedNotices&) = delete;
    NiEventReceivedNotices& operator=(const NiEventReceivedNotices&) = delete;

private:
    ReceivedWorldMessages& messages_;
};

class NiEventNetworkReceivers {
public:
    // `world` is the level's world slot, which a level reset may refill;
    // what the receivers take is told on `out`.
    NiEventNetworkReceivers(lan::LanNetCore& core, std::unique_ptr<NiEventWorld>& world,
                            std::ostream& out);
    ~NiEventNetworkReceivers();
    NiEventNetworkReceivers(const NiEventNetworkReceivers&) = delete;
    NiEventNetworkReceivers& operator=(const NiEventNetworkReceivers&) = delete;

private:
    lan::LanNetCore& core_;
};

}  // namespace tovik::play::netbind
