/*
 * Wraps disc reads, late-filled predicate slots and simulation state as function objects for the
 * level load and the actor world. The slot forwarders test their slot on every call, so one
 * assigned after the forwarder was built takes effect at the next call. A slot's owner must
 * therefore keep it at the same address.
 */
#include "level_load_callbacks.h"

#include <ostream>
#include <stdexcept>

#include "actor_world_random.h"
#include "host_slot.h"

namespace tovik::play {

namespace {

const std::string& member_at(const IndexedArchive& archive, std::uint64_t index) {
    // With 3 members, index 2 passes and 3 throws. The test uses the full 64 bits, before the
    // narrowing to size_t.
    if (index >= archive.members.size()) {
        throw std::out_of_range("HOG member index " + std::to_string(index) +
                                " is past the archive's " + std::to_string(archive.members.size()) +
                                " members");
    }
    return archive.members[static_cast<std::size_t>(index)];
}

}  // namespace

// The closure owns its copy of the path; only the disc must outlive it.
ArchiveMemberReader read_archive_member(DiscImage& disc, DiscPath archive) {
    return [&disc, archive = std::move(archive)](const std::string& member) {
        return disc.read_hog_member(archive, member);
    };
}

IndexedArchive index_archive(DiscImage& disc, DiscPath archive) {
    // The names are read before the path is moved into the result; the other way round, hog_index
    // would get a moved-from path.
    std::vector<std::string> members = disc.hog_index(archive);
    return IndexedArchive{std::move(archive), std::move(members)};
}

// Holds a reference to the whole IndexedArchive, so it must not be built over a temporary.
IndexedMemberReader read_member_by_index(DiscImage& disc, const IndexedArchive& archive) {
    return [&disc, &archive](std::uint64_t index) {
        return disc.read_hog_member(archive.archive, member_at(archive, index));
    };
}

AfterMemberReader read_after_member(DiscImage& disc, const IndexedArchive& archive) {
    return [&disc, &archive](std::uint64_t index, std::uint64_t limit) {
        return disc.read_after_hog_member(archive.archive, member_at(archive, index), limit);
    };
}

std::function<bool(std::uint32_t)> geometry_filter(const GeometryPredicate& slot) {
    return [&slot](std::uint32_t value) { return !slot || slot(value) != 0; };
}

std::function<bool(std::uint64_t)> owner_filter(const OwnerPredicate& nie_slot,
                                                const OwnerPredicate& object_slot) {
    return [&nie_slot, &object_slot](std::uint64_t handle) {
        // Both ends belong to the range: 0xafffffff asks the NIE slot, while 0xb0000000, the
        // address of population object 0, asks the object slot.
        if (handle >= kNieHandleFirst && handle <= kNieHandleLast) {
            return nie_slot ? nie_slot(handle) : false;
        }
        return object_slot ? object_slot(handle) : true;
    };
}

std::function<void(std::uint64_t, std::uint64_t)> record_contact(ContactQueue& queue,
                                                                 std::ostream& out) {
    return [&queue, &out](std::uint64_t actor, std::uint64_t other) {
        // Every contact is queued, repeats included; the set only limits the log line. Pairs are
        // ordered, so (1, 2) and (2, 1) each print once.
        if (queue.pairs != nullptr) queue.pairs->emplace_back(actor, other);
        if (queue.logged.emplace(actor, other).second) {
            out << "Actor contact (001e7f40): actor " << actor << " adjusted against actor "
                << other << "; action 7 queued to the AI Sound System (0016b380)\n";
        }
    };
}

std::function<std::uint32_t()> world_random(std::uint64_t& random_state) {
    return [&random_state] { return next_random(random_state); };
}

std::function<std::optional<std::array<float, 16>>(std::uint64_t)> geometry_matrix(
    const SoloCollisionWorld& collision) {
    return [&collision](std::uint64_t geometry) { return collision.geometry(geometry); };
}

std::function<std::optional<std::array<float, 4>>()> player_position(SoloActorSimulation& player) {
    return [&player]() -> std::optional<std::array<float, 4>> {
        const Float4 p = player.position();
        return std::array<float, 4>{p[0], p[1], p[2], p[3]};
    };
}

std::function<bool(std::uint32_t)> objective_open(const ObjectiveStages* stages) {
    return [stages](std::uint32_t id) {
        if (stages == nullptr) return false;
        const ObjectiveStages::Record* record = stages->objective(id);
        // An unknown id yields a null record and counts as not open.
        return record != nullptr && !record->removed && record->outcome == 0;
    };
}

std::function<void(std::uint32_t)> route_manager_update(const RouteUpdateSources& sources) {
    // The struct is captured by value: its reference members still reach the caller's manager and
    // frame counter, but its function members are copied now and must be filled beforehand.
    return [sources](std::uint32_t frame) {
        sources.frame = frame;
        NpcPlayerSlotQuery players;
        players.frame = frame;
        players.fallback =
            host_slot(sources.frame_delta, "RouteUpdateSources", "frame_delta", 0x00163ad0)();
        const auto& root = host_slot(sources.root, "RouteUpdateSources", "root", 0x00163ad0);
        players.slot = [&root](std::int32_t slot) -> std::optional<NpcVec4> {
            if (slot != 0) return std::nullopt;
            return root();
        };
        // Read before the update, which may change it, so that the comparison below sees a change
        // made in this frame.
        const std::int32_t before = sources.manager.player_regions[0];
        sources.manager.update(players);
        const std::int32_t after = sources.manager.player_regions[0];
        if (after != before) {
            sources.out << "Player region 004ed9c0[0] (00163ad0 -> 0015d790): " << before << " -> "
                        << after << " at frame " << frame << "\n";
        }
        // Runs each frame after the manager's update, whether or not the region changed.
        host_slot(sources.sight_query, "RouteUpdateSources", "sight_query", 0x00163ad0)(frame);
    };
}

std::function<std::uint32_t(std::uint64_t)> actor_lan_key(const LanKeyLookup& slot) {
    return [&slot](std::uint64_t actor) -> std::uint32_t { return slot ? slot(actor) : 0; };
}

}  // namespace tovik::play
