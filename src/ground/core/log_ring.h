#pragma once
// The tee of the standard streams and the ring of recent log lines.
//
// Every component writes its diagnostics as lines to std::cout and its error
// lines to std::cerr. Once the tee is installed, both streams copy every
// line into one in-memory ring of recent lines before passing it on unchanged
// to wherever the stream went before (a console, a pipe or the log file), so
// that crash and stall reports can quote the last lines written.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tovik::crash {

inline constexpr std::size_t kMaxLogLineLength = 4096;
inline constexpr std::uint64_t kDefaultLogLines = 200;

// The last `capacity` complete lines plus the line being written. Lines are
// stored without their line ending. Not synchronised: callers hold the ring
// mutex.
class LogRing {
public:
    explicit LogRing(std::uint64_t capacity);  // 0 is taken as 1

    void append(const char* characters, std::size_t count);
    // The held lines, oldest first, then the partial line when not empty.
    std::vector<std::string> snapshot() const;
    std::uint64_t capacity() const { return capacity_; }

private:
    std::uint64_t capacity_;
    std::vector<std::string> slots_;
    std::uint64_t next_ = 0;
    std::uint64_t held_ = 0;
    std::string partial_;
};

// A stream buffer set in front of std::cout or std::cerr: copies every line
// into the ring (under the ring mutex) and forwards it unchanged to the
// buffer the stream used before. A line is written by several calls (each
// `<<` is one), and components write from several threads (the network's
// load pump, the render and sound threads): so each thread's characters wait
// in that thread's own unfinished line until its newline, and a finished
// line reaches the ring and the forward buffer whole, never cut by another
// thread's. A flush forwards the calling thread's unfinished line, and so
// does a line longer than kMaxPendingLine; an unfinished line of a thread
// that ended goes out once more than kMaxPendingThreads threads have one.
class TeeBuf : public std::streambuf {
public:
    static constexpr std::size_t kMaxPendingLine = 64 * 1024;
    static constexpr std::size_t kMaxPendingThreads = 32;

    TeeBuf(std::streambuf* forward_to, LogRing& ring, std::mutex& ring_mutex);
    ~TeeBuf() override;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char_type* characters, std::streamsize count) override;
    int sync() override;

private:
    struct Pending {
        std::thread::id writer;
        std::string text;
    };

    bool take(const char* characters, std::size_t count);
    bool emit(const char* text, std::size_t count);  // under forward_mutex_

    std::streambuf* forward_;
    LogRing& ring_;
    std::mutex& ring_mutex_;
    // Held while a line is taken and forwarded, so lines leave in the order
    // they were finished; never held with the ring mutex's users waiting on
    // it (the ring is locked only around its copy).
    std::mutex forward_mutex_;
    std::vector<Pending> pending_;  // guarded by forward_mutex_
};

// The mutex that guards the process-wide ring.
std::mutex& ring_mutex();

// Makes the process-wide ring with `line_count` lines and sets a TeeBuf in
// front of std::cout and std::cerr. Only the first call does anything; the
// crash reporter's installation calls it.
void install_log_tee(std::uint64_t line_count = kDefaultLogLines);

// The process-wide ring's lines (see LogRing::snapshot); empty before the
// tee is installed.
std::vector<std::string> log_snapshot();

// Writes one line (text without its line ending): to std::cerr and flushed,
// or, in direct mode, into the ring and straight to the standard error
// handle, past the standard streams.
void log_line(std::string_view text);

// Flushes std::cout, std::cerr, stdio's stdout and stderr, in this order;
// does nothing in direct mode.
void flush_streams();

// Direct mode is set once by the crash reporter while it handles a runtime
// library failure, when the standard streams can no longer be trusted. It is
// never cleared.
void enter_direct_mode() noexcept;
bool in_direct_mode() noexcept;

}  // namespace tovik::crash
