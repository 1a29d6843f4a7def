/*
 * Swaps a saved partner's state into the live variables for one job and swaps it out by the same
 * exchange, since a second swap undoes the first.
 */
#include "coop_partner_context.h"

#include <string>

namespace tovik::play {

void CoopPartnerContext::exchange(int index) {
    // Partner index 1 uses saved slot 0 and index 2 uses slot 1; index 0 must not get here.
    for (const auto& member : members_) member->exchange(static_cast<std::size_t>(index - 1));
}

void coop_partner_context_switch(CoopPartnerContext& context, int index, bool enter) {
    if (index == 0) return;
    if (index < 0 || index > kCoopSavedPartners) {
        throw std::out_of_range("invalid array<T, N> subscript");
    }
    if (enter && context.current_ != 0) {
        throw std::logic_error("Coop partner " + std::to_string(index + 1) + ": partner " +
                               std::to_string(context.current_ + 1) + "'s state is in place");
    }
    context.exchange(index);
    if (enter) {
        try {
            context.tag_.begin_tagging(index + 1);
        } catch (...) {
            // The tag could not start, so the swap is undone while current_ is still 0, and a
            // later enter finds the context unchanged.
            context.exchange(index);
            throw;
        }
        context.current_ = index;
    } else {
        context.tag_.end_tagging();
        context.current_ = 0;
    }
}

void coop_in_partner_context(CoopPartnerContext& context, int index,
                             const std::function<void()>& job) {
    coop_partner_context_switch(context, index, true);
    try {
        job();
    } catch (...) {
        coop_partner_context_switch(context, index, false);
        throw;
    }
    coop_partner_context_switch(context, index, false);
}

}  // namespace tovik::play
