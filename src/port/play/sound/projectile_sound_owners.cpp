/*
 * Puts the throw world in front of two of the sound host's owner queries. Each factory returns a
 * function that owns the earlier query and fetches the throw world anew at each call, so a world
 * that appears or goes away later is noticed. The serial query claims the whole identity range,
 * the view query only items in flight.
 */
#include "projectile_sound_owners.h"

#include <stdexcept>
#include <utility>

#include "throw_world.h"

namespace tovik::play {
namespace {

const ThrowWorld* throw_world_of(const ThrowWorldSlot& throws) {
    return throws ? throws() : nullptr;
}

// The range is half open: with a first identity of 100 and an end of 103, it holds 100 to 102.
bool in_item_range(const ThrowWorld& world, std::uint32_t object) {
    return object >= world.config().first_identity && object < world.end_identity();
}

// Checked only when a key is passed on, so wrapping an empty query raises nothing until then.
template <class Answer>
Answer ask_previous(const std::function<Answer(std::uint32_t)>& previous, std::uint32_t object,
                    const char* what) {
    if (!previous) {
        throw std::logic_error(std::string("Projectile sound owners: the previous ") + what +
                               " is not set");
    }
    return previous(object);
}

}  // namespace

std::function<std::uint32_t(std::uint32_t)> projectile_owner_serial(
    ThrowWorldSlot throws, std::function<std::uint32_t(std::uint32_t)> previous) {
    return [throws = std::move(throws), previous = std::move(previous)](std::uint32_t object) {
        // The 0 for a landed item is final. Passed on to SoundOwners, its identity could end in
        // the error for an unknown actor.
        if (const ThrowWorld* world = throw_world_of(throws);
            world != nullptr && in_item_range(*world, object))
            return world->in_flight(object) != nullptr ? object : 0u;
        return ask_previous(previous, object, "owner serial");
    };
}

std::function<GameSoundOwnerView(std::uint32_t)> projectile_owner_view(
    ThrowWorldSlot throws, std::function<GameSoundOwnerView(std::uint32_t)> previous) {
    return [throws = std::move(throws), previous = std::move(previous)](std::uint32_t object) {
        if (const ThrowWorld* world = throw_world_of(throws)) {
            if (const ThrownItem* item = world->in_flight(object)) {
                GameSoundOwnerView view;
                view.enabled = 1;
                view.present = 1;
                view.retired = 0;
                view.kind = 3;
                view.position = item->position;
                return view;
            }
        }
        return ask_previous(previous, object, "owner view");
    };
}

}  // namespace tovik::play
