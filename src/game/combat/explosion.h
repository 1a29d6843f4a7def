#pragma once
// Every explosion of the game goes through ExplosionWorld::blast: it asks the
// blast-object registry for everything a blast can hurt, picks the victims
// inside the outer radius, scales their damage linearly between the inner
// and the outer radius and schedules each hit on the script scheduler, later
// the farther the victim stands (the wave travels 150 units a second). In a
// network game a locally caused blast is also forwarded to the network.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tovik {

class ScriptScheduler;

using BlastVector = std::array<float, 4>;

// An object that may have gone away: valid while its object ID still matches.
struct ObjectWeakHandle {
    std::uint64_t handle = 0;
    std::int32_t object_id = 0;
    bool operator==(const ObjectWeakHandle&) const = default;
};

struct BlastSource {
    ObjectWeakHandle who;
    bool controlled = false;  // driven on this machine
    BlastVector position{};
    bool operator==(const BlastSource&) const = default;
};

struct BlastRequest {
    std::optional<BlastSource> source;
    std::uint32_t damage = 0;
    bool explosion_kind = false;  // victims get kind 2 when set, 13 when clear
    std::optional<BlastVector> centre;
    bool skip_humans = false;
    bool local_only = false;
    float strength = 0.0f;
    float inner_radius = 0.0f;
    float outer_radius = 0.0f;
};

struct BlastDamageEvent {
    std::int32_t delay_ms = 0;
    ObjectWeakHandle victim;
    std::int32_t amount = 0;
    ObjectWeakHandle source;  // handle 0 and object ID -1 without one
    std::uint8_t kind = 0;    // 0, 2 or 13
    BlastVector centre{};
    bool operator==(const BlastDamageEvent&) const = default;
};

struct BlastResult {
    BlastVector centre{};
    float inner_radius = 0.0f;
    float tremor_outer = 0.0f;  // twice the outer radius
    std::vector<BlastDamageEvent> events;
};

struct BlastHit {
    std::uint64_t victim = 0;
    std::uint64_t source = 0;
    std::uint8_t blast = 0;
    std::uint8_t kind = 0;
    BlastVector centre{};
    float amount = 0.0f;
    bool operator==(const BlastHit&) const = default;
};

struct BlastObject {
    ObjectWeakHandle who;
    bool is_actor = false;
    bool enabled = false;
    bool present = false;
    bool retired = false;
    bool controlled = false;
    bool is_player = false;
    bool player_known = false;
    float hit_points = 0.0f;
    BlastVector stored_position{};
    std::function<BlastVector()> position_of;  // empty: stored_position holds
};

// Everything a blast can hurt, and how a hit lands on it.
class BlastObjects {
public:
    virtual ~BlastObjects() = default;
    virtual std::vector<BlastObject> registry() = 0;
    virtual bool is_live(const ObjectWeakHandle& who) = 0;
    virtual void apply_hit(const BlastHit& hit) = 0;
    virtual BlastSource lookup_object(std::uint64_t handle) = 0;
};

struct PastBlast {
    BlastVector centre{};
    float inner_radius = 0.0f;
    float tremor_outer = 0.0f;
};

class ExplosionWorld {
public:
    ExplosionWorld(BlastObjects& objects, ScriptScheduler& scheduler);

    void set_network(bool network_game, std::function<void(const BlastRequest&)> sender);
    // The console's host-role byte, refreshed by every producer before a blast.
    void set_host(bool host) { host_ = host; }

    BlastResult blast(const BlastRequest& request, bool remote);
    BlastResult create_blast(std::uint64_t source, std::uint32_t damage, float strength,
                             float inner_radius, float outer_radius);

    const std::vector<PastBlast>& past_blasts() const { return past_; }
    std::uint64_t hits_delivered() const { return hits_delivered_; }

private:
    BlastResult victims(const BlastRequest& request, const std::vector<BlastObject>& registry,
                        bool skip_dead) const;
    void deliver(const BlastDamageEvent& event);

    BlastObjects& objects_;
    ScriptScheduler& scheduler_;
    bool network_game_ = false;
    bool host_ = true;
    std::function<void(const BlastRequest&)> sender_;
    std::vector<PastBlast> past_;
    std::uint64_t hits_delivered_ = 0;
};

}  // namespace tovik
