/*
 * Copies text written to std::cout and std::cerr into a ring of recent lines and passes it on to
 * the buffers those streams had before. Text enters a TeeBuf through overflow or xsputn, gathers
 * per thread in take, and leaves through emit, ring first and forward buffer second. The two tees
 * share one ring and its mutex, but each has its own pending lines and forward mutex. Where both
 * locks are needed, the forward mutex is taken first. In direct mode log_line goes round the tees.
 */
#include "log_ring.h"

#include "standard_error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

namespace tovik::crash {

// At least one slot, because append and snapshot wrap their indexes modulo capacity_.
LogRing::LogRing(std::uint64_t capacity)
    : capacity_(std::max<std::uint64_t>(capacity, 1)), slots_(capacity_) {}

void LogRing::append(const char* characters, std::size_t count) {
    const char* at = characters;
    const char* const end = characters + count;
    while (at != end) {
        // Characters up to the next newline join the partial line, as many
        // as fit under the cap; the rest of an over-long line is dropped.
        const char* newline = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        const char* stop = newline != nullptr ? newline : end;
        // Cannot wrap below zero, since partial_ grows only by the capped append below. With 4090
        // characters held and 10 arriving, room is 6 and the last four are lost.
        const std::size_t room = kMaxLogLineLength - partial_.size();
        partial_.append(at, std::min(room, static_cast<std::size_t>(stop - at)));
        if (newline == nullptr) {
            return;
        }
        if (!partial_.empty() && partial_.back() == '\r') {
            partial_.pop_back();
        }
        slots_[next_].swap(partial_);  // the replaced line's storage serves the next one
        partial_.clear();
        next_ = (next_ + 1) % capacity_;
        held_ = std::min(capacity_, held_ + 1);
        at = newline + 1;
    }
}

std::vector<std::string> LogRing::snapshot() const {
    std::vector<std::string> lines;
    lines.reserve(held_ + 1);
    for (std::uint64_t i = 0; i < held_; ++i) {
        // Adding capacity_ before taking held_ away keeps the unsigned sum from wrapping. With
        // capacity 3, next_ 1 and a full ring, i = 0 gives (1 + 3 + 0 - 3) % 3 = 1, the oldest
        // line.
        lines.push_back(slots_[(next_ + capacity_ + i - held_) % capacity_]);
    }
    if (!partial_.empty()) {
        lines.push_back(partial_);
    }
    return lines;
}

TeeBuf::TeeBuf(std::streambuf* forward_to, LogRing& ring, std::mutex& ring_mutex)
    : forward_(forward_to), ring_(ring), ring_mutex_(ring_mutex) {}

TeeBuf::~TeeBuf() = default;

// False when the forward buffer takes less than the whole text; the ring keeps its copy even then.
// The ring mutex is released before forwarding, so a slow console does not hold up log_snapshot.
bool TeeBuf::emit(const char* text, std::size_t count) {
    if (count == 0) return true;
    {
        std::lock_guard lock(ring_mutex_);
        ring_.append(text, count);
    }
    return forward_->sputn(text, static_cast<std::streamsize>(count)) == static_cast<std::streamsize>(count);
}

// Everything up to the last newline goes out in one emit and the rest waits: with "ab" pending,
// "c\nd" sends "abc\n" and leaves "d". Text whose forwarding fails is not kept for another try.
bool TeeBuf::take(const char* characters, std::size_t count) {
    const std::thread::id writer = std::this_thread::get_id();
    std::lock_guard lock(forward_mutex_);
    auto line = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.writer == writer; });
    const char* last_newline = nullptr;
    for (const char* at = characters + count; at != characters;) {
        if (*--at == '\n') {
            last_newline = at;
            break;
        }
    }
    bool sent = true;
    if (last_newline == nullptr) {
        if (line == pending_.end()) {
            if (pending_.size() >= kMaxPendingThreads) {
                // The oldest unfinished line is most likely a thread's that
                // ended without its newline.
                sent = emit(pending_.front().text.data(), pending_.front().text.size());
                pending_.erase(pending_.begin());
            }
            pending_.push_back({writer, std::string(characters, count)});
            // push_back may have moved the entries, so line is set afresh for the size test below.
            line = pending_.end() - 1;
        } else {
            line->text.append(characters, count);
        }
        if (line->text.size() >= kMaxPendingLine) {
            // emit stands first so that it runs even when sending the evicted line failed.
            sent = emit(line->text.data(), line->text.size()) && sent;
            pending_.erase(line);
        }
        return sent;
    }
    const std::size_t finished = static_cast<std::size_t>(last_newline - characters) + 1;
    if (line == pending_.end()) {
        sent = emit(characters, finished);
    } else {
        line->text.append(characters, finished);
        sent = emit(line->text.data(), line->text.size());
        pending_.erase(line);
    }
    // This thread's earlier entry is gone by now, so it never has two.
    if (finished < count) pending_.push_back({writer, std::string(last_newline + 1, count - finished)});
    return sent;
}

// With no put area set, a character written singly comes here. An eof argument carries no
// character and yields 0, which is not eof and so counts as success.
TeeBuf::int_type TeeBuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return 0;
    }
    const char ch = traits_type::to_char_type(c);
    return take(&ch, 1) ? c : traits_type::eof();
}

std::streamsize TeeBuf::xsputn(const char_type* characters, std::streamsize count) {
    if (count <= 0) return 0;
    return take(characters, static_cast<std::size_t>(count)) ? count : 0;
}

// Sends the calling thread's text before pubsync, so that the flush covers it. pubsync is called
// even when that send failed.
int TeeBuf::sync() {
    const std::thread::id writer = std::this_thread::get_id();
    std::lock_guard lock(forward_mutex_);
    bool sent = true;
    auto line = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.writer == writer; });
    if (line != pending_.end()) {
        sent = emit(line->text.data(), line->text.size());
        pending_.erase(line);
    }
    return forward_->pubsync() == 0 && sent ? 0 : -1;
}

namespace {

struct TeeState {
    std::mutex ring_mutex;
    LogRing* ring = nullptr;  // guarded by ring_mutex; made once, never freed
    std::atomic<bool> direct{false};
    std::once_flag tees_made;
};

// Made on first use and never destroyed, so the ring and the tees outlive
// every use of the standard streams, static destructors included.
TeeState& state() {
    static TeeState* s = new TeeState;
    return *s;
}

}  // namespace

std::mutex& ring_mutex() {
    return state().ring_mutex;
}

void install_log_tee(std::uint64_t line_count) {
    TeeState& s = state();
    // A second run would put a tee in front of a tee and record each line twice.
    std::call_once(s.tees_made, [&] {
        LogRing* ring = nullptr;
        {
            std::lock_guard lock(s.ring_mutex);
            s.ring = new LogRing(line_count);
            ring = s.ring;
        }
        std::cout.rdbuf(new TeeBuf(std::cout.rdbuf(), *ring, s.ring_mutex));
        std::cerr.rdbuf(new TeeBuf(std::cerr.rdbuf(), *ring, s.ring_mutex));
    });
}

std::vector<std::string> log_snapshot() {
    TeeState& s = state();
    std::lock_guard lock(s.ring_mutex);
    return s.ring != nullptr ? s.ring->snapshot() : std::vector<std::string>{};
}

void log_line(std::string_view text) {
    TeeState& s = state();
    if (!s.direct.load()) {
        std::cerr << text << '\n';
        std::cerr.flush();
        return;
    }
    {
        // One lock spans both appends, so no other thread's text comes between the line and its
        // newline.
        std::lock_guard lock(s.ring_mutex);
        if (s.ring != nullptr) {
            s.ring->append(text.data(), text.size());
            s.ring->append("\n", 1);
        }
    }
    std::string raw;
    raw.reserve(text.size() + 2);
    raw.append(text);
    raw.append("\r\n");
    write_standard_error(raw);
}

void flush_streams() {
    if (state().direct.load()) {
        return;
    }
    // The C++ streams go first, as their text may pass into stdio's buffers, which the fflush
    // calls then empty.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
}

void enter_direct_mode() noexcept {
    state().direct.store(true);
}

bool in_direct_mode() noexcept {
    return state().direct.load();
}

}  // namespace tovik::crash
