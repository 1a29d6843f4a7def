/*
 * Tests a context that lets several partners share one set of variables: bound objects are swapped
 * with a partner's own copy while its job runs, then swapped back. The output stream is wrapped
 * for the same time, so that partners after the first get their number in the log. Switching in
 * and out must be paired, and the tests cover the normal cycle, a wrong pairing and a job that
 * throws.
 */
#include "coop_partner_context.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "error_text.h"

namespace coop_partner_context_test {
namespace {

using tovik::play::CoopPartnerContext;
using tovik::play::coop_in_partner_context;
using tovik::play::coop_partner_context_switch;
using tovik::test::error_of;

struct Held {
    int steps = 0;
    std::string note;
};

TEST(CoopPartnerContext, EachPartnerWorksOnItsOwnCopyOfEveryMember) {
    std::ostringstream log;
    // A second stream on the same buffer. The context can change the buffer of this one while log
    // stays readable and keeps the final text.
    std::ostream out(log.rdbuf());
    CoopPartnerContext context(out);
    Held held;
    std::vector<int> orders{0};
    // The copies start from the value at binding, which is why partner 3's list below begins with
    // the 0 that was already there.
    context.bind(held);
    context.bind(orders);
    for (int frame = 0; frame < 3; ++frame) {
        for (int n = 0; n < 3; ++n) {
            coop_in_partner_context(context, n, [&] {
                // The job uses the plain variables and knows nothing of the swap. Partner index n
                // adds n + 1 per frame, so after three frames the copies hold 3, 6 and 9; a shared
                // variable would mix the sums.
                held.steps += n + 1;
                orders.push_back(n);
                out << "Coop partner: step " << held.steps << "\n";
            });
        }
    }
    // Outside a job the bound variables hold the state of index 0, the first partner.
    EXPECT_EQ(held.steps, 3);
    EXPECT_EQ(orders, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(context.partner_member(held, 1).steps, 6);
    EXPECT_EQ(context.partner_member(held, 2).steps, 9);
    EXPECT_EQ(context.partner_member(orders, 2), (std::vector<int>{0, 2, 2, 2}));
    EXPECT_EQ(log.str(),
              "Coop partner: step 1\nCoop partner 2: step 2\nCoop partner 3: step 3\n"
              "Coop partner: step 2\nCoop partner 2: step 4\nCoop partner 3: step 6\n"
              "Coop partner: step 3\nCoop partner 2: step 6\nCoop partner 3: step 9\n");
    // While partner 3 is current, partner 1's state is in its slot.
    coop_partner_context_switch(context, 2, true);
    // Lookups by index must give the right state wherever it currently is: index 2 is now in the
    // bound variable, and index 0 has moved to a slot.
    EXPECT_EQ(context.partner_member(held, 0).steps, 3);
    EXPECT_EQ(context.partner_member(held, 2).steps, 9);
    EXPECT_EQ(context.partner_member(held, 1).steps, 6);
    coop_partner_context_switch(context, 2, false);
}

TEST(CoopPartnerContext, MisuseIsRefused) {
    std::ostringstream log;
    std::ostream out(log.rdbuf());
    CoopPartnerContext context(out);
    Held held;
    context.bind(held);
    coop_partner_context_switch(context, 1, true);
    // Entering a second partner without leaving the first would mix their states, so it is
    // refused. Messages count from 1: index 2 is partner 3.
    EXPECT_EQ(error_of([&] { coop_partner_context_switch(context, 2, true); }),
              "Coop partner 3: partner 2's state is in place");
    // The refused switch has changed nothing, so the first partner can still be left normally.
    coop_partner_context_switch(context, 1, false);
    EXPECT_EQ(context.current(), 0);
    // There are three partners, so 3 is the first index past the end. A negative index is refused
    // in the same way.
    for (int index : {3, -1}) {
        EXPECT_THROW(coop_partner_context_switch(context, index, true), std::out_of_range);
    }
    // This wording comes from the standard library's bounds check, here in the form MSVC gives it,
    // and not from the context.
    EXPECT_EQ(error_of([&] { coop_partner_context_switch(context, 3, true); }),
              "invalid array<T, N> subscript");
}

TEST(CoopPartnerContext, AFailingJobLeavesTheStateSwappedBackAndTheStreamRestored) {
    std::ostringstream log;
    std::ostream out(log.rdbuf());
    CoopPartnerContext context(out);
    Held held{1, "live"};
    context.bind(held);
    // Changes the stored copy of the second partner while the first is current, so the job can
    // prove which one it sees.
    context.partner_member(held, 1).note = "second";
    EXPECT_EQ(error_of([&] {
                  coop_in_partner_context(context, 1, [&] {
                      EXPECT_EQ(held.note, "second");
                      // The unfinished line must still reach the log, with its partner number,
                      // although the job throws before ending it.
                      out << "Coop partner: no route";  // no line end yet
                      throw std::runtime_error("Coop partner: teleport failed");
                  });
              }),
              "Coop partner: teleport failed");
    EXPECT_EQ(held.note, "live");
    EXPECT_EQ(context.current(), 0);
    // The stream must have its own buffer back after the exception, or later output would go
    // through the wrapper of a job that is over.
    EXPECT_EQ(out.rdbuf(), log.rdbuf());
    EXPECT_EQ(log.str(), "Coop partner 2: no route");
    // Partner 1's lines are never rewritten.
    coop_in_partner_context(context, 0, [&] { out << "Coop partner: holds\n"; });
    // The text follows directly because the failed job wrote no line end.
    EXPECT_EQ(log.str(), "Coop partner 2: no routeCoop partner: holds\n");
}

}  // namespace
}  // namespace coop_partner_context_test
