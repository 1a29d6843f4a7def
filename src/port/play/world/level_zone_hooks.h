#pragma once
// The play session's zone hooks: the frame's zone presence requests applied
// to NI event objects and PLR particle placements, the zone a position lies
// in (cached per actor), the environment switch of a type-5 box with its
// light objects and sky, and the lighting controller's pending flag handed
// to the frame's light state.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "hotbox_registry.h"
#include "level_lights.h"
#include "zone_tracker.h"

namespace tovik {
class NiEventWorld;
namespace particle {
class ParticleWorld;
}
}  // namespace tovik

namespace tovik::play {

struct PlrParticleRecord;
struct LevelSky;

struct ZonePresenceRequest {
    std::uint32_t id = 0;
    std::uint8_t present = 0;
};

// `ni_world` may be null.
void apply_zone_presence(std::span<const ZonePresenceRequest> requests,
                         std::vector<PlrParticleRecord>& placements,
                         particle::ParticleWorld& particles, NiEventWorld* ni_world,
                         std::ostream& trace);

// The zone an actor's position lies in, remembered per actor so the next
// question starts from it.
class ZonePositionCache {
public:
    // (1, the zone key's active flag, 0), or none when no zone holds the
    // position.
    std::optional<std::array<std::uint8_t, 3>> zone_of_position(const ZoneTracker& tracker,
                                                                const ZoneView& view,
                                                                std::uint64_t actor,
                                                                const std::array<float, 4>& position);
    const std::map<std::uint64_t, std::uint32_t>& entries() const { return cache_; }

private:
    std::map<std::uint64_t, std::uint32_t> cache_;
};

struct EnvironmentBoxWorld {
    LevelSky* sky = nullptr;  // its level lights are the environment controller
    ZoneView* zones = nullptr;  // null when the zone tracker has no zones
    std::ostream* trace = nullptr;
};

void apply_environment_box(EnvironmentBoxWorld& world, const HotboxEnvironmentAction& action);

}  // namespace tovik::play
