#include "inflate.h"

#include "deflate_tables.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace tovik {
namespace {

constexpr std::size_t kFastBits = 10;
// The first room for output: a few times the input, at least kFirstRoom and at
// most kFirstRoomCap, never above the limit. It doubles as bytes arrive, so a
// stream that claims much and holds little never touches more than twice what
// it produced beyond that first room. Eight times the input holds the usual
// ratios of deflate (text and data of 3 to 7) whole, so such a stream needs no
// growth, which copies what came before and touches its pages again.
constexpr std::size_t kFirstRoom = std::size_t{64} << 10;
constexpr std::size_t kFirstRoomCap = std::size_t{64} << 20;
constexpr std::size_t kFirstRoomPerInputByte = 8;
// Matches copy in 8-byte steps and may write up to this many bytes past their end.
constexpr std::size_t kSlack = 16;

constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

[[noreturn]] void inflate_fail(const char* message) {
    throw std::runtime_error(message);
}

std::uint64_t load_le64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t r = 0;
        for (int i = 0; i < 8; ++i) r |= ((v >> (8 * i)) & 0xFFu) << (8 * (7 - i));
        v = r;
    }
    return v;
}

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> data)
        : data_(data.data()), size_(data.size()) {}

    // Tops the buffer up to at least 56 bits while input remains.
    void refill() {
        if (size_ - pos_ >= 8) {
            buf_ |= load_le64(data_ + pos_) << count_;
            pos_ += (63 - count_) >> 3;
            count_ |= 56;
        } else {
            while (count_ <= 56 && pos_ < size_) {
                buf_ |= std::uint64_t(data_[pos_++]) << count_;
                count_ += 8;
            }
        }
    }

    std::uint32_t bits(unsigned n) {
        if (n == 0) return 0;
        if (count_ < n) {
            refill();
            if (count_ < n) inflate_fail("Truncated deflate stream");
        }
        const auto v = std::uint32_t(buf_ & ((std::uint64_t{1} << n) - 1));
        drop(n);
        return v;
    }

    void drop(unsigned n) {
        buf_ >>= n;
        count_ -= n;
    }

    std::uint64_t peek() const { return buf_; }
    unsigned count() const { return count_; }

    // Byte-aligns and hands back the position of the next unread byte, putting the
    // whole bytes still buffered back into the input.
    std::size_t align_to_byte() {
        drop(count_ & 7u);
        const std::size_t p = pos_ - count_ / 8;
        pos_ = p;
        buf_ = 0;
        count_ = 0;
        return p;
    }
    void skip_bytes(std::size_t n) { pos_ += n; }

    // The whole state, for a loop that keeps it in registers.
    struct State {
        std::size_t pos;
        std::uint64_t buf;
        unsigned count;
    };
    State state() const { return {pos_, buf_, count_}; }
    void set_state(const State& s) {
        pos_ = s.pos;
        buf_ = s.buf;
        count_ = s.count;
    }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::uint64_t buf_ = 0;
    unsigned count_ = 0;
};

unsigned reverse_bits(unsigned code, unsigned length) {
    unsigned r = 0;
    for (unsigned i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1u);
        code >>= 1;
    }
    return r;
}

// Bit-by-bit canonical decoding for codes longer than the fast table and for the
// last few bits of the input.
unsigned decode_slow(BitReader& in, const HuffmanTable& table) {
    int code = 0;
    int first = 0;
    int index = 0;
    for (unsigned len = 1; len <= 15; ++len) {
        code |= int(in.bits(1));
        const int count = table.counts[len];
        if (code - first < count) return table.symbols.at(std::size_t(index + code - first));
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    inflate_fail("Invalid deflate Huffman code");
}

inline unsigned decode_symbol(BitReader& in, const HuffmanTable& table) {
    if (in.count() < kFastBits) in.refill();
    if (in.count() >= kFastBits) {
        const std::uint16_t entry = table.fast[in.peek() & ((1u << kFastBits) - 1)];
        if (entry != 0) {
            in.drop(entry >> 9);
            return entry & 0x1FFu;
        }
    }
    return decode_slow(in, table);
}

struct FixedTables {
    HuffmanTable literal;
    HuffmanTable distance;
};

const FixedTables& fixed_tables() {
    static const FixedTables tables = [] {
        std::array<std::uint8_t, 288> lit{};
        std::fill(lit.begin(), lit.begin() + 144, std::uint8_t{8});
        std::fill(lit.begin() + 144, lit.begin() + 256, std::uint8_t{9});
        std::fill(lit.begin() + 256, lit.begin() + 280, std::uint8_t{7});
        std::fill(lit.begin() + 280, lit.end(), std::uint8_t{8});
        std::array<std::uint8_t, 30> dist{};
        dist.fill(5);
        return FixedTables{build_huffman_table(lit, HuffmanAlphabet::literal_length),
                           build_huffman_table(dist, HuffmanAlphabet::distance)};
    }();
    return tables;
}

// The output: either a vector that grows up to the limit (with slack behind
// the logical end so matches can copy whole words) or a fixed caller buffer.
class Output {
public:
    Output(std::uint64_t limit, std::size_t input_size) : limit_(limit) {
        const std::uint64_t guess = std::clamp<std::uint64_t>(
            std::uint64_t(input_size) * kFirstRoomPerInputByte, kFirstRoom, kFirstRoomCap);
        owned_.resize(std::size_t(std::min(limit, guess)) + kSlack);
        base_ = owned_.data();
        cap_ = owned_.size();
    }
    explicit Output(std::span<std::uint8_t> fixed)
        : base_(fixed.data()), cap_(fixed.size()), limit_(fixed.size()), growable_(false) {}

    std::size_t size() const { return size_; }
    std::uint64_t limit() const { return limit_; }
    // Bytes writable from the current end.
    std::size_t spare() const { return cap_ - size_; }

    // Makes room for n more bytes; the caller has checked the limit.
    std::uint8_t* room(std::size_t n) {
        if (growable_ && size_ + n + kSlack > cap_) {
            std::uint64_t want =
                std::max<std::uint64_t>(std::uint64_t(size_) + n, std::uint64_t(cap_) * 2);
            want = std::min<std::uint64_t>(want, limit_);
            owned_.resize(std::size_t(want) + kSlack);
            base_ = owned_.data();
            cap_ = owned_.size();
        }
        return base_ + size_;
    }
    void advance(std::size_t n) { size_ += n; }
    std::uint8_t* base() const { return base_; }

    std::vector<std::uint8_t> take() {
        owned_.resize(size_);
        return std::move(owned_);
    }

private:
    std::vector<std::uint8_t> owned_;
    std::uint8_t* base_ = nullptr;
    std::size_t cap_ = 0;
    std::size_t size_ = 0;
    std::uint64_t limit_;
    bool growable_ = true;
};

void copy_stored(BitReader& in, Output& out) {
    const std::size_t p = in.align_to_byte();
    const std::uint8_t* d = in.data();
    if (in.size() - p < 4) inflate_fail("Truncated deflate stream");
    const unsigned len = unsigned(d[p]) | unsigned(d[p + 1]) << 8;
    const unsigned nlen = unsigned(d[p + 2]) | unsigned(d[p + 3]) << 8;
    if ((len ^ 0xFFFFu) != nlen) inflate_fail("Invalid stored deflate block");
    if (std::uint64_t(out.size()) + len > out.limit())
        inflate_fail("Inflated data exceeds its limit");
    if (in.size() - p - 4 < len) inflate_fail("Truncated deflate stream");
    if (len > 0)
        std::memcpy(out.room(len), d + p + 4, len);  // an empty caller buffer may have no address
    out.advance(len);
    in.skip_bytes(4 + std::size_t(len));
}

// Copies a match byte by byte in effect, so overlapping matches repeat their
// pattern; `spare` is how many bytes may be written from dst.
void copy_match(std::uint8_t* dst, std::size_t distance, std::size_t length, std::size_t spare) {
    const std::uint8_t* src = dst - distance;
    if (distance >= 8 && spare >= length + 7) {
        // Each 8-byte step reads only bytes written before it.
        for (std::size_t i = 0; i < length; i += 8) std::memcpy(dst + i, src + i, 8);
    } else if (distance == 1) {
        std::memset(dst, *src, length);
    } else {
        for (std::size_t i = 0; i < length; ++i) dst[i] = src[i];
    }
}

// The longest match, and the room the fast loop keeps ahead of the output so
// that any literal or match fits with its copy's overrun (16-byte steps).
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kFastRoom = kMaxMatch + 16;

// Decodes symbols while at least eight input bytes and kFastRoom bytes of
// room remain, with the bit buffer in registers: one eight-byte refill gives
// at least 56 bits, and a literal/length code, its extra bits, a distance
// code and its extra bits take at most 15 + 5 + 15 + 13 = 48, of which the
// table-coded ones take at most 10 + 5 + 10 + 13. A code longer than the
// table's goes to the careful path. True at the end of the block; false when
// the caller must take one symbol carefully.
bool decode_fast(BitReader& in, Output& out, const HuffmanTable& lit, const HuffmanTable& dist) {
    // Up to last_fast_size any literal or match stays within the limit and
    // has its copy's overrun in the room, so the loop checks neither.
    out.room(kFastRoom);
    std::uint8_t* const base = out.base();
    const std::size_t cap = out.size() + out.spare();
    const std::uint64_t limit = out.limit();
    if (cap < kFastRoom || limit < kMaxMatch) return false;
    const auto last_fast_size =
        std::size_t(std::min<std::uint64_t>(cap - kFastRoom, limit - kMaxMatch));
    const std::uint8_t* const data = in.data();
    if (in.size() < 8) return false;
    const std::size_t last_fast_pos = in.size() - 8;
    BitReader::State st = in.state();
    std::size_t size = out.size();
    constexpr std::uint64_t kFastMask = (1u << kFastBits) - 1;
    bool ended = false;
    // The bits an entry takes: its code, and a match symbol's extra bits,
    // whose value sits above the code.
    auto extra_value = [](std::uint64_t buf, std::uint32_t e) {
        return std::size_t((buf & ((std::uint64_t{1} << ((e >> 4) & 31)) - 1)) >> (e & 15));
    };
    // One eight-byte refill tops the buffer up to at least 56 bits; bits
    // above the count are the stream's next ones, so a later refill ORs in
    // the same values.
    auto refill = [&] {
        st.buf |= load_le64(data + st.pos) << st.count;
        st.pos += (63 - st.count) >> 3;
        st.count |= 56;
    };
    auto consume = [&](unsigned n) {
        st.buf >>= n;
        st.count -= n;
    };
    if (st.pos > last_fast_pos || size > last_fast_size) return false;
    refill();
    // The entry of the next code, looked up as soon as its bits are in: a
    // match looks it up before its copy, which then hides the lookup.
    std::uint32_t entry = lit.packed[st.buf & kFastMask];
    for (;;) {
        if ((entry & HuffmanTable::kLiteral) != 0) {
            // At least 46 bits remain after the first literal: two more need
            // no refill, and three bytes past last_fast_size stay within the
            // limit and the room, so they need no test either.
            consume(entry & 15);
            base[size++] = std::uint8_t(entry >> 16);
            entry = lit.packed[st.buf & kFastMask];
            if ((entry & HuffmanTable::kLiteral) != 0) {
                consume(entry & 15);
                base[size++] = std::uint8_t(entry >> 16);
                entry = lit.packed[st.buf & kFastMask];
                if ((entry & HuffmanTable::kLiteral) != 0) {
                    consume(entry & 15);
                    base[size++] = std::uint8_t(entry >> 16);
                }
            }
            if (st.pos > last_fast_pos || size > last_fast_size) break;
            refill();
            entry = lit.packed[st.buf & kFastMask];
            continue;
        }
        if ((entry & HuffmanTable::kMatch) == 0) {
            if ((entry & HuffmanTable::kEnd) != 0) {
                consume(entry & 15);
                ended = true;
            }
            // Otherwise a long or undefined code: the careful path takes it.
            break;
        }
        const std::size_t length = (entry >> 16) + extra_value(st.buf, entry);
        consume((entry >> 4) & 31);
        std::size_t distance;
        const std::uint32_t dentry = dist.packed[st.buf & kFastMask];
        if (dentry != 0) {
            distance = (dentry >> 16) + extra_value(st.buf, dentry);
            consume((dentry >> 4) & 31);
        } else {
            // A distance code longer than the table's (or one deflate does
            // not define): read it and its extra bits carefully.
            in.set_state(st);
            const unsigned dsym = decode_symbol(in, dist);
            if (dsym > 29) inflate_fail("Invalid deflate distance code");
            distance = deflate_tables::distance_base[dsym] +
                       in.bits(deflate_tables::distance_extra[dsym]);
            st = in.state();
        }
        if (distance > size) inflate_fail("Deflate distance before the output start");
        const bool more = st.pos <= last_fast_pos && size + length <= last_fast_size;
        if (more) {
            refill();
            entry = lit.packed[st.buf & kFastMask];
        }
        std::uint8_t* const dst = base + size;
        const std::uint8_t* const src = dst - distance;
        if (distance >= 16) {
            // Most matches are short: one 16-byte step covers them, more
            // follow in steps that each read only bytes written before them.
            std::memcpy(dst, src, 16);
            for (std::size_t i = 16; i < length; i += 16) std::memcpy(dst + i, src + i, 16);
        } else if (distance >= 8) {
            std::memcpy(dst, src, 8);
            std::memcpy(dst + 8, src + 8, 8);
            for (std::size_t i = 16; i < length; i += 8) std::memcpy(dst + i, src + i, 8);
        } else if (distance == 1) {
            std::memset(dst, *src, length);
        } else {
            // A pattern nearer than a word: each step writes a word read
            // from `distance` bytes back, whose first `distance` bytes are
            // already final, and moves on by that much.
            for (std::size_t i = 0; i < length; i += distance) {
                std::uint64_t word;
                std::memcpy(&word, src + i, 8);
                std::memcpy(dst + i, &word, 8);
            }
        }
        size += length;
        if (!more) break;
    }
    in.set_state(st);
    out.advance(size - out.size());
    return ended;
}

// One symbol (and a match's extra bits and distance) with every read checked;
// false at the end of the block.
bool decode_careful(BitReader& in, Output& out, const HuffmanTable& lit, const HuffmanTable& dist) {
    const std::uint64_t limit = out.limit();
    const unsigned sym = decode_symbol(in, lit);
    if (sym < 256) {
        if (out.size() >= limit) inflate_fail("Inflated data exceeds its limit");
        *out.room(1) = std::uint8_t(sym);
        out.advance(1);
        return true;
    }
    if (sym == 256) return false;
    if (sym > 285) inflate_fail("Invalid deflate length code");
    const std::size_t li = sym - 257;
    const std::size_t length =
        deflate_tables::length_base[li] + in.bits(deflate_tables::length_extra[li]);
    const unsigned dsym = decode_symbol(in, dist);
    if (dsym > 29) inflate_fail("Invalid deflate distance code");
    const std::size_t distance =
        deflate_tables::distance_base[dsym] + in.bits(deflate_tables::distance_extra[dsym]);
    if (distance > out.size()) inflate_fail("Deflate distance before the output start");
    if (std::uint64_t(out.size()) + length > limit) inflate_fail("Inflated data exceeds its limit");
    std::uint8_t* dst = out.room(length);
    copy_match(dst, distance, length, out.spare());
    out.advance(length);
    return true;
}

void decode_huffman_block(BitReader& in, Output& out, const HuffmanTable& lit,
                          const HuffmanTable& dist) {
    for (;;) {
        if (decode_fast(in, out, lit, dist)) return;
        if (!decode_careful(in, out, lit, dist)) return;
    }
}

void read_dynamic_tables(BitReader& in, HuffmanTable& lit, HuffmanTable& dist) {
    const unsigned hlit = in.bits(5) + 257;
    const unsigned hdist = in.bits(5) + 1;
    const unsigned hclen = in.bits(4) + 4;
    std::array<std::uint8_t, 19> cl_lengths{};
    for (unsigned i = 0; i < hclen; ++i) cl_lengths[kCodeLengthOrder[i]] = std::uint8_t(in.bits(3));
    const HuffmanTable cl = build_huffman_table(cl_lengths);

    const unsigned total = hlit + hdist;
    std::array<std::uint8_t, 320> lengths{};
    unsigned n = 0;
    while (n < total) {
        const unsigned sym = decode_symbol(in, cl);
        if (sym < 16) {
            lengths[n++] = std::uint8_t(sym);
            continue;
        }
        std::uint8_t value = 0;
        unsigned repeat = 0;
        if (sym == 16) {
            if (n == 0) inflate_fail("Deflate repeat with no previous length");
            value = lengths[n - 1];
            repeat = 3 + in.bits(2);
        } else if (sym == 17) {
            repeat = 3 + in.bits(3);
        } else {
            repeat = 11 + in.bits(7);
        }
        if (n + repeat > total) inflate_fail("Deflate code lengths overrun");
        std::fill_n(lengths.begin() + n, repeat, value);
        n += repeat;
    }
    lit = build_huffman_table(std::span<const std::uint8_t>(lengths.data(), hlit),
                              HuffmanAlphabet::literal_length);
    dist = build_huffman_table(std::span<const std::uint8_t>(lengths.data() + hlit, hdist),
                               HuffmanAlphabet::distance);
}

}  // namespace

HuffmanTable build_huffman_table(std::span<const std::uint8_t> lengths, HuffmanAlphabet alphabet) {
    HuffmanTable t;
    for (const std::uint8_t len : lengths) {
        if (len > 15) inflate_fail("Invalid deflate Huffman code");
        ++t.counts[len];
    }
    t.counts[0] = 0;

    // An over-subscribed set has codes that can never be reached consistently;
    // it is refused rather than decoded into garbage.
    int available = 1;
    for (unsigned len = 1; len <= 15; ++len) {
        available = available * 2 - t.counts[len];
        if (available < 0) inflate_fail("Invalid deflate Huffman code");
    }

    std::array<std::uint16_t, 16> offsets{};
    for (unsigned len = 1; len < 15; ++len)
        offsets[len + 1] = std::uint16_t(offsets[len] + t.counts[len]);
    t.symbols.resize(std::size_t(offsets[15]) + t.counts[15]);
    for (std::size_t sym = 0; sym < lengths.size(); ++sym) {
        if (lengths[sym] != 0) t.symbols[offsets[lengths[sym]]++] = std::uint16_t(sym);
    }

    // Canonical codes in symbol order within each length, entered bit-reversed
    // (the stream sends codes most significant bit first).
    std::array<unsigned, 16> next_code{};
    unsigned code = 0;
    for (unsigned len = 1; len <= 15; ++len) {
        code = (code + t.counts[len - 1]) << 1;
        next_code[len] = code;
    }
    next_code[1] = 0;
    for (std::size_t sym = 0; sym < lengths.size(); ++sym) {
        const unsigned len = lengths[sym];
        if (len == 0) continue;
        const unsigned c = next_code[len]++;
        if (len > kFastBits) continue;
        const auto entry = std::uint16_t((len << 9) | sym);
        // Symbols the fast loop cannot take (a length or distance code that
        // deflate does not define) stay 0 there: the careful path names them.
        std::uint32_t packed = 0;
        if (alphabet == HuffmanAlphabet::literal_length) {
            if (sym < 256) {
                packed = std::uint32_t(sym) << 16 | HuffmanTable::kLiteral | len << 4 | len;
            } else if (sym == 256) {
                packed = HuffmanTable::kEnd | len << 4 | len;
            } else if (sym <= 285) {
                const std::size_t li = sym - 257;
                packed = std::uint32_t(deflate_tables::length_base[li]) << 16 |
                         HuffmanTable::kMatch | (len + deflate_tables::length_extra[li]) << 4 | len;
            }
        } else if (alphabet == HuffmanAlphabet::distance && sym <= 29) {
            packed = std::uint32_t(deflate_tables::distance_base[sym]) << 16 |
                     HuffmanTable::kMatch | (len + deflate_tables::distance_extra[sym]) << 4 | len;
        }
        for (unsigned i = reverse_bits(c, len); i < (1u << kFastBits); i += 1u << len) {
            t.fast[i] = entry;
            t.packed[i] = packed;
        }
    }
    return t;
}

namespace {

void inflate_stream(BitReader& in, Output& out) {
    HuffmanTable lit;
    HuffmanTable dist;
    for (;;) {
        const unsigned final_block = in.bits(1);
        const unsigned type = in.bits(2);
        if (type == 0) {
            copy_stored(in, out);
        } else if (type == 1) {
            const FixedTables& fixed = fixed_tables();
            decode_huffman_block(in, out, fixed.literal, fixed.distance);
        } else if (type == 2) {
            read_dynamic_tables(in, lit, dist);
            decode_huffman_block(in, out, lit, dist);
        } else {
            inflate_fail("Invalid deflate block type");
        }
        if (final_block != 0) return;
    }
}

}  // namespace

std::vector<std::uint8_t> inflate(std::span<const std::uint8_t> data, std::uint64_t limit) {
    BitReader in(data);
    Output out(limit, data.size());
    inflate_stream(in, out);
    return out.take();
}

std::size_t inflate_into(std::span<const std::uint8_t> data, std::span<std::uint8_t> out) {
    BitReader in(data);
    Output fixed(out);
    inflate_stream(in, fixed);
    return fixed.size();
}

}  // namespace tovik
