/*
 * Checks a tagger that swaps a stream's buffer for its own, so that log lines about a partner gain
 * that partner's number. Text written between the begin and end calls is held until its newline,
 * tagged, and passed to the old buffer. Ending, by call or by destructor, writes what is still
 * held and puts the old buffer back.
 */
#include "coop_log_tag.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "error_text.h"

namespace coop_log_tag_test {
namespace {

using tovik::play::CoopLogTag;
using tovik::test::error_of;

TEST(CoopLogTag, TagsTheFirstPartnerWordsOfEachLineOnce) {
    struct Case {
        const char* written;
        const char* logged;
    };
    // The number goes in only where the words are followed by a colon, a space or the line end. In
    // "Coop partners" an "s" follows, so that line passes unchanged.
    const Case cases[] = {
        {"Coop partner: follows\n", "Coop partner 2: follows\n"},
        {"Coop partner moves\n", "Coop partner 2 moves\n"},
        {"Coop partner\n", "Coop partner 2\n"},
        {"Coop partners follow\n", "Coop partners follow\n"},
        {"Coop part\n", "Coop part\n"},
        {"x Coop partner: a; Coop partner: b\n", "x Coop partner 2: a; Coop partner: b\n"},
        // Only the first occurrence is looked at, even when a later one fits.
        {"Coop partners; Coop partner: b\n", "Coop partners; Coop partner: b\n"},
        {"one\nCoop partner: two\n", "one\nCoop partner 2: two\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream log;
        // A second stream shares the buffer of `log`, so the tagger can replace the buffer of
        // `out` while `log.str()` still reads what reaches the real one.
        std::ostream out(log.rdbuf());
        CoopLogTag tag(out);
        tag.begin_tagging(2);
        out << c.written;
        tag.end_tagging();
        EXPECT_EQ(log.str(), c.logged) << c.written;
        EXPECT_EQ(out.rdbuf(), log.rdbuf());
    }
}

TEST(CoopLogTag, ALineSplitAcrossWritesWaitsForItsEnd) {
    std::ostringstream log;
    std::ostream out(log.rdbuf());
    CoopLogTag tag(out);
    tag.begin_tagging(3);
    out << "Coop par";
    // `put` hands the buffer a single character, whereas the inserts pass whole strings; both ways
    // must feed the same pending line.
    out.put('t');
    out << "ner";
    out.flush();  // a flush passes on, but the line waits for its newline
    EXPECT_EQ(log.str(), "");
    out << ": waits\nCoop partner: unended";
    EXPECT_EQ(log.str(), "Coop partner 3: waits\n");
    tag.end_tagging();  // the unended line is written at the end of tagging
    EXPECT_EQ(log.str(), "Coop partner 3: waits\nCoop partner 3: unended");
    out << "Coop partner: after\n";  // no longer tagged
    // Ending the tagging adds no newline, so the next text runs straight on from the unended line.
    EXPECT_EQ(log.str(), "Coop partner 3: waits\nCoop partner 3: unendedCoop partner: after\n");
}

TEST(CoopLogTag, TaggingTwiceFailsAndKeepsTheFirst) {
    std::ostringstream log;
    std::ostream out(log.rdbuf());
    {
        CoopLogTag tag(out);
        tag.begin_tagging(2);
        EXPECT_EQ(error_of([&] { tag.begin_tagging(3); }), "Coop partner log tag: already tagging");
        EXPECT_TRUE(tag.tagging());
        out << "Coop partner: first\nCoop partner: pending";
        // Leaving the scope ends the tagging and writes what is pending.
    }
    EXPECT_EQ(out.rdbuf(), log.rdbuf());
    EXPECT_EQ(log.str(), "Coop partner 2: first\nCoop partner 2: pending");

    CoopLogTag idle(out);
    idle.end_tagging();  // not tagging: nothing happens
    EXPECT_EQ(out.rdbuf(), log.rdbuf());
    EXPECT_FALSE(idle.tagging());
}

TEST(CoopLogTag, StandardOutputIsTaggedByDefault) {
    std::ostringstream log;
    // The tagger has to find the test's buffer in place when it starts, since that is the one it
    // writes to and restores. The original goes back before `log` is destroyed, or `std::cout`
    // would keep a dangling buffer.
    std::streambuf* const original = std::cout.rdbuf(log.rdbuf());
    {
        CoopLogTag tag;
        tag.begin_tagging(1);
        std::cout << "Coop partner: out\n";
        tag.end_tagging();
    }
    std::cout.rdbuf(original);
    EXPECT_EQ(log.str(), "Coop partner 1: out\n");
}

}  // namespace
}  // namespace coop_log_tag_test
