/*
 * Computes SHA-256 over data that arrives in pieces of arbitrary length. The constructor picks the
 * block function for an engine; update feeds it whole blocks and holds back the remainder, and
 * finish pads that remainder, runs the final blocks and writes out the digest. The eight state
 * words carry the result from block to block, so the pieces must come in message order. The hex
 * helpers wrap this sequence for a byte range and a stream.
 */
#include "sha256.h"

#include "sha256_blocks.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <memory>
#include <stdexcept>

namespace tovik {
namespace sha256_detail {

// The x86 block function loads these four at a time by index, so both engines depend on their
// order.
const std::uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

namespace {

// n must lie in 1 to 31, since a shift by 32 is undefined; the callers use 2 to 25.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

void blocks_portable(std::uint32_t* state, const std::uint8_t* data, std::size_t count) {
    for (; count != 0; --count, data += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            // Words are big-endian whatever the host's byte order: bytes 61 62 63 80 give
            // 0x61626380.
            w[i] = (std::uint32_t{data[4 * i]} << 24) | (std::uint32_t{data[4 * i + 1]} << 16) |
                   (std::uint32_t{data[4 * i + 2]} << 8) | std::uint32_t{data[4 * i + 3]};
        }
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            // Each word needs those 2, 7, 15 and 16 places back, so the schedule is filled in
            // ascending order. The sums wrap modulo 2^32, as the algorithm requires.
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
            const std::uint32_t ch = (e & f) ^ (~e & g);
            const std::uint32_t t1 = h + s1 + ch + round_constants[i] + w[i];
            const std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
            const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
            const std::uint32_t t2 = s0 + maj;
            // The variables shift from h down to a, so each assignment reads a value not yet
            // overwritten; e takes the old d before d is replaced.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

}  // namespace sha256_detail

bool sha256_engine_available(Sha256Engine engine) {
    switch (engine) {
    case Sha256Engine::portable:
        return true;
    case Sha256Engine::x86_sha:
        return sha256_detail::x86_sha_supported();
    }
    // Reached only by a value outside the enumerators.
    return false;
}

Sha256Engine sha256_best_engine() {
    // The processor is queried on the first call only; initialization of a local static is
    // thread-safe.
    static const Sha256Engine best = sha256_detail::x86_sha_supported() ? Sha256Engine::x86_sha
                                                                        : Sha256Engine::portable;
    return best;
}

Sha256::Sha256() : Sha256(sha256_best_engine()) {}

Sha256::Sha256(Sha256Engine engine) : engine_(engine) {
    // Checked before a block function is chosen, so no constructed object holds one that the
    // processor cannot run.
    if (!sha256_engine_available(engine)) {
        throw std::runtime_error("SHA-256 engine is not available on this processor.");
    }
    blocks_ = engine == Sha256Engine::x86_sha ? &sha256_detail::blocks_x86_sha
                                              : &sha256_detail::blocks_portable;
    reset();
}

void Sha256::reset() {
    state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    pending_size_ = 0;
    total_bytes_ = 0;
}

// With 60 bytes pending and 100 arriving, 4 complete the pending block, 64 are hashed straight
// from the caller's memory and 32 are kept for later. On return fewer than 64 bytes are pending,
// which finish relies on.
void Sha256::update(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* data = bytes.data();
    std::size_t size = bytes.size();
    total_bytes_ += size;
    if (pending_size_ != 0) {
        const std::size_t take = std::min(size, pending_.size() - pending_size_);
        std::memcpy(pending_.data() + pending_size_, data, take);
        pending_size_ += take;
        data += take;
        size -= take;
        // The input ran out before the block filled, so nothing is left to hash yet.
        if (pending_size_ < pending_.size()) {
            return;
        }
        blocks_(state_.data(), pending_.data(), 1);
        pending_size_ = 0;
    }
    const std::size_t whole = size / 64;
    if (whole != 0) {
        blocks_(state_.data(), data, whole);
        data += whole * 64;
        size -= whole * 64;
    }
    if (size != 0) {
        // Any earlier pending block has been hashed by now, so the remainder starts at the front
        // of the buffer.
        std::memcpy(pending_.data(), data, size);
        pending_size_ = size;
    }
}

Sha256Digest Sha256::finish() {
    const std::uint64_t bit_length = total_bytes_ * 8;
    std::array<std::uint8_t, 128> tail{};
    std::memcpy(tail.data(), pending_.data(), pending_size_);
    tail[pending_size_] = 0x80;
    // The padding needs 9 bytes: the 0x80 marker and the 8-byte length. 55 pending bytes still fit
    // one block, while 56 need a second. The zeroed array supplies the fill between marker and
    // length.
    const std::size_t tail_size = pending_size_ + 9 <= 64 ? 64 : 128;
    for (int i = 0; i < 8; ++i) {
        // The message length in bits goes last, most significant byte first.
        tail[tail_size - 1 - i] = static_cast<std::uint8_t>(bit_length >> (8 * i));
    }
    blocks_(state_.data(), tail.data(), tail_size / 64);
    Sha256Digest digest;
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = static_cast<std::uint8_t>(state_[i] >> 24);
        digest[4 * i + 1] = static_cast<std::uint8_t>(state_[i] >> 16);
        digest[4 * i + 2] = static_cast<std::uint8_t>(state_[i] >> 8);
        digest[4 * i + 3] = static_cast<std::uint8_t>(state_[i]);
    }
    reset();
    return digest;
}

std::string sha256_digest_hex(const Sha256Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(64);
    for (const std::uint8_t byte : digest) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 15]);
    }
    return hex;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    Sha256 hash;
    hash.update(bytes);
    return sha256_digest_hex(hash.finish());
}

std::string sha256_hex(std::istream& stream) {
    // A multiple of 64, so full reads pass through update without leaving pending bytes.
    constexpr std::size_t buffer_size = 0x800000;
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(buffer_size);
    Sha256 hash;
    for (;;) {
        stream.read(reinterpret_cast<char*>(buffer.get()), static_cast<std::streamsize>(buffer_size));
        const auto got = stream.gcount();
        // The last read usually comes up short and sets both eof and fail, so its bytes are hashed
        // before the flags are examined.
        if (got > 0) {
            hash.update({buffer.get(), static_cast<std::size_t>(got)});
        }
        // A fail without eof means the stream could not be read at all, for example because it was
        // already in a failed state; without this test the loop would never end.
        if (stream.bad() || (stream.fail() && !stream.eof())) {
            throw std::runtime_error("Failed while reading ISO for SHA-256");
        }
        if (stream.eof()) {
            break;
        }
    }
    return sha256_digest_hex(hash.finish());
}

}  // namespace tovik
