#pragma once
// Traversal detection: once per frame the player is sampled; the detector
// keeps the player's recent standing places and turns each stretch of
// special movement (climb, ladder, crawl, jump or fall, buddy climb) that
// ordinary movement has settled after into one traversal record. The kinds
// that make crumbs are held until the player first stands clear of their
// end, which becomes the landing point.

#include <cstdint>
#include <vector>

#include "coop_breadcrumbs.h"

namespace tovik {

// The player as the play session reads it each frame.
struct CoopPlayerSample {
    std::uint32_t frame = 0;
    NpcVec4 position{};           // the fourth component is carried along, never read
    std::uint32_t state = 0;      // the status record's second word: action state flags
    std::uint8_t jump = 0;        // jump-or-fall flag of the physical state record
    std::uint8_t crouch = 0;      // bit 1 of the status record's fourth word
    std::uint8_t crawl_zone = 0;  // byte 4 of the model flags
};

inline constexpr std::uint32_t kCoopSpecialMoveBits = 0xFFD82;
inline constexpr std::uint32_t kCoopLadderBits = 0x10000;
inline constexpr std::uint32_t kCoopBuddyClimbBits = 0xE0000;
inline constexpr std::uint32_t kCoopClimbBits = 0xF182;
inline constexpr std::uint32_t kCoopJumpBits = 0xC00;

// Any special movement bit, the jump flag, or crouched inside a crawl zone.
bool coop_player_in_special_move(const CoopPlayerSample& sample);

struct CoopTraversalDetector {
    std::vector<NpcVec4> standing_places;  // oldest first
    NpcVec4 last_position{};
    bool has_last = false;
    NpcVec4 pre_position{};  // last position sampled outside special movement
    bool has_pre = false;
    bool in_traversal = false;
    NpcVec4 start_position{};
    std::uint32_t start_frame = 0;
    std::vector<NpcVec4> standing_places_at_start;
    bool settling = false;
    std::uint32_t settle_count = 0;
    bool seen_ladder = false;
    bool seen_crawl = false;
    bool seen_climb = false;
    bool seen_jump = false;
    bool seen_buddy_climb = false;
    std::vector<NpcVec4> crawl_path;
    CoopTraversal held;
    bool has_held = false;
    std::int32_t teleports = 0;
};

// Consumes one sample; returns the traversals it finished, in order.
std::vector<CoopTraversal> coop_detect_traversals(CoopTraversalDetector& detector,
                                                  const CoopPartnerTuning& tuning,
                                                  const CoopPlayerSample& sample);

}  // namespace tovik
