#pragma once
// The level's 50 bullets. Every round a weapon fires lives in one entry until
// its flight and its tracer trail are over: the pool hands out handles
// (entry index + 1, 0 for none), links the pellets of one blast so that they
// share what happens to one of them, and flies every bullet once a frame,
// ending it at the static obstacle found at launch, at an actor or at the end
// of its range, with impacts, damage to static objects, the blasts of
// explosive rounds and the area of area rounds. Everything it does is
// reported as `BulletEvent`s; the combat world reaches everything else
// through a `BulletPoolHost` built for the call. The pool is a fixed array
// and a bullet's link list keeps its storage between bullets, so flying
// bullets allocates nothing per bullet.
//
// Error texts (std::runtime_error):
//   "Bullet request: no static LOS query (00148290)"
//   "Bullet request: no object ids"
//   "Bullet tracer: 003a2dd0 is not hosted"
//   "Bullet request: no tracer texture lookup (*00236f20(0x1a))"
//   "Bullet pool: invalid bullet handle"
//   "Bullet tracer: 003a2680 is not hosted", "Bullet tracer: 003a2400 is not hosted",
//   "Bullet tracer: emitter count is not hosted", "Bullet tracer: 003a2ba0 is not hosted",
//   "Bullet tracer: stop byte +6a is not hosted"
//   "Bullet update: no weak-handle check", "Bullet update: no effect id lookup (00236f20)",
//   "Bullet update: no static-object damage (+100)", "Bullet update: no actor class test",
//   "Bullet update: no blast (0021a200)",
//   "Bullet update: the hold block reads +58 of a null shooter (002775f8)",
//   "Bullet update: no controller query",
//   "Bullet update: no victim controller query (00277698)",
//   "Bullet update: no area object (0025a2d0)"
// and the texts of the scan, the impact decal and the band damage.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "bullet_records.h"
#include "combat_hosts.h"

namespace tovik {

inline constexpr std::size_t kBulletPoolSize = 50;

struct PooledBullet {
    std::uint8_t in_use = 0;
    std::uint8_t moving = 0;  // 0 once stopped; the trail may still be fading
    float traveled = 0;
    float speed = 0;      // units a second
    float remaining = 0;  // distance left to the static obstacle or the end of the range
    std::int32_t target_node = -1;
    std::int32_t penetration = 0;  // how many more actors it may pass through
    CombatMatrix frame{};          // row 1 the flight direction, row 3 the position
    std::uint64_t target = 0;
    std::int32_t target_id = -1;
    std::uint64_t shooter = 0;
    std::int32_t shooter_id = -1;
    std::uint64_t static_object = 0;
    std::int32_t static_object_id = -1;
    // Indexes of the other pellets of the same blast. Cleared, never freed,
    // when the entry is taken again.
    std::vector<std::uint64_t> links;
    std::optional<BulletStaticHit> static_hit;
    CombatPoint hit_point{};
    std::uint8_t hit = 0;
    std::uint8_t tracer = 0;
    std::uint8_t aim_view = 0;
    std::uint8_t may_hit_actors = 0;
    std::int32_t trail_texture = 0;
    std::uint8_t trail_phase = 0;
    std::int32_t weapon_id = 0;
    std::uint64_t trail = 0;  // 0 none
};

struct BulletPool {
    BulletPool();
    std::array<PooledBullet, kBulletPoolSize> bullets;
    std::uint8_t trail_phase = 0;  // 0, 4, 8, 12 in turn
};

// Adds one bullet; 1..50, or 0 (and a kind-1 event) when every entry is taken.
std::uint64_t request_bullet(BulletPool& pool, const ShotRequest& shot,
                             const WeaponDatabase& database, const BulletPoolHost& host,
                             std::vector<BulletEvent>& events);
// Appends b's index to a's links.
void link_bullets(BulletPool& pool, std::uint64_t a, std::uint64_t b);

// Flies every bullet in use, in index order.
void update_bullets(BulletPool& pool, float elapsed, const WeaponDatabase& database,
                    const BulletPoolHost& host, std::vector<BulletEvent>& events);
void update_bullet(BulletPool& pool, std::uint64_t index, float elapsed,
                   const WeaponDatabase& database, const BulletPoolHost& host,
                   std::vector<BulletEvent>& events);
// The blast of an explosive round; true when one went off.
bool bullet_blast(const PooledBullet& bullet, std::uint64_t index, const WeaponRecord& record,
                  const BulletPoolHost& host, std::vector<BulletEvent>& events);
// Whether the bullet stops now; runs the area end of area rounds.
bool bullet_end(const PooledBullet& bullet, std::uint64_t index, std::uint64_t victim, bool ended,
                const WeaponRecord& record, const BulletPoolHost& host,
                std::vector<BulletEvent>& events);
// The shooter while it still passes the weak-handle check, else 0.
std::uint64_t live_shooter(const PooledBullet& bullet,
                           const std::function<bool(std::uint64_t, std::int32_t)>& handle_valid);

}  // namespace tovik
