#pragma once
// The sound requests' view of a LAN level: the core's sound traffic, and the
// actor-to-key lookups and remote players made from the level's network
// rosters.

#include "play_sound_requests.h"

namespace tovik::lan {
class LanNetCore;
}  // namespace tovik::lan

namespace tovik::play::netbind {
class LanActorKeys;
class NetworkRosters;
}  // namespace tovik::play::netbind

namespace tovik::play {

// The sound messages through the level's core.
class CoreLanSound final : public LanSoundCore {
public:
    explicit CoreLanSound(lan::LanNetCore& core) : core_(core) {}
    void broadcast_sound(bool stop, bool quip, std::int32_t kind, const std::string& name,
                         std::int32_t priority, std::uint32_t owner, std::uint8_t subtitle) override;
    void send_player_sound(std::uint16_t client, bool stop, std::int32_t type, const std::string& name,
                           std::int32_t priority, std::uint32_t owner, std::uint8_t flags) override;
    std::uint32_t local_player_key() const override;
    // The routing byte in place of a size; at most three values, the rest 0.
    void send_npc_message(std::uint32_t npc_key, std::uint8_t type, std::uint8_t routing,
                          const std::vector<std::uint32_t>& values) override;

private:
    lan::LanNetCore& core_;
};

// Fills the sound world's network binding from the rosters: the two
// lookups, one remote player per slot that has a proxy (its actor's full key
// from the world's actor table), and the actor keys of the mapped and the
// spawned NPCs. The rosters and lookups outlive the world's use of them.
void bind_sound_network(PlaySoundWorld& world, const netbind::NetworkRosters& rosters,
                        const netbind::LanActorKeys& keys);

}  // namespace tovik::play
