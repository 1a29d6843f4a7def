/*
 * Feeds VorbisDecoder headers and audio packets built in memory and compares its error texts,
 * frame counts and samples with exact expectations. The calls follow the order of a stream:
 * identification header, setup header, then audio packets. Header tests spoil a valid packet or
 * spec and match the message that error_of catches. Packet tests mostly go through decode, which
 * starts a fresh decoder for each run, so two runs can be compared to show what a packet changed.
 */
#include "vorbis_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "sound_test_errors.h"
#include "vorbis_fixture.h"

namespace tovik::audio {
namespace {

using testing::BookSpec;
using testing::Bytes;
using testing::error_of;
using testing::SetupSpec;
using testing::SmallChannel;

TEST(VorbisIdentification, ChecksInOrder) {
    struct Case {
        Bytes packet;
        std::string message;
    };
    // Changes one byte of a valid 30-byte packet: type at 0, signature at 1 to 6, version at 7,
    // channels at 11, block sizes at 28 and framing at 29.
    auto with = [](std::size_t at, std::uint8_t v) {
        Bytes p = testing::identification_packet(2, 44100, 0xB8);
        p[at] = v;
        return p;
    };
    // This removes just the framing byte, yet the message expected is that of a missing header, so
    // the length has to be checked before the framing.
    Bytes short_packet = testing::identification_packet(2, 44100, 0xB8);
    short_packet.resize(29);
    // The size byte holds two exponents of two, the short block in the low four bits and the long
    // one in the high four. 0xB8 gives 2^8 = 256 and 2^11 = 2048, while 0x7B gives a short block
    // of 2048 and a long one of 128. Sizes from 64 to 8192 pass, and both may be equal.
    const std::vector<Case> cases = {
        {short_packet, "Vorbis: no identification header"},
        {with(0, 3), "Vorbis: no identification header"},
        {with(3, 'X'), "Vorbis: no identification header"},
        {with(7, 1), "Vorbis: unknown version"},
        {with(11, 0), "Vorbis: no channels or rate"},
        {testing::identification_packet(2, 0, 0xB8), "Vorbis: no channels or rate"},
        {with(28, 0xB5), "Vorbis: bad block sizes"},  // 32 / 2048
        {with(28, 0xE8), "Vorbis: bad block sizes"},  // 256 / 16384
        {with(28, 0x7B), "Vorbis: bad block sizes"},  // long below short
        {with(29, 0), "Vorbis: identification header framing"},
        {with(28, 0x66), ""},  // 64 / 64
        {with(28, 0xDD), ""},  // 8192 / 8192
    };
    for (const Case& c : cases) {
        VorbisDecoder d;
        EXPECT_EQ(error_of([&] { d.parse_vorbis_identification(c.packet); }), c.message);
    }
    VorbisDecoder d;
    d.parse_vorbis_identification(with(28, 0xB8));
    EXPECT_EQ(d.channels, 2u);
    EXPECT_EQ(d.rate, 44100u);
    EXPECT_EQ(d.block_sizes[0], 256u);
    EXPECT_EQ(d.block_sizes[1], 2048u);
}

// The setup's error text, or "" when it is accepted.
std::string setup_error(const SetupSpec& s, std::uint8_t sizes = 0x66) {
    VorbisDecoder d;
    d.parse_vorbis_identification(testing::identification_packet(s.channels, 8000, sizes));
    return error_of([&] { d.parse_vorbis_setup(testing::setup_packet(s)); });
}

TEST(VorbisSetup, RefusesMalformedHeaders) {
    const SetupSpec good = testing::small_setup(2);
    // Each case below changes a copy of this spec, so it has to pass first, or a message could
    // come from the base and not from the change.
    ASSERT_EQ(setup_error(good), "");
    struct Case {
        std::string message;
        SetupSpec spec;
    };
    std::vector<Case> cases;
    auto add = [&](const std::string& message, auto change) {
        SetupSpec s = good;
        change(s);
        cases.push_back({message, s});
    };
    add("Vorbis: floor 0 is not supported (re-encode with a current Vorbis encoder)",
        [](SetupSpec& s) { s.floors[0].type = 0; });
    add("Vorbis: unknown floor type", [](SetupSpec& s) { s.floors[0].type = 2; });
    add("Vorbis: an over-specified Huffman tree", [](SetupSpec& s) {
        s.books[1].lengths = {1, 1, 1};
    });
    add("", [](SetupSpec& s) {
        s.books[1].lengths = {1, 2, 0};  // incomplete tree
    });
    add("Vorbis: an empty codebook", [](SetupSpec& s) { s.books[0].dimensions = 0; });
    add("Vorbis: unknown codebook lookup type 3", [](SetupSpec& s) { s.books[0].lookup = 3; });
    add("Vorbis: unknown time domain transform", [](SetupSpec& s) { s.times = {0, 5}; });
    // Eight partitions of an 8-value class give 64 points, and the two end points, which are not
    // written, make 66, one past the limit of 65. The x values 101 to 164 differ and fit in 8
    // bits, so the repeated-point check has nothing to find.
    add("Vorbis: too many floor 1 points", [](SetupSpec& s) {
        s.floors[0].range_bits = 8;
        s.floors[0].classes = {{8, 0, 0, {0}}};
        s.floors[0].partition_class.assign(8, 0);  // 2 + 64 = 66 points
        for (std::uint32_t x = 1; x <= 64; ++x) s.floors[0].xs.push_back(x + 100);
    });
    add("", [](SetupSpec& s) {  // 65 points are fine
        s.floors[0].range_bits = 8;
        s.floors[0].classes = {{7, 0, 0, {0}}};
        s.floors[0].partition_class.assign(9, 0);  // 2 + 63 points
        for (std::uint32_t x = 1; x <= 63; ++x) s.floors[0].xs.push_back(x + 100);
    });
    // Two partitions of two values take four x values. The two 9s have 17 between them, so
    // comparing neighbours in written order would miss the repeat.
    add("Vorbis: repeated floor 1 point", [](SetupSpec& s) {
        s.floors[0].classes = {{2, 0, 0, {0}}};
        s.floors[0].partition_class = {0, 0};
        s.floors[0].xs = {3, 9, 17, 9};
    });
    add("Vorbis: a codebook number past the codebooks",
        [](SetupSpec& s) { s.residues[0].books = {2}; });
    add("Vorbis: a codebook number past the codebooks",
        [](SetupSpec& s) { s.residues[0].classbook = 2; });
    // Floor class books are stored plus one, with 0 for none, so the stored 3 names book 2, the
    // first past books 0 and 1.
    add("Vorbis: a codebook number past the codebooks", [](SetupSpec& s) {
        s.floors[0].classes = {{1, 0, 0, {3}}};
        s.floors[0].partition_class = {0};
        s.floors[0].xs = {7};
    });
    add("Vorbis: unknown residue type", [](SetupSpec& s) { s.residues[0].type = 3; });
    add("Vorbis: unknown mapping type", [](SetupSpec& s) { s.mappings[0].type = 1; });
    add("Vorbis: bad channel coupling", [](SetupSpec& s) { s.mappings[0].coupling = {{1, 1}}; });
    add("Vorbis: mapping reserved bits", [](SetupSpec& s) { s.mappings[0].reserved = 2; });
    add("Vorbis: bad mapping mux", [](SetupSpec& s) {
        s.mappings[0].submaps = 2;
        s.mappings[0].mux = {0, 2};
        s.mappings[0].submap_floor_residue = {{0, 0}, {0, 0}};
    });
    add("Vorbis: bad submap", [](SetupSpec& s) { s.mappings[0].submap_floor_residue = {{1, 0}}; });
    add("Vorbis: bad submap", [](SetupSpec& s) { s.mappings[0].submap_floor_residue = {{0, 1}}; });
    add("Vorbis: unknown window / transform type", [](SetupSpec& s) { s.modes[0].window = 1; });
    add("Vorbis: bad mode mapping", [](SetupSpec& s) { s.modes[0].mapping = 1; });
    add("Vorbis: setup header framing", [](SetupSpec& s) { s.framing = false; });
    for (const Case& c : cases) EXPECT_EQ(setup_error(c.spec), c.message) << c.message;

    // Cut packets: inside the first codebook, inside a floor type, at the framing bit.
    const Bytes whole = testing::setup_packet(good);
    // The header starts with 7 bytes of type and signature, 1 for the number of books, 3 of sync,
    // 2 of dimensions and 3 of entries. A cut at 12 therefore keeps half of the dimensions. A cut
    // at 17 keeps one byte behind the entries, which ends with the first of the four lookup type
    // bits.
    auto cut_error = [&](std::size_t size) {
        VorbisDecoder d;
        d.parse_vorbis_identification(testing::identification_packet(2, 8000, 0x66));
        return error_of([&] { d.parse_vorbis_setup(Bytes(whole.begin(), whole.begin() + size)); });
    };
    EXPECT_EQ(cut_error(6), "Vorbis: no setup header");
    EXPECT_EQ(cut_error(12), "Vorbis: an empty codebook");  // the dimensions read as 0
    EXPECT_EQ(cut_error(17), "Vorbis: truncated setup header");
    EXPECT_EQ(cut_error(whole.size() - 1), "Vorbis: setup header framing");
    // A packet that ends inside its only floor's type reads type 0.
    SetupSpec floor_at_end = good;
    floor_at_end.floors[0].type = 0;
    const Bytes floor0 = testing::setup_packet(floor_at_end);
    SetupSpec no_floor_bits = good;
    no_floor_bits.residues.clear();
    const std::size_t books_end = testing::setup_packet(testing::small_setup(2)).size();
    (void)no_floor_bits;
    (void)books_end;
    // Parsing stops at the floor type, so cutting bytes behind it leaves the message as it is. The
    // loop shortens the packet until a cut reaches something in front of the type, checks that
    // first different message and stops.
    for (std::size_t size = floor0.size(); size > 20; --size) {
        VorbisDecoder d;
        d.parse_vorbis_identification(testing::identification_packet(2, 8000, 0x66));
        const std::string e =
            error_of([&] { d.parse_vorbis_setup(Bytes(floor0.begin(), floor0.begin() + size)); });
        if (e != "Vorbis: floor 0 is not supported (re-encode with a current Vorbis encoder)") {
            // Cut before the floor type: a codebook or the time domain ends short.
            EXPECT_EQ(e, "Vorbis: truncated setup header") << size;
            break;
        }
    }
}

TEST(VorbisSetup, BadCodebooks) {
    SetupSpec s = testing::small_setup(1);
    Bytes p = testing::setup_packet(s);
    // Byte 7 is the number of books, so byte 8 is the low byte of the sync pattern.
    p[8] ^= 1;  // the first codebook's sync pattern
    VorbisDecoder d;
    d.parse_vorbis_identification(testing::identification_packet(1, 8000, 0x66));
    EXPECT_EQ(error_of([&] { d.parse_vorbis_setup(p); }), "Vorbis: bad codebook sync");

    // An ordered codebook whose run passes the entries, and one cut in its runs.
    auto ordered = [](std::uint32_t entries, std::uint32_t run, bool cut) {
        testing::BitWriter w;
        for (int c : {5, int{'v'}, int{'o'}, int{'r'}, int{'b'}, int{'i'}, int{'s'}}) w.put(c, 8);
        w.put(0, 8);
        w.put(0x564342, 24);
        w.put(1, 16);
        w.put(entries, 24);
        w.put(1, 1);  // ordered
        w.put(0, 5);  // starting length 1
        // A run length takes as many bits as the count of entries still open: 4 entries need 3
        // bits, which can also hold the bad run of 5.
        unsigned bits = 0;
        for (std::uint32_t v = entries; v != 0; v >>= 1) ++bits;
        if (!cut) w.put(run, bits);
        return w.bytes();
    };
    EXPECT_EQ(error_of([&] { d.parse_vorbis_setup(ordered(4, 5, false)); }),
              "Vorbis: bad ordered codebook");
    // 3000 entries call for a 12-bit run, but the 134 bits written leave only 2 padding bits in
    // the last byte, so the read passes the end.
    EXPECT_EQ(error_of([&] { d.parse_vorbis_setup(ordered(3000, 0, true)); }),
              "Vorbis: truncated codebook");
}

TEST(VorbisSetup, LookupBounds) {
    // 4096 entries of 4096 dimensions: exactly 2^24 values is accepted.
    auto big = [](std::uint32_t entries, std::uint32_t lookup) {
        SetupSpec s = testing::small_setup(1);
        BookSpec b;
        b.dimensions = 4096;
        b.entries = entries;
        b.lengths.assign(entries, 12);
        b.lookup = lookup;
        b.value_bits = 1;
        // Type 2 stores a value for each entry and dimension. Type 1 stores the largest r whose
        // power r^dimensions does not exceed the entries, and since 2^4096 is far above 4097, r is
        // 1.
        b.multiplicands.assign(lookup == 2 ? std::size_t{entries} * 4096 : 1, 1);
        s.books[1] = b;  // the only book with a lookup
        return s;
    };
    EXPECT_EQ(setup_error(big(4096, 2)), "");
    // 4097 codes of length 12 would also overfill the Huffman tree, so this message shows that the
    // lookup bound is checked first.
    EXPECT_EQ(setup_error(big(4097, 2)), "Vorbis: an oversized codebook lookup");
    // A type 1 lookup of one value still unpacks entries x dimensions floats.
    EXPECT_EQ(setup_error(big(4097, 1)), "Vorbis: an oversized codebook lookup");
    // The sum over the codebooks is bounded too.
    SetupSpec two = big(4096, 1);
    // The first book alone reaches 4096 x 4096 = 2^24 values, so even two more entries of 4096
    // dimensions, 8192 values, pass the bound.
    BookSpec extra = two.books.back();
    extra.entries = 2;
    extra.lengths = {1, 1};
    two.books.push_back(extra);
    EXPECT_EQ(setup_error(two), "Vorbis: an oversized codebook lookup");
    // And so is the sum of all entries, lookup or not: one book of 2^17
    // entries fits, a second passes the 262,144 the setup may hold.
    SetupSpec many = testing::small_setup(1);
    // Two codes of length 1 fill the tree and the other entries are unused, so only the entry
    // count can be refused.
    BookSpec wide;
    wide.entries = 1u << 17;
    wide.lengths.assign(wide.entries, 0);
    wide.lengths[0] = 1;
    wide.lengths[1] = 1;
    many.books.push_back(wide);
    EXPECT_EQ(setup_error(many), "");
    // The small setup's own books hold 1 + 3 entries, so the sum is now 4 + 2 x 131,072 = 262,148.
    many.books.push_back(wide);
    EXPECT_EQ(setup_error(many), "Vorbis: oversized codebooks");
}

// Decodes the packets in order with a fresh decoder of `setup`; returns
// every packet's frame count and all samples.
struct Decoded {
    std::vector<std::uint64_t> counts;
    std::vector<float> samples;
};
Decoded decode(const SetupSpec& setup, const std::vector<Bytes>& packets) {
    VorbisDecoder d;
    // 0x66 makes both blocks 64 samples long, so a block that overlaps an earlier one yields 64/4
    // + 64/4 = 32 frames.
    d.parse_vorbis_identification(testing::identification_packet(setup.channels, 8000, 0x66));
    d.parse_vorbis_setup(testing::setup_packet(setup));
    Decoded r;
    for (const Bytes& p : packets) r.counts.push_back(d.decode_vorbis_packet(p, r.samples));
    return r;
}

// Makes n entry numbers from 0 to 2 for the value book. They step by one and wrap, as 7 leaves 1
// when divided by 3: seed 1 gives 1, 2, 0, 1 and seed 2 gives 2, 0, 1, 2.
std::vector<int> pattern(std::size_t n, int seed) {
    std::vector<int> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<int>((i * 7 + seed) % 3);
    return v;
}

TEST(VorbisPacket, OverlapCountsAndDamagedPackets) {
    const SetupSpec setup = testing::small_setup(1);
    const Bytes first = testing::small_packet({{true, 90, 110, pattern(32, 1)}});
    const Bytes full = testing::small_packet({{true, 100, 130, pattern(32, 2)}});
    const Decoded r = decode(setup, {first, full, full});
    // The first block has nothing to overlap with, so it gives 0 frames and is kept for the next
    // one.
    EXPECT_EQ(r.counts, (std::vector<std::uint64_t>{0, 32, 32}));
    bool any = false;
    for (float v : r.samples) any = any || v != 0.0f;
    EXPECT_TRUE(any);

    // Cut in its residue: as many frames, the missing values silent (entry 2 is
    // 0). The cut falls on a byte boundary, so no padding bits are read as values.
    const std::vector<int> all = pattern(32, 2);
    // The first ten values contain three zeros, 3 x 1 + 7 x 2 = 17 bits, which makes 36. The
    // second loop adds values until the sum is a multiple of 8: it stops at 56 bits, or 7 bytes,
    // with 22 values kept.
    std::size_t kept = 10, bits = 19;  // type, floor flag, two amplitudes, class word
    for (std::size_t i = 0; i < kept; ++i) bits += all[i] == 0 ? 1 : 2;
    for (; bits % 8 != 0; ++kept) bits += all[kept] == 0 ? 1 : 2;
    std::vector<int> rest = all;
    for (std::size_t i = kept; i < 32; ++i) rest[i] = 2;
    const Bytes zeros_after = testing::small_packet({{true, 100, 130, rest}});
    const std::vector<int> head(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(kept));
    const Bytes cut = testing::small_packet({{true, 100, 130, head}});
    // Checks the count made by hand against the real packet, since a change in the packet layout
    // would move the cut off its byte boundary.
    ASSERT_EQ(cut.size() * 8, bits);
    const Decoded a = decode(setup, {first, cut});
    const Decoded b = decode(setup, {first, zeros_after});
    EXPECT_EQ(a.counts, (std::vector<std::uint64_t>{0, 32}));
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_NE(a.samples, decode(setup, {first, full}).samples);

    // Packets that yield nothing and change nothing.
    const Decoded plain = decode(setup, {first, full});
    // The empty packet has no type bit, and the other two start with a 1 bit, which marks a packet
    // that is not audio. Between two good packets, they would spoil the overlap if they replaced
    // the kept block.
    for (const Bytes& junk : {Bytes{}, Bytes{1}, Bytes{0xFF, 0xFF}}) {
        const Decoded j = decode(setup, {first, junk, full});
        EXPECT_EQ(j.counts, (std::vector<std::uint64_t>{0, 0, 32}));
        EXPECT_EQ(j.samples, plain.samples);
    }
}

TEST(VorbisPacket, ModeOutOfRangeKeepsThePreviousBlock) {
    const SetupSpec setup = testing::small_setup(1, 1, 3);  // modes 0..2 in 2 bits
    const Bytes a = testing::small_packet({{true, 90, 110, pattern(32, 1)}}, 0, 2);
    const Bytes b = testing::small_packet({{true, 100, 130, pattern(32, 2)}}, 2, 2);
    // Two bits can hold mode 3, but the modes end at 2. The rest of the packet is well formed, so
    // the mode number alone must make it yield nothing.
    const Bytes bad = testing::small_packet({{true, 100, 130, pattern(32, 0)}}, 3, 2);
    const Decoded with_bad = decode(setup, {a, bad, b});
    const Decoded without = decode(setup, {a, b});
    EXPECT_EQ(with_bad.counts, (std::vector<std::uint64_t>{0, 0, 32}));
    EXPECT_EQ(with_bad.samples, without.samples);
    // A packet ending inside its mode number yields nothing either.
    EXPECT_EQ(decode(setup, {a, Bytes{0}}).counts, (std::vector<std::uint64_t>{0, 32}));
}

TEST(VorbisPacket, SingleEntryCodebooksReadAnyFirstBit) {
    // Length 1: either bit value decodes the entry.
    const SetupSpec one = testing::small_setup(1, 1);
    const Bytes first = testing::small_packet({{true, 90, 110, pattern(32, 1)}});
    auto with_class = [&](std::uint64_t code, std::uint32_t len) {
        return testing::small_packet({{true, 100, 130, pattern(32, 2)}}, 0, 0, code, len);
    };
    EXPECT_EQ(decode(one, {first, with_class(0, 1)}).samples,
              decode(one, {first, with_class(1, 1)}).samples);
    // Length 3: 000 and 100 decode it, 010 is a failed read (no residue).
    const SetupSpec three = testing::small_setup(1, 3);
    // The class word must be as long as the setup's class book says, here 3 bits, or the values
    // behind it would be read out of step.
    auto first3 = testing::small_packet({{true, 90, 110, pattern(32, 1)}}, 0, 0, 0, 3);
    const Decoded zero = decode(three, {first3, with_class(0b000, 3)});
    const Decoded four = decode(three, {first3, with_class(0b100, 3)});
    const Decoded two = decode(three, {first3, with_class(0b010, 3)});
    EXPECT_EQ(zero.samples, four.samples);
    // Entry 2 is the value 0, so this block has a floor and a silent residue, which is what a
    // failed class read has to equal.
    std::vector<int> silent(32, 2);
    const Decoded none =
        decode(three, {first3, testing::small_packet({{true, 100, 130, silent}}, 0, 0, 0, 3)});
    EXPECT_EQ(two.samples, none.samples);
    EXPECT_NE(zero.samples, none.samples);
}

TEST(VorbisPacket, UnusedFloorSilencesItsChannel) {
    const SetupSpec setup = testing::small_setup(2);
    const SmallChannel on{true, 90, 120, pattern(32, 1)};
    const SmallChannel off{false, 0, 0, {}};
    const Decoded r =
        decode(setup, {testing::small_packet({on, off}), testing::small_packet({on, off})});
    // Two blocks give one overlap of 32 frames, and two interleaved channels make that 64 samples,
    // the first channel at even places and the second at odd ones.
    ASSERT_EQ(r.samples.size(), 64u);
    bool left = false;
    for (std::size_t i = 0; i < r.samples.size(); i += 2) {
        left = left || r.samples[i] != 0.0f;
        EXPECT_EQ(r.samples[i + 1], 0.0f);
    }
    EXPECT_TRUE(left);
    // The first channel is what it is when decoded alone.
    const Decoded alone =
        decode(testing::small_setup(1), {testing::small_packet({on}), testing::small_packet({on})});
    for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(r.samples[2 * i], alone.samples[i]);
}

TEST(VorbisPacket, ResidueBookWithoutVectorsFails) {
    SetupSpec setup = testing::small_setup(1);
    setup.residues[0].books = {0};  // the class book has no value vectors
    VorbisDecoder d;
    d.parse_vorbis_identification(testing::identification_packet(1, 8000, 0x66));
    d.parse_vorbis_setup(testing::setup_packet(setup));
    std::vector<float> out;
    // The setup itself is accepted; the error comes from the first packet that reads residue, even
    // though a first packet would yield no frames.
    EXPECT_EQ(
        error_of([&] {
            d.decode_vorbis_packet(testing::small_packet({{true, 90, 110, pattern(32, 1)}}), out);
        }),
        "Vorbis: a residue book without vectors");
}

TEST(VorbisPacket, DecodersOnSeveralThreadsAgree) {
    // The first use of the shared amplitude table may come from several
    // threads at once; every decoder gets the same samples.
    const SetupSpec setup = testing::small_setup(2);
    const std::vector<Bytes> packets = {
        testing::small_packet({{true, 90, 120, pattern(32, 1)}, {true, 80, 60, pattern(32, 2)}}),
        testing::small_packet({{true, 100, 130, pattern(32, 0)}, {true, 70, 90, pattern(32, 1)}})};
    // Sized before the threads start, so each thread writes its own element, no element moves and
    // no lock is needed. Results are compared only after the joins.
    std::vector<Decoded> results(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = decode(setup, packets); });
    for (auto& t : threads) t.join();
    for (const Decoded& r : results) EXPECT_EQ(r.samples, results[0].samples);
    // Rules out that the decoders agree merely because all results are empty.
    EXPECT_EQ(results[0].samples.size(), 64u);
}

}  // namespace
}  // namespace tovik::audio
