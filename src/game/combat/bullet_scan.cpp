/*
 * Tests one bullet step in two passes: the first gathers the candidates that the installed
 * geometry reports as met, the second takes them by distance and lets the host's hit callback
 * decide whether the bullet goes on. Results return through the request, which the callback may
 * change between entries, and through appended events. The geometry is shared by all scans and has
 * to be installed before the first one. The candidate builder at the end runs separately and fills
 * the bounds in the layout the scan reads.
 */
#include "bullet_scan.h"

#include <array>
#include <iostream>
#include <span>
#include <stdexcept>

#include "bullet_pool.h"
#include "console_int_float.h"
#include "weapon_hit_rules.h"

namespace tovik {

namespace {

// Built on first use with both pointers null, so installing works even during the start-up of
// another source file.
BulletScanGeometry& installed_geometry() {
    static BulletScanGeometry geometry;
    return geometry;
}

struct ScanHit {
    std::uint64_t handle = 0;
    float distance = 0;
};

// The scan's hit list: a fixed array, so a step allocates nothing for it.
struct ScanHits {
    std::array<ScanHit, kBulletScanHits> entries{};
    std::size_t count = 0;

    // The entry with the smallest distance, the earlier one on a tie.
    std::size_t nearest() const {
        // Needs at least one entry; on an empty list it would still answer 0.
        std::size_t best = 0;
        for (std::size_t i = 1; i < count; ++i)
            if (entries[i].distance < entries[best].distance) best = i;
        return best;
    }
    // Removal keeps the order of the others, so ties stay in list order.
    void remove(std::size_t at) {
        // Removing index 1 of A B C D leaves A C D; the stale last slot lies beyond `count` and is
        // not read.
        for (std::size_t i = at + 1; i < count; ++i) entries[i - 1] = entries[i];
        --count;
    }
};

CombatPoint corner(const std::array<float, 8>& bounds, std::size_t first) {
    return {bounds[first], bounds[first + 1], bounds[first + 2], bounds[first + 3]};
}

}  // namespace

void set_bullet_scan_geometry(const BulletScanGeometry& geometry) {
    installed_geometry() = geometry;
}

const BulletScanGeometry& bullet_scan_geometry() {
    return installed_geometry();
}

void scan_bullet(BulletHitRequest& request, std::uint64_t bullet, const BulletPoolHost& host,
                 std::vector<BulletEvent>& events) {
    const BulletScanGeometry& geometry = installed_geometry();
    if (geometry.rigid_inverse == nullptr)
        throw std::runtime_error(
            "Bullet scan: the frame inverse of the actor physics (tovik::rigid_inverse) is not "
            "built");
    const CombatMatrix inverse = geometry.rigid_inverse(request.frame);
    // Declared outside the branch because the span may point into it until the first loop ends.
    std::vector<BulletCandidate> copied;
    std::span<const BulletCandidate> candidates;
    if (host.candidate_view) {
        candidates = host.candidate_view();
    } else {
        copied = require_callback(host.candidates, "Bullet scan: no world object list")();
        candidates = copied;
    }

    ScanHits hits;
    bool omitted = false;
    for (const BulletCandidate& candidate : candidates) {
        if (candidate.handle == 0) throw std::runtime_error("Bullet scan: null candidate");
        // A shooter that is gone is 0, which matches no candidate here, so nobody is skipped.
        if (candidate.handle == request.shooter) continue;
        // The designated target is measured around the aimed node, others around their own
        // position.
        const CombatPoint reference =
            candidate.handle == request.target
                ? require_callback(host.aim_point, "Bullet scan: no designated-target eye (+c0)")(
                      request.target, request.target_node)
                : candidate.position;
        if (geometry.bullet_candidate_test == nullptr)
            throw std::runtime_error(
                "Bullet scan: the candidate test of the actor physics "
                "(tovik::bullet_candidate_test) is not built");
        const std::optional<float> distance =
            geometry.bullet_candidate_test(inverse, reference, corner(candidate.bounds, 0),
                                           corner(candidate.bounds, 4), request.step);
        if (!distance) continue;
        // The limit fills in list order, not by distance.
        if (hits.count == kBulletScanHits) {
            omitted = true;
            continue;
        }
        hits.entries[hits.count++] = {candidate.handle, *distance};
    }
    // The console printed this and went on without the extra candidates; so
    // does the port, once a step, instead of ending the level.
    if (omitted) std::cout << kBulletScanOmitted << std::endl;

    request.hit_code = 0;
    request.victim = 0;
    while (hits.count != 0) {
        const std::size_t at = hits.nearest();
        // A copy, since the removal below shifts the array while the handle is still needed.
        const ScanHit entry = hits.entries[at];
        std::int32_t code = -1;
        // A designated target with `hit` at 0 is not handed to the callback: its code stays -1 and
        // the bullet flies on.
        if (entry.handle != request.target || request.hit != 0) {
            request.damage = 0;
            if (request.no_damage == 0) {
                if (request.record == nullptr)
                    throw std::runtime_error("Bullet scan: no weapon record");
                // The band follows the whole flight: 30 units flown before this step plus 2 within
                // it look up the damage at 32.
                request.damage = int_to_float_truncated(
                    weapon_band_damage(*request.record, entry.distance + request.traveled));
            }
            code = require_callback(host.hit, "Bullet scan: no hit entry (+104)")(entry.handle,
                                                                                  request);
        }
        BulletEvent passed;
        passed.kind = 2;
        passed.bullet = bullet;
        passed.object = entry.handle;
        passed.distance = entry.distance;
        passed.code = code;
        passed.amount = request.damage;
        events.push_back(passed);
        hits.remove(at);
        if (code > 0) {
            // Read after the callback, which may have lowered it; nothing here does. At 0 the
            // farther entries go unreported.
            if (request.penetration <= 0) break;
            continue;
        }
        // The controller query comes first in the condition, so even a damage-free probe needs it
        // once a candidate is passed unhurt.
        if (require_callback(host.player_controlled,
                             "Bullet scan: no controller query")(entry.handle) &&
            request.no_damage == 0 && request.pellet == 0) {
            BulletEvent near_miss;
            near_miss.kind = 3;
            near_miss.bullet = bullet;
            near_miss.object = entry.handle;
            events.push_back(near_miss);
        }
    }
}

std::vector<BulletCandidate> object_bullet_candidates(const std::vector<ListedObject>& objects,
                                                      const ObjectCandidateHost& host) {
    std::vector<BulletCandidate> candidates;
    for (const ListedObject& object : objects) {
        if (object.handle == 0) continue;
        // A handle that now answers with another id no longer means the listed object, so it is
        // dropped before its bounds are asked.
        if (require_callback(host.object_id, "Bullet scan: no object +c")(object.handle) !=
            object.id)
            continue;
        const auto bounds =
            require_callback(host.bounds, "Bullet scan: no bounds (+88)")(object.handle);
        if (!bounds) continue;
        BulletCandidate candidate;
        candidate.handle = object.handle;
        for (int i = 0; i < 4; ++i) {
            // Corners go to 0-3 and 4-7, the offsets `corner` is called with.
            candidate.bounds[i] = bounds->first[i];
            candidate.bounds[4 + i] = bounds->second[i];
        }
        candidate.position =
            require_callback(host.position, "Bullet scan: no position (+e4)")(object.handle);
        candidates.push_back(candidate);
    }
    return candidates;
}

}  // namespace tovik
