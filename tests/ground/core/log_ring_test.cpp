/*
 * Checks a bounded store of recent log lines at three levels: the ring alone, a stream buffer that
 * copies its input into a ring and passes it on, and the process-wide installation over std::cout
 * and std::cerr. The buffer tests give the tee a destination defined here, so one write can be
 * compared at both ends. The installed tee is state that outlives its test, so tests that need a
 * fresh start or change the mode for good run in child processes.
 */
#include "log_ring.h"
#include "standard_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tovik::crash {
namespace {

using Lines = std::vector<std::string>;

TEST(LogRing, KeepsTheLastLinesAndThePartialOne) {
    struct Case {
        const char* name;
        // Counts finished lines only: with 3, the input 1 to 6 leaves 3, 4, 5 and the unfinished
        // 6, so a snapshot can hold one entry more than this. 0 acts as 1.
        std::uint64_t capacity;
        std::vector<std::string> chunks;
        Lines expected;
    };
    const Case cases[] = {
        {"carriage return before a newline is dropped", 200, {"a\r\nb\n"}, {"a", "b"}},
        {"oldest lines go first, partial line last", 3, {"1\n2\n3\n4\n5\n6"}, {"3", "4", "5", "6"}},
        {"capacity 0 holds one line", 0, {"x\ny\n"}, {"y"}},
        {"an empty line counts, an empty partial does not", 200, {"\n"}, {""}},
        {"lines may span chunks", 200, {"he", "llo\nwor", "ld"}, {"hello", "world"}},
        {"only one carriage return is dropped", 200, {"a\r\r\n"}, {"a\r"}},
        {"a carriage return inside a line stays", 200, {"a\rb\n"}, {"a\rb"}},
        {"a carriage return in the partial line stays", 200, {"a\r"}, {"a\r"}},
        {"exactly full", 2, {"p\nq\n"}, {"p", "q"}},
        {"nothing written", 5, {}, {}},
    };
    for (const Case& c : cases) {
        LogRing ring(c.capacity);
        for (const std::string& chunk : c.chunks) {
            ring.append(chunk.data(), chunk.size());
        }
        EXPECT_EQ(ring.snapshot(), c.expected) << c.name;
    }
}

TEST(LogRing, LongLinesKeepTheirFirst4096Characters) {
    LogRing ring(4);
    const std::string head(kMaxLogLineLength, 'h');
    // With the limit at 4096 this adds 904 surplus characters, of another letter so that keeping
    // the wrong end would show.
    const std::string line = head + std::string(5000 - kMaxLogLineLength, 't');
    ring.append(line.data(), line.size());
    EXPECT_EQ(ring.snapshot(), Lines{head});  // the partial line is capped too
    // The first newline ends the capped line; its surplus must not turn up as a line of its own.
    ring.append("\nnext\n", 6);
    EXPECT_EQ(ring.snapshot(), (Lines{head, "next"}));
}

TEST(LogRing, WrapsAroundManyTimes) {
    LogRing ring(3);
    for (int i = 0; i < 1000; ++i) {
        const std::string line = std::to_string(i) + "\n";
        ring.append(line.data(), line.size());
    }
    EXPECT_EQ(ring.snapshot(), (Lines{"997", "998", "999"}));
}

// A forward buffer that refuses every character.
struct RefusingBuf : std::streambuf {};

// Exposes overflow, which a stream only calls through its own path.
struct OpenTee : TeeBuf {
    using TeeBuf::overflow;
    using TeeBuf::TeeBuf;
};

// A forward buffer safe for writers on several threads, counting syncs.
class LockedBuf : public std::streambuf {
public:
    // Returns a copy made under the writers' lock, so no caller reads a string that another thread
    // is growing.
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }
    int syncs = 0;

protected:
    // No put area is ever set, so single characters come here at once and text_ lags behind
    // nothing. Returning the character reports success.
    int_type overflow(int_type c) override {
        std::lock_guard lock(mutex_);
        text_.push_back(traits_type::to_char_type(c));
        return c;
    }
    // One lock covers the whole block, so blocks from several threads cannot mix. A count below n
    // would mean a failed write.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lock(mutex_);
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int sync() override {
        ++syncs;
        return 0;
    }

private:
    std::mutex mutex_;
    std::string text_;
};

TEST(TeeBuf, CopiesIntoTheRingAndForwardsUnchanged) {
    LockedBuf forward;
    LogRing ring(10);
    std::mutex mutex;
    // Declared after the buffer, ring and mutex it works with, so it is destroyed before them.
    TeeBuf tee(&forward, ring, mutex);
    std::ostream out(&tee);
    out << "Launcher (port-only, checkpoint 132win8): install folder " << 42 << "\r\n" << 'c' << "d";
    out.put('\n');
    out.flush();
    EXPECT_TRUE(out.good());
    EXPECT_EQ(forward.text(), "Launcher (port-only, checkpoint 132win8): install folder 42\r\ncd\n");
    EXPECT_EQ(ring.snapshot(), (Lines{"Launcher (port-only, checkpoint 132win8): install folder 42", "cd"}));
    // Only the explicit flush reaches the destination as a sync; the two finished lines cause
    // none.
    EXPECT_EQ(forward.syncs, 1);
}

TEST(TeeBuf, EndOfFileIsNoCharacter) {
    LockedBuf forward;
    LogRing ring(10);
    std::mutex mutex;
    OpenTee tee(&forward, ring, mutex);
    // eof as the argument means there is nothing to store. The result must differ from eof, which
    // would report a failure.
    EXPECT_EQ(tee.overflow(std::char_traits<char>::eof()), 0);
    EXPECT_EQ(tee.overflow('z'), 'z');
    EXPECT_EQ(forward.text(), "");  // an unfinished line waits for its newline or a flush
    EXPECT_EQ(tee.pubsync(), 0);
    EXPECT_EQ(ring.snapshot(), Lines{"z"});
    EXPECT_EQ(forward.text(), "z");
}

TEST(TeeBuf, AFailingDestinationFailsTheStreamButTheRingKeepsTheLine) {
    // The inherited overflow returns eof and no put area is set, so the destination takes nothing.
    RefusingBuf forward;
    LogRing ring(10);
    std::mutex mutex;
    OpenTee tee(&forward, ring, mutex);
    EXPECT_EQ(tee.overflow('q'), 'q');  // kept until its line is finished
    std::ostream out(&tee);
    // The waiting q joins this text, and the newline causes the first attempt to forward. Its
    // refusal becomes badbit on the stream.
    out << "lost on the way\n";
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(ring.snapshot(), (Lines{"qlost on the way"}));
}

TEST(TeeBuf, WritersOnSeveralThreadsKeepTheirChunksWhole) {
    LockedBuf forward;
    LogRing ring(1000);
    std::mutex mutex;
    TeeBuf tee(&forward, ring, mutex);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it; what is captured by
        // reference lives until the joins.
        writers.emplace_back([&, t] {
            // Each thread has a stream of its own, as a stream's state is not made for sharing.
            // Only the tee is shared.
            std::ostream out(&tee);
            for (int i = 0; i < 100; ++i) {
                const std::string line = "writer " + std::to_string(t) + " line " + std::to_string(i) + "\n";
                out.write(line.data(), static_cast<std::streamsize>(line.size()));
            }
        });
    }
    for (std::thread& w : writers) {
        w.join();
    }
    Lines lines = ring.snapshot();
    ASSERT_EQ(lines.size(), 400u);
    std::vector<int> next(4, 0);
    // Threads may take turns in any order, but each one's lines must count up from 0; next[t] is
    // the number due from thread t.
    for (const std::string& line : lines) {
        // "writer " has 7 characters, so index 7 is the thread's single digit.
        const int t = line[7] - '0';
        ASSERT_EQ(line, "writer " + std::to_string(t) + " line " + std::to_string(next[t])) << line;
        ++next[t];
    }
    EXPECT_EQ(forward.text().size(), [&] {
        std::size_t total = 0;
        // The ring drops the newline that the destination received, hence one more for each line.
        for (const std::string& line : lines) total += line.size() + 1;
        return total;
    }());
}

// Each `<<` is a call of its own: lines written piece by piece on several
// threads at once still leave whole, and a flush sends only its own thread's
// unfinished line.
TEST(TeeBuf, LinesWrittenInPiecesOnSeveralThreadsLeaveWhole) {
    LockedBuf forward;
    LogRing ring(1000);
    std::mutex mutex;
    TeeBuf tee(&forward, ring, mutex);
    std::ostream main_out(&tee);
    main_out << "Front end: unfinished ";
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            std::ostream out(&tee);
            for (int i = 0; i < 100; ++i) {
                out << "writer " << t << " line" << ' ' << i << " of " << 100 << "\n";
                // This flush follows a newline, so the writer has nothing unfinished; only another
                // thread's text could be sent by mistake.
                if (i % 10 == 0) out << std::flush;
            }
        });
    }
    for (std::thread& w : writers) {
        w.join();
    }
    main_out << "line\n";
    const Lines lines = ring.snapshot();
    ASSERT_EQ(lines.size(), 401u);
    std::vector<int> next(4, 0);
    for (const std::string& line : lines) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (line.rfind("Front end", 0) == 0) {
            EXPECT_EQ(line, "Front end: unfinished line");
            continue;
        }
        ASSERT_EQ(line.rfind("writer ", 0), 0u) << line;
        const int t = line[7] - '0';
        ASSERT_EQ(line, "writer " + std::to_string(t) + " line " + std::to_string(next[t]) + " of 100") << line;
        ++next[t];
    }
    // Rebuilding the text from the ring also demands that both ends received the lines in the same
    // order.
    std::string forwarded;
    for (const std::string& line : lines) forwarded += line + "\n";
    EXPECT_EQ(forward.text(), forwarded);
}

TEST(TeeBuf, AnOverlongUnfinishedLineGoesOnInPieces) {
    LockedBuf forward;
    LogRing ring(10);
    std::mutex mutex;
    TeeBuf tee(&forward, ring, mutex);
    std::ostream out(&tee);
    const std::string chunk(1000, 'x');
    // Were the limit 4000, this would write five chunks, 5000 characters, without a newline or
    // flush.
    for (std::size_t written = 0; written < TeeBuf::kMaxPendingLine + chunk.size(); written += chunk.size())
        out << chunk;
    EXPECT_GE(forward.text().size(), TeeBuf::kMaxPendingLine);
    // Less than two chunks beyond the limit were written in all, so only text sent twice could
    // break this bound.
    EXPECT_LT(forward.text().size(), TeeBuf::kMaxPendingLine + 2 * chunk.size());
}

// The process-wide tee stays in place for the rest of the test program; it
// forwards everything unchanged, so the other tests do not notice it.
TEST(LogTee, InstalledTeeRingsBothStreamsOnlyOnce) {
    install_log_tee(3);
    install_log_tee(50);  // a second installation changes neither ring nor tees
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    log_line("Crash reporter (port-only): one");
    std::cout << "two\n" << std::flush;
    // std::cerr flushes after each output, so "fou" is forwarded early, yet the ring must still
    // join it with the rest.
    std::cerr << "three\nfou";
    std::cerr << "r\n" << std::flush;
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, "Crash reporter (port-only): one\nthree\nfour\n");
    EXPECT_EQ(out, "two\n");
    // Four lines were finished and the first is gone, so the capacity is still 3, not 50. A second
    // tee would have shown lines twice.
    EXPECT_EQ(log_snapshot(), (Lines{"two", "three", "four"}));
    EXPECT_FALSE(in_direct_mode());
}

// Direct mode never ends once set, so it is tried in child processes.
TEST(LogTeeDeathTest, DirectModeWritesPastTheStreams) {
    // This style runs the test program anew for the child, so the ring installed by an earlier
    // test is not there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Buffered so that a flush (or its absence) shows in the output.
            std::setvbuf(stderr, nullptr, _IOFBF, 4096);
            install_log_tee(5);
            std::cerr << "before\n";  // std::cerr flushes after every output
            std::fputs("held in the stdio buffer\n", stderr);
            enter_direct_mode();
            log_line("x");
            flush_streams();
            tovik::write_standard_error("end\n");
            const bool ok = in_direct_mode() && log_snapshot() == (Lines{"before", "x"});
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), testing::Truly([](const std::string& output) {
            // The direct line ends in CR LF, unless the reader of the child's
            // output dropped every carriage return (text mode).
            const bool line_end = output.find("x\r\n") != std::string::npos ||
                                  output.find('\r') == std::string::npos;
            std::string plain = output;
            std::erase(plain, '\r');
            // Some runtimes flush stdio when the process ends, but nothing may
            // flush it before the direct line and the raw end marker.
            const auto direct = plain.find("before\nx\nend\n");
            // Text flushed too early would stand before the direct line or break up the sequence
            // searched for above.
            const auto held = plain.find("held in the stdio");
            return line_end && direct != std::string::npos && (held == std::string::npos || held > direct);
        }));
}

// The text is 25 bytes in a buffer of 4096, so filling up cannot be what sends it.
TEST(LogTeeDeathTest, NormalModeFlushesTheStdioBuffers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::setvbuf(stderr, nullptr, _IOFBF, 4096);
            std::fputs("held in the stdio buffer\n", stderr);
            flush_streams();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), testing::HasSubstr("held in the stdio buffer\n"));
}

}  // namespace
}  // namespace tovik::crash
