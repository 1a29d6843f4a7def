#pragma once
// The LAN core's appearance codec in a LAN level: with the level's part
// cache the core turns the local player's 1088-byte appearance block into
// its compact bytes for the creation message the other consoles receive
// (0x004073c0), and rebuilds a block from the compact bytes a peer sent
// (0x00406ec0). A peer's compact bytes this console cannot read leave the
// block as it was, with a line, and the game goes on.
//
// The core outlives the codec, which takes both services off it again.
// Game thread only.

#include <cstdint>
#include <memory>
#include <ostream>

#include "agent_part_cache.h"
#include "appearance_block.h"

namespace tovik::lan {
class LanNetCore;
}

namespace tovik::play::netbind {

class LanAppearanceCodec {
public:
    // Publishes `player` as the local player's appearance block.
    LanAppearanceCodec(lan::LanNetCore& core, std::shared_ptr<const AgentPartCache> cache,
                       const AppearancePacking& player, std::ostream& out);
    ~LanAppearanceCodec();
    LanAppearanceCodec(const LanAppearanceCodec&) = delete;
    LanAppearanceCodec& operator=(const LanAppearanceCodec&) = delete;

private:
    lan::LanNetCore& core_;
};

}  // namespace tovik::play::netbind
