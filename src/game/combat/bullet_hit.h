#pragma once
// A bullet that reached an actor: whether a stray round touches a bystander
// at all, which body zone it strikes (from the hit volumes or the designated
// target node), whether friendly fire is held back, what the victim is told,
// how much damage it takes and whether the round stops in it. The result is
// the zone, 0 when the actor was not hit; what is to be reported goes out as
// `BulletHitNotice`s.
//
// Error texts (std::runtime_error):
//   "Bullet hit: shooter description does not match the request"
//   "Bullet hit: damage that is not finite", "Bullet hit: no game RNG"
//   "Bullet hit: the actor hit volumes (00188140) are not resolved"
//   "Bullet hit: more than 8 hit nodes", "Bullet hit: no victim life state"
//   "Bullet hit: no victim damage virtual"

#include <cstdint>
#include <optional>
#include <vector>

#include "combat_hosts.h"

namespace tovik {

struct BulletVictim {
    std::uint64_t victim = 0;
    std::uint8_t player = 0;
    std::uint8_t known = 0;  // `player` counts only when set
    std::int32_t combat_word = 0;
    std::uint8_t invulnerable = 0;
    std::uint8_t is_agent = 0;
};

struct BulletSource {
    std::uint64_t shooter = 0;
    std::uint8_t controlled = 0;  // its hits do damage only when set
    std::uint8_t player = 0;
    std::uint64_t target = 0;  // the shooter's designated target
    std::uint8_t is_agent = 0;
    std::uint8_t is_actor = 0;
};

// The position of each skeleton node in the order the hit node index counts.
inline constexpr std::uint8_t kBulletHitNodeOrder[21] = {0,  2,  5, 9, 14, 8,  13, 17, 19, 10, 15,
                                                         18, 20, 1, 4, 7,  12, 3,  6,  11, 16};

// 0 not hit, else zone 1..4.
std::int32_t bullet_hit_actor(const BulletVictim& victim, const std::optional<BulletSource>& source,
                              BulletHitRequest& request, const BulletHitHost& host,
                              std::vector<BulletHitNotice>& notices);

}  // namespace tovik
