#pragma once
// A LAN level's blasts between the consoles. Each blast this console sets
// off goes to the others (the ID 22 blast message) with its source's
// network key, its damage, its centre and its two flags; each one another
// console set off is applied here quietly: the same blast from the same
// source, sent on to nobody. Installed on the level's explosion world and
// core once the combat's blasts exist (a level without combat drops what
// it receives); taken back when this goes (before the combat).
//
// Game thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>

#include "lan_net_core.h"

namespace tovik {
class ActorWorld;
class ActorWorldBlastObjects;
class ExplosionWorld;
struct BlastRequest;
}  // namespace tovik

namespace tovik::play::netbind {

struct NetworkBlastWorld {
    lan::LanNetCore* core = nullptr;
    ActorWorld* world = nullptr;
    ActorWorldBlastObjects* objects = nullptr;
    ExplosionWorld* explosions = nullptr;
    // The LAN key of an actor index; 0 for an actor without one.
    std::function<std::uint32_t(std::uint64_t actor)> key_of_actor;
    std::ostream* out = nullptr;
};

// The blast's message to every client; nothing before the game started.
void send_network_blast(const NetworkBlastWorld& world, const BlastRequest& request);
// Another console's blast applied here without sending it on.
void receive_network_blast(const NetworkBlastWorld& world,
                           const lan::RemoteBlast& blast);

class LanNetworkBlasts {
public:
    explicit LanNetworkBlasts(NetworkBlastWorld world);
    ~LanNetworkBlasts();
    LanNetworkBlasts(const LanNetworkBlasts&) = delete;
    LanNetworkBlasts& operator=(const LanNetworkBlasts&) = delete;

private:
    NetworkBlastWorld world_;
};

class LevelLanSession;

// The blasts of a LAN level's combat over its session's core and keys.
// Without combat (no blast objects nor explosion world) a received blast
// is dropped with its line: nothing here could be hurt by it.
std::unique_ptr<LanNetworkBlasts> lan_network_blasts(LevelLanSession& lan, ActorWorld& world,
                                                     ActorWorldBlastObjects* objects,
                                                     ExplosionWorld* explosions, std::ostream& out);

}  // namespace tovik::play::netbind
