#pragma once
// An area a thrown item leaves where it lands (flash, fire, gas and further
// clouds), as the throw world keeps it, and the 72-byte record of one thing
// an area did. The area rules that start, step and end areas fill them.

#include <array>
#include <cstdint>

#include "explosion.h"
#include "weapon_discharge.h"

namespace tovik {

struct ThrownArea {
    std::uint64_t id = 0;
    CombatPoint centre{};
    std::uint32_t weapon_id = 0;
    ObjectWeakHandle source{0, -1};  // handle 0 and object ID -1 when nobody
    float age = 0.0f;
    bool ended = false;
    bool full_size = false;
    bool blocks_sight = false;
    std::array<CombatPoint, 4> extents{};  // the cloud's probe points along +y, -y, +x, -x
    friend bool operator==(const ThrownArea&, const ThrownArea&) = default;
};

// Kinds: 0 flash started, 1 sight probe, 2 node position asked, 3 set on
// fire, 4 flash exposure, 5 blinding, 6 a statistic of the thrower (value_a),
// 7 queued cloud effect, 8 kind-6 cloud reached an actor, 9 ended, 10 end fade.
struct AreaEvent {
    std::uint32_t kind = 0;
    std::uint64_t actor = 0;
    std::uint64_t source = 0;
    std::uint32_t value_a = 0;
    std::uint32_t value_b = 0;
    float amount = 0.0f;
    CombatPoint from{};
    CombatPoint delta{};
    friend bool operator==(const AreaEvent&, const AreaEvent&) = default;
};

}  // namespace tovik
