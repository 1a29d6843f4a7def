#pragma once
// The world hooks' trace lines, formatted into a reused buffer and written
// to the trace stream one whole line at a time. Numbers print as the
// stream's default format would print them (integers in decimal, floats as
// "%g" with six significant digits), without the stream's per-insertion
// cost: the router writes a line for every message of a frame.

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
    TraceWriter(std::ostream& out, std::string& buffer) : out_(out), buffer_(buffer) {}
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    TraceWriter& operator<<(std::string_view text) {
        if (text.empty()) return *this;
        std::memcpy(room(text.size()), text.data(), text.size());
        size_ += text.size();
        if (text.back() == '\n') flush();
        return *this;
    }
    template <std::size_t N>
    TraceWriter& operator<<(const char (&text)[N]) {
        return *this << std::string_view(text, N - 1);
    }
    TraceWriter& operator<<(char c) { return *this << std::string_view(&c, 1); }
    template <std::integral Integer>
        requires(!std::same_as<Integer, char> && !std::same_as<Integer, bool>)
    TraceWriter& operator<<(Integer value) {
        char* at = room(kNumberRoom);
        size_ = static_cast<std::size_t>(std::to_chars(at, at + kNumberRoom, value).ptr - buffer_.data());
        return *this;
    }
    // Floats print as the stream prints them once widened to double: six
    // significant digits of the same binary value.
    TraceWriter& operator<<(float value) {
        // Whole numbers below a million print as integers under "%g".
        if (value == std::trunc(value) && std::fabs(value) < 1e6f) {
            if (value == 0.0f) return *this << (std::signbit(value) ? "-0" : "0");
            return *this << static_cast<std::int32_t>(value);
        }
        char* at = room(kNumberRoom);
        size_ = static_cast<std::size_t>(
            std::to_chars(at, at + kNumberRoom, value, std::chars_format::general, 6).ptr -
            buffer_.data());
        return *this;
    }
    TraceWriter& operator<<(double value) {
        char* at = room(kNumberRoom);
        size_ = static_cast<std::size_t>(
            std::to_chars(at, at + kNumberRoom, value, std::chars_format::general, 6).ptr -
            buffer_.data());
        return *this;
    }
    TraceWriter& operator<<(TraceHex hex) {
        char* at = room(kNumberRoom);
        size_ = static_cast<std::size_t>(std::to_chars(at, at + kNumberRoom, hex.value, 16).ptr -
                                         buffer_.data());
        return *this;
    }

private:
    static constexpr std::size_t kNumberRoom = 32;

    char* room(std::size_t bytes) {
        if (buffer_.size() - size_ < bytes) buffer_.resize(size_ + bytes + 256);
        return buffer_.data() + size_;
    }
    void flush() {
        out_.write(buffer_.data(), static_cast<std::streamsize>(size_));
        size_ = 0;
    }

    std::ostream& out_;
    std::string& buffer_;
    std::size_t size_ = 0;
};

}  // namespace tovik::play
