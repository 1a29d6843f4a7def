#include "inflate.h"

#include "deflate_tables.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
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

    // Tops the buffer up to at least 56 bits while input remains. Bits above
    // the count are either the stream's next ones or, past its end, zero.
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

constexpr unsigned reverse_bits(unsigned code, unsigned length) {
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

// Counts the codes of each length and refuses an over-subscribed set, whose
// codes can never be reached consistently, rather than decode it into garbage.
void count_code_lengths(std::span<const std::uint8_t> lengths,
                        std::array<std::uint16_t, 16>& counts) {
    // Four counts a length, summed at the end: runs of one length then do
    // not wait on the count they just raised.
    std::array<std::array<std::uint16_t, 16>, 4> part{};
    std::uint8_t widest = 0;
    std::size_t i = 0;
    for (; i + 4 <= lengths.size(); i += 4) {
        ++part[0][lengths[i] & 15u];
        ++part[1][lengths[i + 1] & 15u];
        ++part[2][lengths[i + 2] & 15u];
        ++part[3][lengths[i + 3] & 15u];
        widest = std::max({widest, lengths[i], lengths[i + 1], lengths[i + 2], lengths[i + 3]});
    }
    for (; i < lengths.size(); ++i) {
        ++part[0][lengths[i] & 15u];
        widest = std::max(widest, lengths[i]);
    }
    if (widest > 15) inflate_fail("Invalid deflate Huffman code");
    for (unsigned len = 0; len < 16; ++len)
        counts[len] = std::uint16_t(part[0][len] + part[1][len] + part[2][len] + part[3][len]);
    counts[0] = 0;
    int available = 1;
    for (unsigned len = 1; len <= 15; ++len) {
        available = available * 2 - counts[len];
        if (available < 0) inflate_fail("Invalid deflate Huffman code");
    }
}

// The decode tables of the literal/length and distance codes. A main table,
// indexed by the stream's next bits, is followed by subtables for the codes
// longer than it, each indexed by the bits after the main table's. An entry
// is one word:
//   bits 0-7    the bits the entry takes from the stream in all: its code and
//               a second literal's, or a length's or distance's extra bits;
//               a link to a subtable takes the main table's bits
//   bits 8-11   the length of the (first) code alone, where extra bits start
//   bits 12-15  the kinds below
//   bits 16-31  the literal (bits 16-23) and a second one (bits 24-31), the
//               length or distance base, or a link's subtable start
// An entry of none of the kinds is the end of the block (bits 16-31 zero) or
// a symbol deflate does not define (bits 16-31 one); 0 is no code at all.
// A subtable's entries count only the bits after the main table's. Every
// subtable is indexed by all the bits a code may have past the main table's
// (4 and 7), so its index needs no width of its own.
constexpr std::uint32_t kLiteral = 1u << 12;
constexpr std::uint32_t kPair = 1u << 13;
constexpr std::uint32_t kMatch = 1u << 14;
constexpr std::uint32_t kLink = 1u << 15;
constexpr std::uint32_t kUndefinedSymbol = 1u << 16;

constexpr unsigned kLitBits = 11;
constexpr unsigned kDistBits = 8;
constexpr unsigned kLitSubBits = 15 - kLitBits;
constexpr unsigned kDistSubBits = 15 - kDistBits;
// Room for the main table and, at worst, a subtable for every symbol (each
// subtable holds at least one code of its own).
constexpr std::size_t kLitEntries =
    (std::size_t{1} << kLitBits) + 288 * (std::size_t{1} << kLitSubBits);
constexpr std::size_t kDistEntries =
    (std::size_t{1} << kDistBits) + 32 * (std::size_t{1} << kDistSubBits);

constexpr std::uint32_t entry_bits(std::uint32_t e) {
    return e & 0xFFu;
}
constexpr std::uint32_t entry_code_length(std::uint32_t e) {
    return (e >> 8) & 15u;
}

// The entries of the two alphabets' symbols, by the code's length.
struct LiteralLengthEntry {
    static constexpr bool pairs = true;
    std::uint32_t operator()(unsigned symbol, unsigned len) const {
        if (symbol < 256) return std::uint32_t(symbol) << 16 | kLiteral | len << 8 | len;
        if (symbol == 256) return len << 8 | len;
        if (symbol > 285) return kUndefinedSymbol | len << 8 | len;
        const std::size_t li = symbol - 257;
        return std::uint32_t(deflate_tables::length_base[li]) << 16 | kMatch | len << 8 |
               (len + deflate_tables::length_extra[li]);
    }
};
struct DistanceEntry {
    static constexpr bool pairs = false;
    std::uint32_t operator()(unsigned symbol, unsigned len) const {
        if (symbol > 29) return kUndefinedSymbol | len << 8 | len;
        return std::uint32_t(deflate_tables::distance_base[symbol]) << 16 | kMatch | len << 8 |
               (len + deflate_tables::distance_extra[symbol]);
    }
};

constexpr std::array<std::uint8_t, 256> kReversedBytes = [] {
    std::array<std::uint8_t, 256> r{};
    for (unsigned i = 0; i < 256; ++i) r[i] = std::uint8_t(reverse_bits(i, 8));
    return r;
}();

// A code of at most 15 bits sent most significant bit first, as the stream's
// bits index a table.
unsigned reversed_code(unsigned code, unsigned len) {
    const unsigned r =
        unsigned(kReversedBytes[code & 0xFFu]) << 8 | kReversedBytes[(code >> 8) & 0xFFu];
    return r >> (16 - len);
}

// Writes `entry` at every index of a table of 2^width entries whose low `len`
// bits are the code `code` sent most significant bit first.
void place_code(std::uint32_t* table, unsigned width, unsigned code, unsigned len,
                std::uint32_t entry) {
    const unsigned step = 1u << len;
    for (unsigned i = reversed_code(code, len); i < (1u << width); i += step) table[i] = entry;
}

// Builds a decode table from code lengths into `table` (room for `capacity`
// entries). Every entry of the main table and of each subtable is written.
// For the literal/length code, an entry whose literal leaves room in the main
// table's bits for a second literal's whole code holds both.
template <class EntryOf>
void build_decode_table(std::span<const std::uint8_t> lengths, unsigned main_bits,
                        std::uint32_t* table, std::size_t capacity, EntryOf entry_of) {
    std::array<std::uint16_t, 16> counts;
    count_code_lengths(lengths, counts);
    std::array<std::uint16_t, 16> offsets{};
    for (unsigned len = 1; len < 15; ++len)
        offsets[len + 1] = std::uint16_t(offsets[len] + counts[len]);
    std::array<std::uint16_t, 288> sorted;
    const std::size_t used = std::size_t(offsets[15]) + counts[15];
    for (std::size_t sym = 0; sym < lengths.size(); ++sym)
        if (lengths[sym] != 0) sorted[offsets[lengths[sym]]++] = std::uint16_t(sym);

    // The main table grows from one entry by doubling: at each length it
    // repeats the shorter codes' entries into its new half, then takes that
    // length's codes (canonical codes in the sorted order, each one more than
    // the last, shifted left where the length grows). Where no code starts,
    // the first entry's 0 is repeated.
    const std::size_t main_size = std::size_t{1} << main_bits;
    table[0] = 0;
    unsigned code = 0;
    unsigned len = 0;
    std::size_t k = 0;
    for (unsigned l = 1; l <= main_bits; ++l) {
        std::memcpy(table + (std::size_t{1} << (l - 1)), table, sizeof(std::uint32_t) << (l - 1));
        for (; k < used && lengths[sorted[k]] == l; ++k, ++code) {
            code <<= l - len;
            len = l;
            table[reversed_code(code, len)] = entry_of(sorted[k], len);
        }
    }
    // The longer codes, grouped by their first main_bits bits: their codes
    // are consecutive there, so a group runs until those bits change.
    const unsigned width = 15 - main_bits;
    std::size_t next = main_size;
    while (k < used) {
        const unsigned first_len = lengths[sorted[k]];
        code <<= first_len - len;
        len = first_len;
        const unsigned prefix = code >> (len - main_bits);
        std::size_t end = k + 1;
        unsigned end_code = code + 1, end_len = len;
        while (end < used) {
            const unsigned l = lengths[sorted[end]];
            const unsigned c = end_code << (l - end_len);
            if ((c >> (l - main_bits)) != prefix) break;
            end_code = c + 1;
            end_len = l;
            ++end;
        }
        if (next + (std::size_t{1} << width) > capacity)
            inflate_fail("Invalid deflate Huffman code");
        std::uint32_t* const sub = table + next;
        std::fill_n(sub, std::size_t{1} << width, 0u);
        place_code(table, main_bits, prefix, main_bits,
                   std::uint32_t(next) << 16 | kLink | main_bits);
        for (; k < end; ++k, ++code) {
            const unsigned l = lengths[sorted[k]];
            code <<= l - len;
            len = l;
            const unsigned rest = len - main_bits;
            place_code(sub, width, code & ((1u << rest) - 1), rest,
                       entry_of(sorted[k], len) - (main_bits << 8) - main_bits);
        }
        next += std::size_t{1} << width;
    }

    if constexpr (EntryOf::pairs) {
        // Only a literal at most main_bits less the shortest literal code
        // long can have a second one beside it; the sorted order meets the
        // shortest first.
        std::size_t first_literal = 0;
        while (first_literal < used && sorted[first_literal] > 255) ++first_literal;
        if (first_literal == used) return;
        const unsigned shortest = lengths[sorted[first_literal]];
        if (2 * shortest > main_bits) return;
        const unsigned longest_first = main_bits - shortest;
        // From the top down, so the entry a pair reads its second literal
        // from (at a lower index) is still a single one.
        for (std::size_t i = main_size; i-- > 0;) {
            const std::uint32_t e = table[i];
            if ((e & kLiteral) == 0 || entry_bits(e) > longest_first) continue;
            const unsigned first = entry_bits(e);
            const std::uint32_t second = table[i >> first];
            if ((second & kLiteral) == 0 || first + entry_bits(second) > main_bits) continue;
            table[i] =
                (e & ~0xFFu) | kPair | (second >> 16 & 0xFFu) << 24 | (first + entry_bits(second));
        }
    }
}

// Both tables in one array, the distance table behind the literal/length
// one: the loop then reaches both from one register.
struct DecodeTables {
    static constexpr std::size_t kDistStart = kLitEntries;
    std::array<std::uint32_t, kLitEntries + kDistEntries> entries;

    const std::uint32_t* lit() const { return entries.data(); }
    const std::uint32_t* dist() const { return entries.data() + kDistStart; }

    void build(std::span<const std::uint8_t> lit_lengths,
               std::span<const std::uint8_t> dist_lengths) {
        build_decode_table(lit_lengths, kLitBits, entries.data(), kLitEntries,
                           LiteralLengthEntry{});
        build_decode_table(dist_lengths, kDistBits, entries.data() + kDistStart, kDistEntries,
                           DistanceEntry{});
    }
};

const DecodeTables& fixed_tables() {
    static const std::unique_ptr<DecodeTables> tables = [] {
        std::array<std::uint8_t, 288> lit{};
        std::fill(lit.begin(), lit.begin() + 144, std::uint8_t{8});
        std::fill(lit.begin() + 144, lit.begin() + 256, std::uint8_t{9});
        std::fill(lit.begin() + 256, lit.begin() + 280, std::uint8_t{7});
        std::fill(lit.begin() + 280, lit.end(), std::uint8_t{8});
        std::array<std::uint8_t, 30> dist{};
        dist.fill(5);
        auto t = std::make_unique<DecodeTables>();
        t->build(lit, dist);
        return t;
    }();
    return *tables;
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
// that any literal or match fits with its copy's overrun (up to 63 bytes).
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kFastRoom = kMaxMatch + 64;

void copy8(std::uint8_t* dst, const std::uint8_t* src) {
    std::uint64_t word;
    std::memcpy(&word, src, 8);
    std::memcpy(dst, &word, 8);
}
void copy16(std::uint8_t* dst, const std::uint8_t* src) {
    std::memcpy(dst, src, 16);
}

// A match's copy for the fast loop, in whole words: it may write up to 63
// bytes past its end. Each step reads only bytes final before it.
inline void copy_match_fast(std::uint8_t* dst, std::size_t distance, std::size_t length) {
    const std::uint8_t* const src = dst - distance;
    if (distance >= 16) [[likely]] {
        // Most matches are short: three 16-byte steps cover them; longer
        // ones go on in 64-byte steps, whose fewer turns the branch
        // predictor misses less.
        copy16(dst, src);
        copy16(dst + 16, src + 16);
        copy16(dst + 32, src + 32);
        if (length > 48) [[unlikely]] {
            for (std::size_t i = 48; i < length; i += 64) {
                copy16(dst + i, src + i);
                copy16(dst + i + 16, src + i + 16);
                copy16(dst + i + 32, src + i + 32);
                copy16(dst + i + 48, src + i + 48);
            }
        }
    } else if (distance >= 8) {
        copy8(dst, src);
        copy8(dst + 8, src + 8);
        for (std::size_t i = 16; i < length; i += 16) {
            copy8(dst + i, src + i);
            copy8(dst + i + 8, src + i + 8);
        }
    } else if (distance == 1) {
        // A run of one byte, mostly long: 64 bytes a step.
        const std::uint64_t word = std::uint64_t{0x0101010101010101} * *src;
        for (std::size_t i = 0; i < length; i += 64) {
            for (std::size_t k = 0; k < 64; k += 8) std::memcpy(dst + i + k, &word, 8);
        }
    } else {
        // A pattern nearer than a word: steps of its period, each writing a
        // word whose first `distance` bytes are final, until eight bytes are;
        // from there whole words come from a multiple of the period back.
        std::size_t i = 0;
        do {
            copy8(dst + i, src + i);
            i += distance;
        } while (i < 8);
        const std::size_t period = i;
        for (; i < length; i += 8) copy8(dst + i, dst + i - period);
    }
}

[[noreturn]] void distance_fault(std::uint32_t entry) {
    inflate_fail(entry == 0 ? "Invalid deflate Huffman code" : "Invalid deflate distance code");
}

// Where the fast loop stands: the bit buffer and the input and output
// positions, kept in registers while it runs.
struct FastState {
    const std::uint8_t* next;
    std::uint64_t buf;
    // The count of buffered bits is this word's low byte only: an entry's
    // whole word is taken off it, whose low byte is the bits it takes.
    std::uint32_t bits;
    std::uint8_t* dst;
};

// The bounds the fast loop keeps to: refills read eight bytes up to in_last,
// and up to out_last any literals or match stay within the limit and have
// their copy's overrun in the room. base is the output's start.
struct FastBounds {
    const std::uint8_t* in_last;
    std::uint8_t* out_last;
    std::uint8_t* base;
};

// The most a turn of the fast loop moves its positions: one refill, and a
// literal entries' run or a match.
constexpr std::size_t kTurnInput = 7;
constexpr std::size_t kTurnOutput = kMaxMatch;

// The turns that may still start before the bounds must be looked at again.
std::size_t fast_turns(const FastState& s, const FastBounds& b) {
    if (s.next > b.in_last || s.dst > b.out_last) return 0;
    return 1 + std::min(std::size_t(b.in_last - s.next) / kTurnInput,
                        std::size_t(b.out_last - s.dst) / kTurnOutput);
}

// Decodes symbols with the bit buffer in registers while the bounds allow.
// One eight-byte refill makes all 64 bits of the buffer the stream's (at
// least 56 counted), and a literal/length code, its extra bits, a distance
// code and its extra bits take at most 15 + 5 + 15 + 13 = 48 of them; so
// every symbol starts after a refill, and the next entry may be looked up
// before one while at least 11 of the 64 are left. Anything the loop does not
// take (an undefined symbol, no code) goes to the careful path, which names
// it. True at the end of the block; false when the caller must take one
// symbol carefully. The same source is compiled for the baseline processor
// and for one with BMI2's shifts and bit field extraction (below).
[[gnu::always_inline]] inline bool fast_loop(FastState& s, const FastBounds& bounds,
                                             const std::uint32_t* lit) {
    constexpr std::uint64_t kLitMask = (1u << kLitBits) - 1;
    constexpr std::uint64_t kDistMask = (1u << kDistBits) - 1;
    // The distance table is reached from the same register, at a fixed offset.
    constexpr std::size_t kDist = DecodeTables::kDistStart;
    std::size_t turns = fast_turns(s, bounds);
    if (turns == 0) return false;
    std::uint64_t buf = s.buf;
    std::uint32_t bits = s.bits;
    const std::uint8_t* next = s.next;
    std::uint8_t* dst = s.dst;
    std::uint8_t* const base = bounds.base;
    auto refill = [&] {
        const std::uint32_t count = bits & 0xFFu;
        buf |= load_le64(next) << count;
        next += (count ^ 63) >> 3;  // the whole bytes the count had room for
        bits = count | 56;
    };
    auto consume = [&](std::uint32_t e) {
        buf >>= e & 63;
        bits -= e;
    };
    // The bits of a length's or distance's extra value sit above its code;
    // a match entry's kinds lie above the six bits of its code length.
    auto extra = [&](std::uint32_t e) {
        return std::size_t((buf & ((std::uint64_t{1} << (e & 63)) - 1)) >> ((e >> 8) & 63));
    };
    // A literal entry's one or two bytes: the second is written either way
    // (the room holds it) and kept only by a pair.
    auto put = [&](std::uint32_t e) {
        if constexpr (std::endian::native == std::endian::little) {
            const auto two = std::uint16_t(e >> 16);
            std::memcpy(dst, &two, 2);
        } else {
            dst[0] = std::uint8_t(e >> 16);
            dst[1] = std::uint8_t(e >> 24);
        }
        dst += 1 + ((e >> 13) & 1u);
    };
    auto save = [&] { s = {next, buf, bits & 0xFFu, dst}; };
    // Before each refill: the bounds are looked at only when the turns
    // counted from the last look have run out.
    auto may_go_on = [&] {
        if (--turns != 0) [[likely]]
            return true;
        save();
        turns = fast_turns(s, bounds);
        return turns != 0;
    };

    refill();
    std::uint32_t entry = lit[buf & kLitMask];
    for (;;) {
        if ((entry & kLiteral) != 0) {
            // Each literal entry takes at most 11 bits, a subtable's first
            // one at most 15 with its link: four leave at least 16 of the 64.
            consume(entry);
            put(entry);
            entry = lit[buf & kLitMask];
            if ((entry & kLiteral) != 0) {
                consume(entry);
                put(entry);
                entry = lit[buf & kLitMask];
                if ((entry & kLiteral) != 0) {
                    consume(entry);
                    put(entry);
                    entry = lit[buf & kLitMask];
                    if ((entry & kLiteral) != 0) {
                        consume(entry);
                        put(entry);
                        entry = lit[buf & kLitMask];
                    }
                }
            }
        } else if ((entry & kMatch) != 0) {
            const std::size_t length = (entry >> 16) + extra(entry);
            consume(entry);
            std::uint32_t d = lit[kDist + (buf & kDistMask)];
            if ((d & kMatch) == 0) [[unlikely]] {
                // A distance code longer than the main table's, or none.
                if ((d & kLink) == 0) distance_fault(d);
                consume(d);
                d = lit[kDist + (d >> 16) + (buf & ((1u << kDistSubBits) - 1))];
                if ((d & kMatch) == 0) distance_fault(d);
            }
            const std::size_t distance = (d >> 16) + extra(d);
            consume(d);
            if (distance > std::size_t(dst - base)) [[unlikely]]
                inflate_fail("Deflate distance before the output start");
            // The next code's entry is looked up before the copy, which
            // then hides the lookup's wait.
            entry = lit[buf & kLitMask];
            copy_match_fast(dst, distance, length);
            dst += length;
        } else if ((entry & kLink) != 0) [[unlikely]] {
            // A literal/length code longer than the main table's: its
            // subtable's entry, taken at once after this refill (its symbol
            // and a distance need at most 4 + 5 + 28 more bits than the 11).
            const std::uint32_t sub =
                lit[(entry >> 16) + ((buf >> kLitBits) & ((1u << kLitSubBits) - 1))];
            // A literal, a length or the end goes on here; an undefined
            // symbol or no code goes to the careful path from the link.
            const bool end = sub != 0 && (sub >> 16) == 0;
            if ((sub & (kLiteral | kMatch)) == 0 && !end) break;
            consume(entry);
            entry = sub;
            continue;
        } else {
            if (entry != 0 && (entry >> 16) == 0) {
                consume(entry);
                save();
                return true;
            }
            // Otherwise an undefined symbol or no code: the careful path names it.
            break;
        }
        if (!may_go_on()) return false;
        refill();
    }
    save();
    return false;
}

bool fast_loop_baseline(FastState& s, const FastBounds& bounds, const std::uint32_t* lit) {
    return fast_loop(s, bounds, lit);
}

// The same loop for processors with BMI2: its shifts by a register's count
// and its bit field extraction take the entries' counts as they are.
__attribute__((target("bmi2"))) bool fast_loop_bmi2(FastState& s, const FastBounds& bounds,
                                                    const std::uint32_t* lit) {
    return fast_loop(s, bounds, lit);
}

using FastLoop = bool (*)(FastState&, const FastBounds&, const std::uint32_t*);

std::atomic<bool> g_baseline_only{false};

FastLoop chosen_fast_loop() {
    // The processor's features are read here, not in a constructor, so an
    // inflate run while statics are made still sees them.
    static const bool bmi2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("bmi2") != 0;
    }();
    return bmi2 && !g_baseline_only.load(std::memory_order_relaxed) ? fast_loop_bmi2
                                                                    : fast_loop_baseline;
}

// Runs the fast loop from the reader's and output's state and hands the
// state back; see fast_loop.
bool decode_fast(BitReader& in, Output& out, const DecodeTables& tables, FastLoop loop) {
    out.room(kFastRoom);
    std::uint8_t* const base = out.base();
    const std::size_t cap = out.size() + out.spare();
    const std::uint64_t limit = out.limit();
    if (cap < kFastRoom || limit < kMaxMatch || in.size() < 8) return false;
    const FastBounds bounds{
        in.data() + (in.size() - 8),
        base + std::size_t(std::min<std::uint64_t>(cap - kFastRoom, limit - kMaxMatch)), base};
    const BitReader::State start = in.state();
    FastState s{in.data() + start.pos, start.buf, start.count, base + out.size()};
    const bool ended = loop(s, bounds, tables.lit());
    in.set_state({std::size_t(s.next - in.data()), s.buf, s.bits});
    out.advance(std::size_t(s.dst - base) - out.size());
    return ended;
}

// The entry of the next literal/length or distance code with every read
// checked, its subtable link followed; the code's own bits (and a link's) are
// taken, its extra bits are left. A pair's first literal only is taken.
std::uint32_t careful_entry(BitReader& in, const std::uint32_t* table, unsigned main_bits) {
    if (in.count() < 15) in.refill();
    const std::uint64_t buf = in.peek();
    std::uint32_t e = table[buf & ((1u << main_bits) - 1)];
    unsigned link = 0;
    if ((e & kLink) != 0) {
        link = main_bits;
        e = table[(e >> 16) + ((buf >> main_bits) & ((1u << (15 - main_bits)) - 1))];
    }
    // Past the stream's end the buffer holds zeros: a code found there is the
    // stream's only if all its bits are in, and no code is found only once
    // 15 bits show it.
    if (e == 0)
        inflate_fail(in.count() < 15 ? "Truncated deflate stream" : "Invalid deflate Huffman code");
    const unsigned len = link + entry_code_length(e);
    if (len > in.count()) inflate_fail("Truncated deflate stream");
    in.drop(len);
    return e;
}

// One symbol (and a match's extra bits and distance) with every read checked;
// false at the end of the block.
bool decode_careful(BitReader& in, Output& out, const DecodeTables& tables) {
    const std::uint64_t limit = out.limit();
    const std::uint32_t e = careful_entry(in, tables.lit(), kLitBits);
    if ((e & kLiteral) != 0) {
        if (out.size() >= limit) inflate_fail("Inflated data exceeds its limit");
        *out.room(1) = std::uint8_t(e >> 16);
        out.advance(1);
        return true;
    }
    if ((e & kMatch) == 0) {
        if ((e >> 16) == 0) return false;
        inflate_fail("Invalid deflate length code");
    }
    const std::size_t length = (e >> 16) + in.bits(entry_bits(e) - entry_code_length(e));
    const std::uint32_t d = careful_entry(in, tables.dist(), kDistBits);
    if ((d & kMatch) == 0) inflate_fail("Invalid deflate distance code");
    const std::size_t distance = (d >> 16) + in.bits(entry_bits(d) - entry_code_length(d));
    if (distance > out.size()) inflate_fail("Deflate distance before the output start");
    if (std::uint64_t(out.size()) + length > limit) inflate_fail("Inflated data exceeds its limit");
    std::uint8_t* dst = out.room(length);
    copy_match(dst, distance, length, out.spare());
    out.advance(length);
    return true;
}

void decode_huffman_block(BitReader& in, Output& out, const DecodeTables& tables) {
    const FastLoop loop = chosen_fast_loop();
    for (;;) {
        if (decode_fast(in, out, tables, loop)) return;
        if (!decode_careful(in, out, tables)) return;
    }
}

void read_dynamic_tables(BitReader& in, DecodeTables& tables) {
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
    tables.build(std::span<const std::uint8_t>(lengths.data(), hlit),
                 std::span<const std::uint8_t>(lengths.data() + hlit, hdist));
}

}  // namespace

HuffmanTable build_huffman_table(std::span<const std::uint8_t> lengths) {
    HuffmanTable t;
    count_code_lengths(lengths, t.counts);

    std::array<std::uint16_t, 16> offsets{};
    for (unsigned len = 1; len < 15; ++len)
        offsets[len + 1] = std::uint16_t(offsets[len] + t.counts[len]);
    t.symbols.resize(std::size_t(offsets[15]) + t.counts[15]);
    for (std::size_t sym = 0; sym < lengths.size(); ++sym) {
        if (lengths[sym] != 0) t.symbols[offsets[lengths[sym]]++] = std::uint16_t(sym);
    }

    // Canonical codes in the sorted order, entered bit-reversed (the stream
    // sends codes most significant bit first), into a table that grows by
    // doubling as the decode tables do.
    unsigned code = 0;
    unsigned len = 0;
    std::size_t k = 0;
    for (unsigned l = 1; l <= kFastBits; ++l) {
        std::memcpy(t.fast.data() + (std::size_t{1} << (l - 1)), t.fast.data(),
                    sizeof(std::uint16_t) << (l - 1));
        for (; k < t.symbols.size() && lengths[t.symbols[k]] == l; ++k, ++code) {
            code <<= l - len;
            len = l;
            t.fast[reversed_code(code, len)] = std::uint16_t((len << 9) | t.symbols[k]);
        }
    }
    return t;
}

namespace {

void inflate_stream(BitReader& in, Output& out) {
    // Made at the first dynamic block; every entry a block uses is written
    // when its tables are built.
    std::unique_ptr<DecodeTables> dynamic;
    for (;;) {
        const unsigned final_block = in.bits(1);
        const unsigned type = in.bits(2);
        if (type == 0) {
            copy_stored(in, out);
        } else if (type == 1) {
            decode_huffman_block(in, out, fixed_tables());
        } else if (type == 2) {
            if (!dynamic) dynamic.reset(new DecodeTables);
            read_dynamic_tables(in, *dynamic);
            decode_huffman_block(in, out, *dynamic);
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

void inflate_detail::use_baseline_decode_loop(bool on) {
    g_baseline_only.store(on, std::memory_order_relaxed);
}

}  // namespace tovik
