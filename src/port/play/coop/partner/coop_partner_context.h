#pragma once
// The partner logic is written once against one set of live state variables
// (the partner step's state, its orders and the other per-partner records).
// With two or three partners, partner n's saved copy of every bound member
// is exchanged with the live one before its work and back afterwards, and
// while partner 2 or 3 is current the log tag writes its number after
// "Coop partner" in every line of standard output. The first partner's
// state is the live set itself. Game thread only.
//
// Errors:
//   std::logic_error "Coop partner <i>: partner <c>'s state is in place"
//   std::out_of_range "invalid array<T, N> subscript" (a partner index
//   other than 0, 1 or 2)

#include <array>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "coop_log_tag.h"

namespace tovik::play {

inline constexpr int kCoopSavedPartners = 2;  // partners 2 and 3

class CoopPartnerContext {
public:
    explicit CoopPartnerContext(std::ostream& stream = std::cout) : tag_(stream) {}
    CoopPartnerContext(const CoopPartnerContext&) = delete;
    CoopPartnerContext& operator=(const CoopPartnerContext&) = delete;

    // Adds a per-partner member; partners 2 and 3 start from copies of its
    // value now. `live` must outlive the context. Bind before any switch.
    template <class T>
    void bind(T& live) {
        members_.push_back(std::make_unique<Member<T>>(live));
    }

    // Partner `partner`'s copy of a bound member wherever it is now: the
    // live one when that partner is current, else its saved copy (partner
    // 0's lies in the current partner's slot while another is current).
    template <class T>
    T& partner_member(T& live, int partner) {
        if (partner == current_) return live;
        for (const auto& member : members_) {
            auto* typed = dynamic_cast<Member<T>*>(member.get());
            if (typed == nullptr || &typed->live != &live) continue;
            const int slot = partner == 0 ? current_ - 1 : partner - 1;
            return typed->saved.at(static_cast<std::size_t>(slot));
        }
        throw std::logic_error("Coop partner context: a member that is not bound");
    }

    int current() const { return current_; }
    CoopLogTag& tag() { return tag_; }

private:
    friend void coop_partner_context_switch(CoopPartnerContext& context, int index, bool enter);

    struct MemberBase {
        virtual ~MemberBase() = default;
        virtual void exchange(std::size_t slot) = 0;
    };
    template <class T>
    struct Member final : MemberBase {
        explicit Member(T& live_) : live(live_), saved{live_, live_} {}
        void exchange(std::size_t slot) override {
            using std::swap;
            swap(live, saved[slot]);
        }
        T& live;
        std::array<T, kCoopSavedPartners> saved;
    };

    void exchange(int index);

    int current_ = 0;
    std::vector<std::unique_ptr<MemberBase>> members_;
    CoopLogTag tag_;
};

// Index 0 does nothing; 1 or 2 exchanges that partner's saved state with
// the live one and starts (enter) or stops (leave) the log tag.
void coop_partner_context_switch(CoopPartnerContext& context, int index, bool enter);

// Enter, run `job`, leave; the leave also runs when the job throws.
void coop_in_partner_context(CoopPartnerContext& context, int index,
                             const std::function<void()>& job);

}  // namespace tovik::play
