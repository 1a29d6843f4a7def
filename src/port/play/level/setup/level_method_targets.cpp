#include "level_method_targets.h"

#include <vector>

#include "actor_world.h"
#include "hotbox_registry.h"
#include "lan_actor_keys.h"
#include "level_load_steps.h"
#include "ni_event_world.h"
#include "npc_books.h"
#include "population.h"
#include "solo_actor_simulation.h"

namespace tovik::play {

MethodTargets level_method_targets(LevelLoad& load, const NiEventWorld* ni_world,
                                   const netbind::LanActorKeys& keys,
                                   std::function<std::uint64_t(std::int32_t id)> host_object) {
    return [&load, ni_world, &keys, host_object = std::move(host_object)](
               std::uint32_t id) -> std::optional<std::uint64_t> {
        ActorWorld& world = *load.actors->world;
        const Population& population = load.population.population;
        // The books as the figures stand now: generators add figures during
        // the level, and the object-ID table has one entry per actor (-1 for
        // an actor no figure stands for, which no method names).
        std::vector<std::int32_t> actor_ids(world.size(), -1);
        std::vector<RemoteHumanBook> remote_humans;
        for (const auto& figure : load.npc_figures) {
            if (!figure || !figure->actor || *figure->actor >= world.size()) continue;
            actor_ids[*figure->actor] = static_cast<std::int32_t>(figure->actor_id);
            if (figure->kind == LevelNpcFigure::Kind::remote_human)
                remote_humans.push_back({static_cast<std::uint32_t>(*figure->actor), figure->actor_id, false});
        }
        NpcBooks books;
        books.remote_humans = remote_humans;
        books.actor_ids = actor_ids;
        books.deleted = [&world](std::uint64_t actor) { return world.deleted(actor); };
        books.in_traversal = [&world](std::uint64_t actor) { return world.traversable(actor); };
        MethodTargetHost host;
        host.population = &population;
        host.actor_of_key = [&keys](std::uint32_t key) { return keys.actor_of_lan_key(key); };
        host.valid = [&world](std::uint64_t actor) { return actor < world.size(); };
        host.host_object = [&host_object](std::uint32_t object) {
            return host_object && host_object(static_cast<std::int32_t>(object)) != 0;
        };
        host.ni_object = [ni_world, &population](std::uint32_t object) -> std::optional<std::uint32_t> {
            if (ni_world == nullptr || !ni_world->contains(object)) return std::nullopt;
            for (std::size_t i = 0; i < population.event_objects.size(); ++i)
                if (population.event_objects[i].id == object) return static_cast<std::uint32_t>(i);
            return std::nullopt;
        };
        // The level keeps no object map of hosted objects apart from its
        // population's GOBs, which the books search above.
        host.hosted_object = [](std::uint32_t) -> std::optional<std::uint32_t> { return std::nullopt; };
        host.live_box = [&world, &load](std::uint32_t object) -> std::optional<std::uint32_t> {
            const auto box = world.actor(load.actors->player).hotboxes().find_box(static_cast<std::int32_t>(object));
            if (!box) return std::nullopt;
            return static_cast<std::uint32_t>(*box);
        };
        // No class of live object has a lookup host of its own here.
        host.method_class_known = [](std::uint32_t) { return false; };
        return population_method_target(books, host, id);
    };
}

}  // namespace tovik::play
