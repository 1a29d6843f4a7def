#pragma once
// Whether a body query's hit is a contact with a moving object the actor must
// be told about: an object coming down onto it, or one striking it faster
// than a threshold along the contact normal.

#include <array>
#include <cstdint>
#include <functional>

namespace tovik {

struct ActorContactEvent {
    std::uint64_t destination = 0;
    std::uint64_t source = 0;
    std::uint16_t code = 0;  // 1281 strike, 1282 coming down onto the actor
    std::int32_t value = 1;
    bool operator==(const ActorContactEvent&) const = default;
};

struct ActorContactQuery {
    std::uint8_t hit = 0;
    std::uint64_t destination = 0;  // the actor's own object; required
    std::array<char, 4> surface{'f', 'l', 'o', 'r'};
};

struct ActorContactHost {
    std::function<std::uint64_t()> hit_object;
    std::function<std::uint64_t(std::uint64_t object)> object_owner;
    std::function<bool(std::uint64_t object)> object_active;
    std::function<std::array<float, 4>(std::uint64_t owner)> object_motion;
    std::function<void(const std::array<char, 4>&)> set_surface;
    std::function<float()> contact_normal_z;
    std::function<std::uint64_t(std::uint32_t index)> standing_object;
    std::function<std::array<float, 4>()> own_motion;
    std::function<std::array<float, 4>()> contact_normal;
    std::function<void(const ActorContactEvent&)> report_contact;
};

struct ActorContactResult {
    std::uint8_t present = 0;
    ActorContactEvent event;
};

ActorContactResult detect_actor_contact(const ActorContactQuery& query,
                                        const ActorContactHost& host);

}  // namespace tovik
