/*
 * Turns per-frame player samples into traversal records, with all state kept in the
 * CoopTraversalDetector between calls. A sample first passes the teleport test, then may release
 * the held record, and only then starts, extends or finishes a traversal; this order puts an older
 * record in the output before a newer one. Samples must come in frame order, since distances and
 * settle counts are measured from the previous ones.
 */
#include "coop_traversal.h"

#include <utility>

namespace tovik {

namespace {

void add_standing_place(CoopTraversalDetector& d, const CoopPartnerTuning& tuning,
                        const NpcVec4& p) {
    // Standing still adds nothing: a place must be trail_spacing away from the newest one. The
    // oldest places drop out once the limit is passed.
    if (d.standing_places.empty() ||
        coop_distance(d.standing_places.back(), p) >= tuning.trail_spacing) {
        d.standing_places.push_back(p);
    }
    while (d.standing_places.size() > tuning.standing_places) {
        d.standing_places.erase(d.standing_places.begin());
    }
}

void emit_held(CoopTraversalDetector& d, std::vector<CoopTraversal>& out) {
    out.push_back(std::move(d.held));
    // The moved-from record is replaced, so no leftovers reach the next one held.
    d.held = CoopTraversal{};
    d.has_held = false;
}

bool makes_crumb(CoopLinkType kind) {
    return kind == CoopLinkType::climb || kind == CoopLinkType::climb_down ||
           kind == CoopLinkType::crawl || kind == CoopLinkType::ladder ||
           kind == CoopLinkType::drop;
}

// The tests run by priority, since one traversal can set several flags: a jump that catches a
// ladder is a ladder. Height matters only for climbs and jumps; with a down_height of 2.0, a
// change of exactly -2.0 already counts as down.
CoopLinkType finished_kind(const CoopTraversalDetector& d, float height_change,
                           const CoopPartnerTuning& tuning) {
    const bool down = height_change <= -tuning.down_height;
    if (d.seen_buddy_climb) return CoopLinkType::buddy_climb;
    if (d.seen_ladder) return CoopLinkType::ladder;
    if (d.seen_crawl) return CoopLinkType::crawl;
    if (d.seen_climb) return down ? CoopLinkType::climb_down : CoopLinkType::climb;
    if (d.seen_jump) return down ? CoopLinkType::drop : CoopLinkType::jump;
    return CoopLinkType::none;
}

}  // namespace

// kCoopSpecialMoveBits is exactly the union of the ladder, buddy climb, climb and jump masks. Each
// cause of a special move therefore also sets a seen flag in the detector; a bit added to this
// mask alone would let a traversal finish as kind none.
bool coop_player_in_special_move(const CoopPlayerSample& sample) {
    return (sample.state & kCoopSpecialMoveBits) != 0 || sample.jump != 0 ||
           (sample.crouch != 0 && sample.crawl_zone != 0);
}

std::vector<CoopTraversal> coop_detect_traversals(CoopTraversalDetector& d,
                                                  const CoopPartnerTuning& tuning,
                                                  const CoopPlayerSample& sample) {
    std::vector<CoopTraversal> out;
    const NpcVec4& at = sample.position;

    const bool teleport = d.has_last && coop_distance(at, d.last_position) > tuning.jump_distance;
    d.last_position = at;
    d.has_last = true;
    if (teleport) {
        // Whatever ran before the jump in place cannot be repeated by a
        // partner: the places before it no longer lead here.
        if (d.has_held) emit_held(d, out);
        d.standing_places.clear();
        // The running traversal is dropped without a record, and with has_pre cleared the next one
        // cannot start from a place before the teleport.
        d.in_traversal = false;
        d.has_pre = false;
        ++d.teleports;
    }

    // Once a crawl has begun, crouching alone keeps it going, even outside the crawl zone. The
    // in_traversal test is needed because seen_crawl keeps its old value until the next traversal
    // starts.
    const bool special = coop_player_in_special_move(sample) ||
                         (d.in_traversal && d.seen_crawl && sample.crouch != 0);

    // Three ways out for the held record, and only moving trail_spacing away in ordinary movement
    // gives it a landing. With landing_frames at 30, a record that ended at frame 100 leaves
    // without one at frame 130.
    if (d.has_held) {
        if (special) {
            emit_held(d, out);
        } else if (coop_distance(at, d.held.end) >= tuning.trail_spacing) {
            d.held.landing = at;
            d.held.has_landing = true;
            emit_held(d, out);
        } else if (sample.frame - d.held.end_frame >= tuning.landing_frames) {
            emit_held(d, out);
        }
    }

    if (!d.in_traversal) {
        if (!special) {
            d.pre_position = at;
            d.has_pre = true;
            add_standing_place(d, tuning, at);
            return out;
        }
        d.in_traversal = true;
        // The start is the last ordinary position, before the obstacle, and not the first sample
        // on it.
        d.start_position = d.has_pre ? d.pre_position : at;
        d.start_frame = sample.frame;
        d.standing_places_at_start = d.standing_places;
        d.settling = false;
        d.settle_count = 0;
        d.seen_ladder = d.seen_crawl = d.seen_climb = d.seen_jump = d.seen_buddy_climb = false;
        d.crawl_path.clear();
    }

    if ((sample.state & kCoopLadderBits) != 0) d.seen_ladder = true;
    if ((sample.state & kCoopBuddyClimbBits) != 0) d.seen_buddy_climb = true;
    if ((sample.state & kCoopClimbBits) != 0) d.seen_climb = true;
    if (sample.jump != 0 || (sample.state & kCoopJumpBits) != 0) d.seen_jump = true;

    // Path points are trail_spacing apart, the first measured from the start position.
    if (sample.crouch != 0 && (sample.crawl_zone != 0 || d.seen_crawl)) {
        d.seen_crawl = true;
        const NpcVec4& from = d.crawl_path.empty() ? d.start_position : d.crawl_path.back();
        if (coop_distance(at, from) >= tuning.trail_spacing) d.crawl_path.push_back(at);
    }

    // Any special sample restarts the settling count, so short ordinary moments do not split one
    // traversal. With settle_frames at 3, the third ordinary sample in a row finishes it.
    if (special) {
        d.settling = false;
        d.settle_count = 0;
        return out;
    }
    d.settling = true;
    ++d.settle_count;
    if (d.settle_count < tuning.settle_frames) return out;

    CoopTraversal done;
    done.height_change = at[2] - d.start_position[2];
    done.kind = finished_kind(d, done.height_change, tuning);
    done.standing_places = d.standing_places_at_start;
    done.start = d.start_position;
    done.path = d.crawl_path;
    done.end = at;
    done.start_frame = d.start_frame;
    done.end_frame = sample.frame;

    d.in_traversal = false;
    d.settling = false;
    d.settle_count = 0;
    // Lets a traversal that begins on the very next sample start from here.
    d.pre_position = at;
    d.has_pre = true;

    if (makes_crumb(done.kind)) {
        if (d.has_held) emit_held(d, out);
        // The trail starts afresh at the end point, so places from before and after the obstacle
        // never mix.
        d.standing_places.assign(1, at);
        d.held = std::move(done);
        d.has_held = true;
    } else {
        // Jumps and buddy climbs go out at once, with no landing, and the trail carries on across
        // them.
        add_standing_place(d, tuning, at);
        out.push_back(std::move(done));
    }
    return out;
}

}  // namespace tovik
