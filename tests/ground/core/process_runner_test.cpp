// The process runner starts a child with its arguments as a list (no shell
// reads them), reads both its streams while it runs, waits with a time
// limit and kills. The child is a small program of these tests.
#include "process_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>
#include "temp_dir.h"
#include "tovik_test_paths.h"

namespace process_runner_test {
namespace {

const std::filesystem::path kChild = TOVIK_PROCESS_RUNNER_CHILD;
constexpr std::chrono::minutes kPatience{5};

// Each argument reaches the child as it was given: blanks, quotes and runs of
// backslashes (the Windows command line's escapes) and what a shell would
// read as a command, a variable, a pattern or a redirection.
TEST(ProcessRunner, ArgumentsReachTheChildUnchangedAndItsStreamsAndCodeComeBack) {
    const std::vector<std::string> arguments = {
        "plain",         "two words",      "",       "a\"quote",    "back\\slash",
        "trail\\",       "trail\\\\",      "\\\"",   "\\\\\"x\\\\", "$HOME",
        "; echo hacked", "`id`",           "$(id)",  "*",           "a'b",
        "tab\there",     "<in >out | x &", "%PATH%", "^&"};
    std::vector<std::string> command = {"echo", "7"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    tovik::ChildProcess child(kChild, command);
    ASSERT_TRUE(child.wait_for(kPatience));
    std::string expected;
    for (const std::string& argument : arguments) expected += "[" + argument + "]\n";
    EXPECT_EQ(tovik::child_text_lines(child.output()), expected);
    EXPECT_EQ(tovik::child_text_lines(child.errors()), "child errors\n");
    EXPECT_TRUE(child.exited());
    EXPECT_EQ(child.exit_code(), 7u);
}

// A child that writes far more than a pipe holds to both streams ends, and
// every byte of each comes back in order.
TEST(ProcessRunner, MuchOutputOnBothStreamsIsReadWhole) {
    constexpr std::size_t kBytes = 1 << 18;
    tovik::ChildProcess child(kChild, {"flood", std::to_string(kBytes)});
    ASSERT_TRUE(child.wait_for(kPatience));
    ASSERT_EQ(child.output().size(), kBytes);
    ASSERT_EQ(child.errors().size(), kBytes);
    for (std::size_t i = 0; i < kBytes; i += 4099) {
        EXPECT_EQ(child.output()[i], static_cast<char>('a' + i % 26)) << i;
        EXPECT_EQ(child.errors()[i], static_cast<char>('A' + i % 26)) << i;
    }
    EXPECT_TRUE(child.exited());
    EXPECT_EQ(child.exit_code(), 0u);
}

// A child that does not end within the limit is still running; killed, it
// ends without an exit code of its own, and a second kill does nothing.
TEST(ProcessRunner, AChildThatDoesNotEndIsKilled) {
    tovik::ChildProcess child(kChild, {"sleep"});
    EXPECT_FALSE(child.wait_for(std::chrono::milliseconds(20)));
    child.kill();
    EXPECT_TRUE(child.wait_for(std::chrono::milliseconds(0)));
    EXPECT_FALSE(child.exited());
    child.kill();
    EXPECT_FALSE(child.exited());
}

// Children started at once from several threads each keep only their own
// pipes: the quick ones end and are read while a slow one started beside
// them still runs (its end of their pipes would hold their readers open).
TEST(ProcessRunner, ChildrenStartedTogetherEndApart) {
    tovik::ChildProcess sleeper(kChild, {"sleep"});
    std::vector<std::future<std::string>> quick;
    for (int i = 0; i < 4; ++i)
        quick.push_back(std::async(std::launch::async, [i] {
            tovik::ChildProcess child(kChild, {"echo", "0", std::to_string(i)});
            return child.wait_for(kPatience) ? tovik::child_text_lines(child.output())
                                             : std::string("still running");
        }));
    tovik::ChildProcess late(kChild, {"sleep"});
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(quick[static_cast<std::size_t>(i)].get(), "[" + std::to_string(i) + "]\n");
    EXPECT_FALSE(sleeper.wait_for(std::chrono::milliseconds(0)));
}

// A child's end is seen when it comes, though a program it started still
// holds its streams (which it inherited), and what the child wrote is all
// there: the runner does not wait for the other program. The holder ends only
// once the test lets it, writing a file then, so a runner that waited for it
// returns after the file was written.
TEST(ProcessRunner, AChildIsSeenToEndThoughAProgramItStartedHoldsItsStreams) {
    const tovik::test::TempDir dir;
    const std::filesystem::path release = dir.path() / "release";
    const std::filesystem::path done = dir.path() / "done";
    bool ended = false;
    bool holder_ended_first = false;
    {
        tovik::ChildProcess child(kChild, {"leave-holder", release.string(), done.string()});
        ended = child.wait_for(kPatience);
        holder_ended_first = std::filesystem::exists(done);
        std::ofstream(release) << "go\n";
        ASSERT_TRUE(ended);
        EXPECT_FALSE(holder_ended_first) << "the runner waited for the program its child started";
        EXPECT_EQ(tovik::child_text_lines(child.output()), "[left]\n");
        EXPECT_EQ(child.errors(), "");
        EXPECT_TRUE(child.exited());
        EXPECT_EQ(child.exit_code(), 0u);
    }
    // The holder, let go, ends before the folder goes.
    for (int i = 0; i < 6000 && !std::filesystem::exists(done); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(std::filesystem::exists(done));
}

// Only a carriage return before a line feed goes.
TEST(ProcessRunner, TextLinesEndInALineFeed) {
    EXPECT_EQ(tovik::child_text_lines("a\r\nb\rc\r\r\nd\r"), "a\nb\rc\r\nd\r");
    EXPECT_EQ(tovik::child_text_lines(""), "");
}

TEST(ProcessRunner, AProgramThatIsNotThereIsNamedInTheError) {
    const std::filesystem::path missing = kChild.parent_path() / "no_such_program_here";
    try {
        tovik::ChildProcess child(missing, {"x"});
        FAIL() << "a missing program started";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Could not start " + missing.string() + ": ", 0), 0u)
            << e.what();
    }
}

}  // namespace
}  // namespace process_runner_test

// A start the system refused for a passing reason is tried again, a refusal
// for good is not, and the tries stop at their number.
TEST(ProcessRunner, AStartRefusedForAPassingReasonIsTriedAgain) {
    struct Case {
        const char* name;
        int refusals;  // attempts that fail before one starts
        bool passing;  // whether each refusal is a passing one
        bool started;
        int attempts;
    };
    for (const Case& c : {Case{"starts at once", 0, true, true, 1},
                          Case{"two passing refusals", 2, true, true, 3},
                          Case{"a refusal for good", 2, false, false, 1},
                          Case{"more passing refusals than tries", 9, true, false, 4}}) {
        int attempts = 0;
        const bool started = tovik::start_with_retries([&] { return ++attempts > c.refusals; },
                                                       [&] { return c.passing; }, 4,
                                                       std::chrono::milliseconds(0));
        EXPECT_EQ(started, c.started) << c.name;
        EXPECT_EQ(attempts, c.attempts) << c.name;
    }
}
