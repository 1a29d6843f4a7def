#pragma once
// The blast objects of a small combat test level: one object ID per actor
// slot (100, 101, ...) and host objects whose health lives in a vector the
// test owns (every one present, at the origin).

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "actor_world.h"
#include "actor_world_blast_objects.h"

namespace tovik::test {

inline std::unique_ptr<ActorWorldBlastObjects> host_object_blast(
    ActorWorld& world, std::vector<std::pair<std::uint64_t, std::int32_t>> objects,
    std::vector<float>& health) {
    BlastObjectsSetup s;
    for (std::uint64_t i = 0; i < world.size(); ++i)
        s.object_ids.push_back(static_cast<std::int32_t>(100 + i));
    for (const auto& [handle, id] : objects) s.hosts.objects.push_back({handle, id});
    s.hosts.health = [&health](std::uint64_t j) { return health.at(j); };
    s.hosts.set_health = [&health](std::uint64_t j, float hp) { health.at(j) = hp; };
    s.hosts.present = [](std::uint64_t) { return true; };
    s.hosts.position = [](std::uint64_t) { return BlastVector{0, 0, 0, 1}; };
    return std::make_unique<ActorWorldBlastObjects>(world, std::move(s));
}

}  // namespace tovik::test
