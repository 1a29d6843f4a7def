/*
 * Keeps heading angles and their live bytes as parallel arrays and points the curve at the last
 * entry. Commands edit the stack directly, while mode tracking pushes an entry on entering a
 * heading mode, refreshes it while the mode lasts and releases it on leaving. The caller keeps the
 * returned index between frames.
 */
#include "heading_stack.h"

#include <cstddef>
#include <stdexcept>

#include "checked_arithmetic.h"

namespace tovik {

namespace {

constexpr std::size_t kMaxEntries = 4096;
constexpr CheckedArithmetic kValue{"Heading stack requires finite normal-or-zero values"};
constexpr const char* kOutside = "Heading stack (00247410): input +20 outside the stack";

[[noreturn]] void heading_stack_fail(const char* text) {
    throw std::runtime_error(text);
}

bool heading_mode(std::int32_t mode) {
    return mode == 5 || mode == 8;
}

}  // namespace

bool ActorHeadingStack::apply_command(ActorHeadingStack& stack,
                                      const ActorHeadingCommand& command) {
    if (command.kind != 0 && command.kind != 1) return false;
    if (stack.headings.empty() || stack.headings.size() > kMaxEntries) {
        heading_stack_fail("Heading stack outside bounded extent");
    }
    // Every entry is checked before anything is written, not just the one in use.
    for (float h : stack.headings) kValue(h);
    if (command.kind == 0) {
        if (command.index >= stack.headings.size())
            heading_stack_fail("Heading stack index outside array");
        // Storing an angle does not retarget the curve, even for the last entry; that takes a
        // command of kind 1.
        stack.headings[command.index] = kValue(command.angle);
    } else {
        AngleCurve::set_target(stack.curve, stack.headings.back(), kValue(command.blend));
    }
    return true;
}

void ActorHeadingStack::track_mode(ActorHeadingStack& stack, std::int32_t& own_index,
                                   std::int32_t mode_before, std::int32_t mode_now,
                                   bool has_heading, float heading) {
    if (stack.live.size() != stack.headings.size() || stack.headings.size() > kMaxEntries) {
        heading_stack_fail(
            "Heading stack (00247410): entry bytes and angles disagree or exceed the bounded "
            "extent");
    }
    // Checked even when has_heading is false, so the argument must always be a valid number.
    kValue(heading);
    const bool before = heading_mode(mode_before);
    const bool now = heading_mode(mode_now);
    const auto within = [&](std::int32_t index) {
        if (index < 0 || static_cast<std::size_t>(index) >= stack.headings.size())
            heading_stack_fail(kOutside);
        return static_cast<std::size_t>(index);
    };

    ActorHeadingStack next = stack;
    std::int32_t index = own_index;
    if (!before && now) {
        if (!has_heading || own_index != -1) return;
        next.headings.push_back(heading);
        next.live.push_back(1);
        AngleCurve::set_target(next.curve, heading, mode_now == 8 ? 0.33f : 1.0f);
        index = static_cast<std::int32_t>(next.headings.size() - 1);
    } else if (before && now) {
        if (!has_heading || own_index == -1) return;
        next.headings[within(own_index)] = heading;
        // The target is the last entry, which need not be the one just refreshed.
        AngleCurve::set_target(next.curve, next.headings.back(), -1.0f);
    } else if (before && !now) {
        if (own_index == -1) return;
        next.live[within(own_index)] = 0;
        // Only released entries at the top are removed, so indices held by others stay valid.
        // Releasing entry 1 of three live ones gives 1, 0, 1 and trims nothing; releasing entry 2
        // afterwards leaves one entry.
        std::size_t keep = next.live.size();
        while (keep > 0 && next.live[keep - 1] == 0) --keep;
        next.headings.resize(keep);
        next.live.resize(keep);
        // Another live entry must remain below the released one. The throw comes before the copy
        // is stored, so the entry stays held.
        if (keep == 0)
            heading_stack_fail("Heading stack (00186b50): the curve target reads an empty stack");
        AngleCurve::set_target(next.curve, next.headings.back(), -1.0f);
        index = -1;
    } else {
        return;
    }
    stack = std::move(next);
    own_index = index;
}

}  // namespace tovik
