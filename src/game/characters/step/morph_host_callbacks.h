#pragma once
// The two callbacks through which a character's morph host asks the play
// session about its actor around each step: before the step ("prepare":
// whether the actor is drawn, its expression, which weapons its hands hold
// and their grips, whether a blink is due) and after it ("report": the
// expression goes back to the combat actors and the hands' flash flags are
// kept for the next step). They also keep the session's counters and print
// at most 60 detail lines over a session.
//
// The combat session and the weapon model library are reached through the
// interfaces below.

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "animated_character.h"
#include "morph_host.h"
#include "morph_part_tables.h"

namespace tovik {

struct CombatFrameEvent {
    std::uint32_t actor = 0;
    std::int32_t kind = 0;  // 8: a weapon flash from `hand`
    std::uint8_t hand = 0;
    std::uint8_t active = 0;
};

// One model handle per attach point; points 0 and 1 are the two hands.
using AttachedModels = std::array<std::uint32_t, 10>;

// The combat session's actors as the morph callbacks see them.
class MorphCombatHost {
public:
    virtual ~MorphCombatHost() = default;
    virtual std::size_t actor_count() const = 0;
    virtual std::uint8_t draw_mode(std::size_t actor) const = 0;
    // The actor's expression byte (the console's +2d92).
    virtual std::uint8_t expression(std::size_t actor) const = 0;
    virtual void set_expression(std::size_t actor, std::uint8_t value) = 0;
    virtual std::span<const CombatFrameEvent> frame_events() const = 0;
    virtual AttachedModels attached_models(std::size_t actor) const = 0;
};

// The grip bytes +40d and +40e of a weapon model's record; a byte that was
// never written is absent.
struct GunGripBytes {
    std::optional<std::uint8_t> grip;
    std::optional<std::uint8_t> second_grip;
};

class WeaponGripHost {
public:
    virtual ~WeaponGripHost() = default;
    virtual GunGripBytes grip_bytes(std::uint32_t handle) const = 0;
};

// Shared by all actors of a session.
struct MorphReportCounters {
    std::uint64_t emo_shot_starts = 0;
    std::uint64_t expression_ends = 0;
    std::uint64_t blink_resets = 0;
    std::uint64_t grip_refreshes = 0;
    // Kept by the drawing code.
    std::uint64_t grip_counters_equal = 0;
    std::uint64_t grip_counters_different = 0;
    std::uint64_t draw_mode_zero_steps = 0;
    std::uint64_t actor_steps = 0;
    std::uint64_t detail_lines = 0;
    // The hands' flash flags after each actor's last step; -1: none yet.
    std::vector<std::array<std::int16_t, 2>> flash_records;
};

inline constexpr std::uint64_t kMorphDetailLines = 60;

struct MorphCallbackShared {
    MorphCombatHost& combat;
    const std::uint32_t& frame;
    std::uint64_t& random_state;
    MorphReportCounters& counters;
    const MorphResources& resources;
    const WeaponGripHost* weapons = nullptr;  // absent: the grips are left alone
    std::ostream& log;
};

class ActorMorphCallbacks {
public:
    // `shape_table`: the actor's sex index, 0 female, 1 male; the console's
    // records may hold others, which the grip and shape tables refuse.
    ActorMorphCallbacks(std::size_t actor, std::uint32_t shape_table,
                        const MorphCallbackShared& shared);

    void morph_host_prepare(MorphHostState& state, MorphHostInput& input,
                            AnimatedCharacterResourceInput& resources);
    void morph_host_report(const MorphHostState& state);

private:
    void detail(const std::string& line);

    std::size_t actor_;
    std::uint32_t shape_table_;
    MorphCallbackShared shared_;
    AttachedModels last_models_{};
};

// The session's closing line, once at least one actor step was counted.
std::optional<std::string> morph_report_summary(const MorphReportCounters& counters);

}  // namespace tovik
