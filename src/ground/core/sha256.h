#pragma once
// SHA-256 of byte ranges and streams. The disc image is verified by its
// digest, derived data and mods are fingerprinted with the same routine, so
// one implementation serves them all; it sits in the core so that the areas
// below the disc reader (the mods, the online codecs) reach it without
// linking the disc. On processors with the x86 SHA extensions the
// block function uses them; elsewhere a portable block function runs. Both
// give the same digest; the choice is made once at run time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

namespace tovik {

enum class Sha256Engine {
    portable,  // plain C++ on 32-bit words
    x86_sha,   // SHA-NI instructions (SHA, SSSE3, SSE4.1)
};

// True when this processor can run the engine. `portable` always can.
bool sha256_engine_available(Sha256Engine engine);

// The fastest engine this processor can run.
Sha256Engine sha256_best_engine();

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental hash: any number of `update` calls, then one `finish`.
class Sha256 {
public:
    Sha256();  // the best engine
    // Fails with "SHA-256 engine is not available on this processor." when the
    // processor lacks the instructions the engine needs.
    explicit Sha256(Sha256Engine engine);

    void update(std::span<const std::uint8_t> bytes);
    // The digest of everything added. The object starts over afterwards.
    Sha256Digest finish();

    Sha256Engine engine() const { return engine_; }

private:
    void reset();

    Sha256Engine engine_;
    void (*blocks_)(std::uint32_t* state, const std::uint8_t* data, std::size_t count);
    std::array<std::uint32_t, 8> state_{};
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pending_size_ = 0;
    std::uint64_t total_bytes_ = 0;
};

// 64 lower-case hexadecimal characters, high nibble first.
std::string sha256_digest_hex(const Sha256Digest& digest);

// Digest of a byte range as 64 lower-case hexadecimal characters.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// Digest of everything from the stream's current position to its end, as 64
// lower-case hexadecimal characters. The stream is read through one 8 MiB
// buffer, so memory stays flat for a multi-gigabyte image. A read failure
// other than the end of the stream fails with
// "Failed while reading ISO for SHA-256".
std::string sha256_hex(std::istream& stream);

}  // namespace tovik
