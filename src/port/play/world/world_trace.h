#pragma once
// The world hooks' trace lines, formatted into a reused buffer and written
// to the trace stream one whole line at a time. Numbers print as the
// stream's default format would print them (integers in decimal, floats as
// "%g" with six significant digits), without the stream's per-insertion
// cost: the router writes a line for every message of a frame. A stream
// that would drop the line (a null stream: no buffer, or a failed one) is
// not formatted for at all.

#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace tovik::play {

// A value printed in lower-case hexadecimal without a prefix.
struct TraceHex {
    std::uint64_t value;
};

class TraceWriter {
public:
    // `buffer` is kept by the caller so its storage outlives one pump; it is
    // used as raw room and only grows.
    TraceWriter(std::ostream& out, std::string& buffer)
        : out_(out), buffer_(buffer), active_(takes_output(out)) {}
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // Each insertion is a test of the stream and, when it takes output, the
    // formatting; a null stream costs only the test.
    TraceWriter& operator<<(std::string_view text) {
        if (active_) put(text);
        return *this;
    }
    TraceWriter& operator<<(const char* text) {
        if (active_) put(std::string_view(text));
        return *this;
    }
    TraceWriter& operator<<(char c) {
        if (active_) put(std::string_view(&c, 1));
        return *this;
    }
    template <std::integral Integer>
        requires(!std::same_as<Integer, char> && !std::same_as<Integer, bool>)
    TraceWriter& operator<<(Integer value) {
        if (active_) put_integer(value);
        return *this;
    }
    TraceWriter& operator<<(float value) {
        if (active_) put_float(value);
        return *this;
    }
    TraceWriter& operator<<(double value) {
        if (active_) put_double(value);
        return *this;
    }
    TraceWriter& operator<<(TraceHex hex) {
        if (active_) put_hex(hex);
        return *this;
    }

private:
    static constexpr std::size_t kNumberRoom = 32;

    void put(std::string_view text) {
        if (text.empty()) return;
        std::memcpy(room(text.size()), text.data(), text.size());
        size_ += text.size();
        if (text.back() == '\n') flush();
    }
    template <std::integral Integer>
    void put_integer(Integer value) {
        char* at = room(kNumberRoom);
        size_ = static_cast<std::size_t>(std::to_chars(at, at + kNumberRoom, value).ptr - buffer_.data());
    }
    // Floats print as the stream prints them once widened to double: six
    // significant digits of the same binary value.
    void put_float(float value) {
        // Whole numbers below a million print as integers under "%g".
        if (value == std::trunc(value) && std::fabs(value) < 1e6f) {
            if (value == 0.0f) {
                put(std::signbit(value) ? "-0" : "0");
            } else {
                put_integer(static_cast<std::int32_t>(value));
            }
            return;
        }
        char* at = room(kNumberRoom);
        size_ = static_cast<std::size_t>(
            std::to_chars(at, at + kNumberRoom, value, std::chars_format::general, 6).ptr -
            buffer_.data());
    }
    void put_double(double value) {
        char* at = room(kNumberRoom);
        size_ = static_cast<std::size_t>(
            std::to_chars(at, at + kNumberRoom, value, std::chars_format::general, 6).ptr -
            buffer_.data());
    }
    void put_hex(TraceHex hex) {
        char* at = room(kNumberRoom);
        size_ = static_cast<std::size_t>(std::to_chars(at, at + kNumberRoom, hex.value, 16).ptr -
                                         buffer_.data());
    }


    char* room(std::size_t bytes) {
        if (buffer_.size() - size_ < bytes) buffer_.resize(size_ + bytes + 256);
        return buffer_.data() + size_;
    }
    // What `std::ostream::write` would let through: a good stream with a buffer.
    static bool takes_output(const std::ostream& out) { return out.good() && out.rdbuf() != nullptr; }

    // The line goes to the stream's buffer as `write` would put it, without
    // building a sentry per line; a short write fails the stream as `write`
    // would, and a stream another writer failed meanwhile takes no more.
    void flush() {
        if (!out_.good()) {
            active_ = false;
            size_ = 0;
            return;
        }
        if (out_.tie() != nullptr) out_.tie()->flush();
        const auto length = static_cast<std::streamsize>(size_);
        if (out_.rdbuf()->sputn(buffer_.data(), length) != length) {
            out_.setstate(std::ios_base::badbit);
            active_ = false;
        } else if ((out_.flags() & std::ios_base::unitbuf) != 0) {
            out_.flush();
            active_ = takes_output(out_);
        }
        size_ = 0;
    }

    std::ostream& out_;
    std::string& buffer_;
    bool active_;
    std::size_t size_ = 0;
};

}  // namespace tovik::play
