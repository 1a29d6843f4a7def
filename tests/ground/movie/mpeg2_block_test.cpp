#include "mpeg2_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/error_text.h"
#include "movie_test_tools.h"
#include "mpeg2_idct.h"
#include "mpeg2_test_bits.h"
#include "temp_dir.h"

namespace {

using namespace tovik::mpeg2;
using tovik::test::error_of;
using tovik::test::UnitBits;

TEST(Mpeg2InverseDct, CosineTableIsTheRoundedFormula) {
    const double pi = std::acos(-1.0);
    for (int k = 0; k < 8; ++k) {
        for (int x = 0; x < 8; ++x) {
            const double c = k == 0 ? 1.0 / std::sqrt(2.0) : 1.0;
            const double v = 32768.0 * c * std::cos((2 * x + 1) * k * pi / 16);
            EXPECT_EQ(idct_cosine[k][x], static_cast<int32_t>(std::lround(v))) << k << "," << x;
        }
    }
}

TEST(Mpeg2InverseDct, FlatBlocksAndSaturation) {
    struct Case {
        int32_t dc;
        int32_t value;
    };
    for (const Case& c : {Case{-2048, -256}, Case{2047, 255}, Case{8, 1}, Case{0, 0}}) {
        Block f{};
        f[0] = c.dc;
        const Block out = inverse_dct(f);
        for (int32_t v : out) {
            EXPECT_EQ(v, c.value) << c.dc;
        }
    }
}

// The transform written straight from its formula, one sum of 64 products per
// sample in 128-bit arithmetic, as a model the optimised pass must equal.
Block model_idct(const Block& f) {
    Block out{};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            __int128 s = 0;
            for (int v = 0; v < 8; ++v) {
                for (int u = 0; u < 8; ++u) {
                    s +=
                        static_cast<__int128>(idct_cosine[v][y]) * idct_cosine[u][x] * f[v * 8 + u];
                }
            }
            int64_t value = static_cast<int64_t>((s + (static_cast<__int128>(1) << 31)) >> 32);
            out[y * 8 + x] = static_cast<int32_t>(std::clamp<int64_t>(value, -256, 255));
        }
    }
    return out;
}

TEST(Mpeg2InverseDct, EqualsTheFormulaOnRandomBlocks) {
    std::mt19937 random(77);
    for (int n = 0; n < 2000; ++n) {
        Block f{};
        const int mode = n % 4;
        for (int i = 0; i < 64; ++i) {
            if (mode == 0 || random() % 5 == 0) {
                f[i] = static_cast<int32_t>(random() % 4096) - 2048;
            } else if (mode == 1 && random() % 3 == 0) {
                f[i] = static_cast<int32_t>(random() % 61) - 30;
            }
        }
        ASSERT_EQ(inverse_dct(f), model_idct(f)) << n;
    }
}

// The mask of the rows holding a non-zero value.
uint32_t rows_of(const Block& f) {
    uint32_t mask = 0;
    for (int i = 0; i < 64; ++i) {
        mask |= f[i] != 0 ? 1u << (i / 8) : 0u;
    }
    return mask;
}

// Blocks of every shape the fast paths treat apart: full, extreme values,
// rows 0 to 3 only, one row, a lone DC, a DC with the mismatch bit, sparse.
std::vector<Block> shaped_blocks() {
    std::mt19937 random(1180);
    auto value = [&] { return static_cast<int32_t>(random() % 4096) - 2048; };
    std::vector<Block> blocks;
    for (int n = 0; n < 3000; ++n) {
        Block f{};
        switch (n % 7) {
            case 0:
                for (int32_t& v : f) {
                    v = value();
                }
                break;
            case 1:
                for (int32_t& v : f) {
                    v = random() % 2 != 0 ? 2047 : -2048;
                }
                break;
            case 2:
                for (int i = 0; i < 32; ++i) {
                    f[i] = random() % 3 == 0 ? value() : 0;
                }
                break;
            case 3:
                for (int u = 0; u < 8; ++u) {
                    f[(n / 7 % 8) * 8 + u] = random() % 2 != 0 ? value() : 0;
                }
                break;
            case 4:
                f[0] = value();
                break;
            case 5:
                f[0] = value();
                f[63] = random() % 2 != 0 ? 1 : -1;
                break;
            default:
                for (int i = 0; i < 4; ++i) {
                    f[random() % 64] = value();
                }
                break;
        }
        blocks.push_back(f);
    }
    // The shape most decoded blocks take: values in the first row and the last
    // coefficient set by mismatch control, or a whole last row beside the first.
    for (int n = 0; n < 600; ++n) {
        Block f{};
        for (int u = 0; u < 8; ++u) {
            f[u] = random() % 2 != 0 ? value() : 0;
        }
        if (n % 3 == 0) {
            for (int u = 56; u < 64; ++u) {
                f[u] = random() % 2 != 0 ? value() : 0;
            }
        } else {
            f[63] = n % 3 == 1 ? 1 : -1;
        }
        blocks.push_back(f);
    }
    // The largest sums: every product of one output at its largest, both signs.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            for (int sign : {1, -1}) {
                Block f{};
                for (int v = 0; v < 8; ++v) {
                    for (int u = 0; u < 8; ++u) {
                        const bool up = sign * idct_cosine[v][y] * idct_cosine[u][x] > 0;
                        f[v * 8 + u] = up ? 2047 : -2048;
                    }
                }
                blocks.push_back(f);
            }
        }
    }
    return blocks;
}

TEST(Mpeg2InverseDct, FastPathsEqualThePlainOne) {
    int count = 0;
    for (const Block& f : shaped_blocks()) {
        const Block expected = inverse_dct_reference(f);
        if (count++ % 10 == 0) {
            ASSERT_EQ(expected, model_idct(f)) << count;
        }
        ASSERT_EQ(inverse_dct(f), expected) << count;
        Block out;
        for (uint32_t mask : {rows_of(f), 0xffu}) {
            inverse_dct_fast(f.data(), mask, out.data());
            ASSERT_EQ(out, expected) << count << " " << mask;
            inverse_dct_plain(f.data(), mask, out.data());
            ASSERT_EQ(out, expected) << count << " " << mask;
            if (inverse_dct_has_lanes()) {
                inverse_dct_lanes(f.data(), mask, out.data());
                ASSERT_EQ(out, expected) << count << " " << mask;
            }
        }
    }
}

// The transform written into the picture gives each value added to the
// prediction (or alone, intra) and limited to 0..255, touching only its 8 x 8
// samples, on rows a frame or a field apart.
TEST(Mpeg2InverseDct, TransformIntoThePictureAddsAndLimitsAsTheValues) {
    std::mt19937 random(77);
    constexpr int width = 24;
    int count = 0;
    for (const Block& f : shaped_blocks()) {
        const Block values = inverse_dct_reference(f);
        for (const bool add : {false, true}) {
            for (const int stride : {width, 2 * width}) {
                std::array<uint8_t, width * 18> picture;
                for (size_t i = 0; i < picture.size(); ++i) {
                    // Edge samples often, where the limits bite.
                    const uint32_t r = random() % 8;
                    picture[i] = static_cast<uint8_t>(r == 0 ? 0 : r == 1 ? 255 : random() % 256);
                }
                std::array<uint8_t, width* 18> expected = picture;
                uint8_t* at = expected.data() + width + 5;
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x) {
                        uint8_t& sample = at[y * stride + x];
                        const int32_t v =
                            values[static_cast<size_t>(y * 8 + x)] + (add ? sample : 0);
                        sample = static_cast<uint8_t>(std::clamp(v, 0, 255));
                    }
                }
                for (const uint32_t mask : {rows_of(f), 0xffu}) {
                    std::array<uint8_t, width* 18> out = picture;
                    inverse_dct_into(f.data(), mask, add, out.data() + width + 5, stride);
                    ASSERT_EQ(out, expected) << count << " " << add << " " << stride << " " << mask;
                }
            }
        }
        ++count;
    }
}

// A DC beside the last coefficient at +1 or -1 is what mismatch control makes
// of most intra blocks; every DC with either sign gives the plain transform's
// values, and the same samples in the picture.
TEST(Mpeg2InverseDct, EveryDcBesideTheMismatchMarkEqualsThePlainOne) {
    for (int32_t dc = -2048; dc <= 2047; ++dc) {
        for (const int32_t last : {1, -1}) {
            Block f{};
            f[0] = dc;
            f[63] = last;
            const Block expected = inverse_dct_reference(f);
            Block out;
            inverse_dct_fast(f.data(), 0x81, out.data());
            ASSERT_EQ(out, expected) << dc << " " << last;
            std::array<uint8_t, 64> samples;
            inverse_dct_into(f.data(), 0x81, false, samples.data(), 8);
            for (size_t i = 0; i < 64; ++i) {
                ASSERT_EQ(samples[i], std::clamp(expected[i], 0, 255))
                    << dc << " " << last << " " << i;
            }
        }
    }
}

// Sums whose rounding is decided by their lowest 15 bits (S + 2^31 within
// 2^15 of a multiple of 2^32) are rare in random blocks; these are found by
// search among sparse blocks so that every path meets them.
TEST(Mpeg2InverseDct, FastPathsRoundSumsOnTheEdgeAsThePlainOne) {
    std::mt19937 random(31);
    std::vector<Block> edges;
    for (int attempt = 0; attempt < 4000000 && edges.size() < 400; ++attempt) {
        Block f{};
        const int count = 1 + static_cast<int>(random() % 4);
        int at[4];
        for (int i = 0; i < count; ++i) {
            // Every other block has values in the first and last rows alone,
            // the shape most decoded blocks take.
            at[i] = attempt % 2 == 0 ? static_cast<int>(random() % 64)
                                     : static_cast<int>(random() % 2 * 56 + random() % 8);
            f[at[i]] = static_cast<int32_t>(random() % 4096) - 2048;
        }
        bool edge = false;
        for (int y = 0; y < 8 && !edge; ++y) {
            for (int x = 0; x < 8 && !edge; ++x) {
                int64_t sum = 0;
                for (int i = 0; i < count; ++i) {
                    // A position drawn twice holds its last value: count it once.
                    if (std::find(at, at + i, at[i]) == at + i) {
                        sum += int64_t{idct_cosine[at[i] / 8][y]} * idct_cosine[at[i] % 8][x] *
                               f[at[i]];
                    }
                }
                const uint32_t low = static_cast<uint32_t>(sum + (int64_t{1} << 31));
                edge = low < (1u << 15) || low >= 0u - (1u << 15);
            }
        }
        if (edge) {
            edges.push_back(f);
        }
    }
    ASSERT_EQ(edges.size(), 400u) << "the search finds enough edge sums";
    for (const Block& f : edges) {
        const Block expected = model_idct(f);
        ASSERT_EQ(inverse_dct(f), expected);
        ASSERT_EQ(inverse_dct_reference(f), expected);
        Block out;
        inverse_dct_fast(f.data(), rows_of(f), out.data());
        ASSERT_EQ(out, expected);
        if (inverse_dct_has_lanes()) {
            inverse_dct_lanes(f.data(), rows_of(f), out.data());
            ASSERT_EQ(out, expected);
        }
    }
}

TEST(Mpeg2InverseDct, ValuesBeyondTheDecodedRangeTakeThePlainPath) {
    struct Case {
        int position;
        int32_t value;
    };
    for (const Case& c : {Case{0, 2048}, Case{0, -2049}, Case{9, 4095}, Case{63, -12000},
                          Case{7, 2048}, Case{56, 12000}, Case{1, -9000}}) {
        Block f{};
        f[0] = 100;
        f[c.position] = c.value;
        EXPECT_EQ(inverse_dct(f), model_idct(f)) << c.position << " " << c.value;
    }
}

// The same check against an independent model in Python, where one is
// installed: its integers cannot overflow and it shares no code with ours.
TEST(Mpeg2InverseDct, EqualsAPythonModel) {
#ifdef _WIN32
    GTEST_SKIP() << "python3 is not available under Wine";
#else
    if (std::system("python3 -c 1 >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const char* script = R"PY(
import math, random, sys
random.seed(1180)
T = [[round(32768 * (1 / math.sqrt(2) if k == 0 else 1) * math.cos((2 * x + 1) * k * math.pi / 16))
      for x in range(8)] for k in range(8)]
for n in range(300):
    F = [random.randint(-2048, 2047) if random.random() < (1 if n % 3 == 0 else 0.2) else 0
         for _ in range(64)]
    out = []
    for y in range(8):
        for x in range(8):
            s = sum(T[v][y] * T[u][x] * F[v * 8 + u] for v in range(8) for u in range(8))
            out.append(max(-256, min(255, (s + (1 << 31)) >> 32)))
    print(' '.join(map(str, F)), '|', ' '.join(map(str, out)))
)PY";
    const std::string path = tovik::test::run_scratch_prefix() + "tovik_idct_model.py";
    {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(script, f);
        std::fclose(f);
    }
    int status = 0;
    const std::string text = tovik::test::run_tool("python3 '" + path + "'", &status);
    ASSERT_EQ(status, 0);
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        Block f{};
        Block expected{};
        for (int32_t& v : f) {
            in >> v;
        }
        std::string bar;
        in >> bar;
        ASSERT_EQ(bar, "|");
        for (int32_t& v : expected) {
            in >> v;
        }
        ASSERT_EQ(inverse_dct(f), expected) << "block " << count;
        ++count;
    }
    EXPECT_EQ(count, 300);
#endif
}

// The IEEE 1180 accuracy test: random blocks through a double-precision
// forward transform, then our inverse against a double-precision inverse.
class Ieee1180 {
public:
    explicit Ieee1180(int64_t seed) : state_(seed) {}
    int32_t next(int32_t low, int32_t high) {
        state_ = static_cast<int32_t>(static_cast<uint32_t>(state_) * 1103515245u + 12345u);
        const int32_t i = state_ & 0x7ffffffe;
        const double x = static_cast<double>(i) / static_cast<double>(0x7fffffff) *
                         static_cast<double>(low + high + 1);
        return static_cast<int32_t>(x) - low;
    }

private:
    int32_t state_;
};

// The basis once: the reference transforms below take 128 products a
// pixel for 640,000 blocks.
double cosine(int k, int x) {
    static const auto table = [] {
        std::array<double, 64> t{};
        const double pi = std::acos(-1.0);
        for (int kk = 0; kk < 8; ++kk) {
            const double c = kk == 0 ? 1.0 / std::sqrt(2.0) : 1.0;
            for (int xx = 0; xx < 8; ++xx) {
                t[kk * 8 + xx] = c * std::cos((2 * xx + 1) * kk * pi / 16) / 2.0;
            }
        }
        return t;
    }();
    return table[k * 8 + x];
}

struct Ieee1180Range {
    int low;
    int high;
    int sign;
};

class Mpeg2InverseDctAccuracy : public ::testing::TestWithParam<Ieee1180Range> {};

// Each of the standard's six ranges is its own case, so the movie suite's
// shards share them.
INSTANTIATE_TEST_SUITE_P(Ieee1180Ranges, Mpeg2InverseDctAccuracy,
                         ::testing::Values(Ieee1180Range{256, 255, 1}, Ieee1180Range{5, 5, 1},
                                           Ieee1180Range{300, 300, 1}, Ieee1180Range{256, 255, -1},
                                           Ieee1180Range{5, 5, -1}, Ieee1180Range{300, 300, -1}));

TEST_P(Mpeg2InverseDctAccuracy, PassesTheIeee1180AccuracyTest) {
    const Ieee1180Range range = GetParam();
    {
        Ieee1180 random(1);
        double error_sum[64] = {};
        double square_sum[64] = {};
        int peak = 0;
        const int blocks = 10000;
        for (int n = 0; n < blocks; ++n) {
            double pixels[64];
            for (double& p : pixels) {
                p = range.sign * random.next(range.low, range.high);
            }
            Block f{};
            for (int v = 0; v < 8; ++v) {
                for (int u = 0; u < 8; ++u) {
                    double s = 0;
                    for (int y = 0; y < 8; ++y) {
                        for (int x = 0; x < 8; ++x) {
                            s += cosine(v, y) * cosine(u, x) * pixels[y * 8 + x];
                        }
                    }
                    f[v * 8 + u] =
                        std::clamp(static_cast<int32_t>(std::floor(s + 0.5)), -2048, 2047);
                }
            }
            const Block ours = inverse_dct(f);
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    double s = 0;
                    for (int v = 0; v < 8; ++v) {
                        for (int u = 0; u < 8; ++u) {
                            s += cosine(v, y) * cosine(u, x) * f[v * 8 + u];
                        }
                    }
                    const int reference =
                        std::clamp(static_cast<int>(std::floor(s + 0.5)), -256, 255);
                    const int error = ours[y * 8 + x] - reference;
                    peak = std::max(peak, std::abs(error));
                    error_sum[y * 8 + x] += error;
                    square_sum[y * 8 + x] += static_cast<double>(error) * error;
                }
            }
        }
        double total_error = 0;
        double total_square = 0;
        for (int i = 0; i < 64; ++i) {
            EXPECT_LE(std::abs(error_sum[i]) / blocks, 0.015) << range.low << " " << i;
            EXPECT_LE(square_sum[i] / blocks, 0.06) << range.low << " " << i;
            total_error += error_sum[i];
            total_square += square_sum[i];
        }
        EXPECT_LE(peak, 1) << range.low;
        EXPECT_LE(std::abs(total_error) / (64.0 * blocks), 0.0015) << range.low;
        EXPECT_LE(total_square / (64.0 * blocks), 0.02) << range.low;
    }
}

TEST(Mpeg2InverseDct, AZeroBlockIsZero) {
    EXPECT_EQ(inverse_dct(Block{}), Block{});
}

StreamParameters frame_parameters() {
    StreamParameters params;
    params.have_picture_coding_extension = true;
    return params;
}

SliceState slice_with(int32_t q) {
    SliceState slice;
    slice.quantiser_scale = q;
    slice.dc_predictor[0] = slice.dc_predictor[1] = slice.dc_predictor[2] = 128;
    return slice;
}

TEST(Mpeg2Block, IntraDcDifferences) {
    struct Case {
        int block;
        const char* size_code;
        const char* diff_bits;
        int32_t difference;
    };
    const Case cases[] = {
        {0, "101", "010", -5},  // luminance size 3
        {0, "101", "110", 6},
        {0, "100", "", 0},      // size 0 keeps the predictor
        {4, "00", "", 0},       // chrominance size 0
        {5, "110", "000", -7},  // chrominance size 3
        {2, "1111 1111 1", "000 0000 0000", -2047},
        {3, "1111 1111 1", "111 1111 1111", 2047},
    };
    for (const Case& c : cases) {
        UnitBits bits;
        bits.code(c.size_code).code(c.diff_bits).code("10");  // end of block in table zero
        auto reader = bits.reader();
        StreamParameters params = frame_parameters();
        SliceState slice = slice_with(1);
        decode_coefficients(reader, params, slice, c.block, true);
        const int cc = c.block < 4 ? 0 : c.block - 3;
        EXPECT_EQ(slice.dc_predictor[cc], 128 + c.difference) << c.size_code << c.diff_bits;
        for (int other = 0; other < 3; ++other) {
            if (other != cc) {
                EXPECT_EQ(slice.dc_predictor[other], 128);
            }
        }
        EXPECT_EQ(reader.position, bits.bit_count());
    }
}

TEST(Mpeg2Block, DcOnlyBlocksWithMismatchControl) {
    struct Case {
        int32_t dc;
        int precision;
        int32_t sample;
    };
    for (const Case& c : {Case{128, 0, 128}, Case{1, 0, 1}, Case{256, 1, 128}, Case{512, 2, 128}}) {
        UnitBits bits;
        bits.code("100").code("10");  // DC size 0, end of block
        auto reader = bits.reader();
        StreamParameters params = frame_parameters();
        params.intra_dc_precision = c.precision;
        SliceState slice = slice_with(3);
        slice.dc_predictor[0] = c.dc;
        const Block f = decode_coefficients(reader, params, slice, 1, true);
        EXPECT_EQ(f[0], c.dc * (8 >> c.precision));
        EXPECT_EQ(f[63], 1) << "an even sum makes the last coefficient odd";
        reader.position = 0;
        slice.dc_predictor[0] = c.dc;
        const Block samples = decode_block(reader, params, slice, 1, true);
        for (int32_t v : samples) {
            EXPECT_EQ(v, c.sample) << c.dc;
        }
    }
}

TEST(Mpeg2Block, NonIntraFirstCodeAndQuantisation) {
    struct Case {
        const char* bits;
        int32_t value_at_0;
    };
    // W = 16, q = 4: (3 * 16 * 4) / 32 = 6; a negative one truncates toward zero.
    const Case cases[] = {{"1 0 10", 6}, {"1 1 10", -6}};
    for (const Case& c : cases) {
        UnitBits bits;
        bits.code(c.bits);
        auto reader = bits.reader();
        StreamParameters params = frame_parameters();
        SliceState slice = slice_with(4);
        const Block f = decode_coefficients(reader, params, slice, 0, false);
        EXPECT_EQ(f[0], c.value_at_0);
        EXPECT_EQ(f[63], 1);  // 6 is even, so mismatch control sets the last
        EXPECT_EQ(reader.position, bits.bit_count());
    }
    // The first code is limited like every other coefficient: W = 255 and
    // q = 112 give (3 * 255 * 112) / 32 = 2677, stored as 2047 or -2048.
    struct Limit {
        const char* bits;
        int32_t value_at_0;
        int32_t last;
        int32_t sample;
    };
    for (const Limit& c : {Limit{"1 0 10", 2047, 0, 255}, Limit{"1 1 10", -2048, 1, -256}}) {
        UnitBits bits;
        bits.code(c.bits);
        auto reader = bits.reader();
        StreamParameters params = frame_parameters();
        params.non_intra_matrix.fill(255);
        SliceState slice = slice_with(112);
        const Block f = decode_coefficients(reader, params, slice, 0, false);
        EXPECT_EQ(f[0], c.value_at_0) << c.bits;
        EXPECT_EQ(f[63], c.last) << c.bits;
        reader.position = 0;
        const Block samples = decode_block(reader, params, slice, 0, false);
        for (int32_t v : samples) {
            EXPECT_EQ(v, c.sample) << c.bits;
        }
    }
    // Not first: "11" is run 0 level 1 after the special code; here the
    // block starts with a zero bit so k starts at 0: 011 is run 1 level 1.
    UnitBits bits;
    bits.code("011").put(1, 1).code("10");
    auto reader = bits.reader();
    StreamParameters params = frame_parameters();
    params.non_intra_matrix[1] = 20;
    SliceState slice = slice_with(5);
    const Block f = decode_coefficients(reader, params, slice, 0, false);
    // (2 * -1 - 1) * 20 * 5 / 32 = -300 / 32 = -9 (toward zero); the sum is odd.
    EXPECT_EQ(f[1], -9);
    EXPECT_EQ(f[63], 0);
}

// Random coded blocks: the transform of a decoded block, which runs on the
// rows the coefficient reader saw filled, equals the plain transform of the
// coefficients alone.
TEST(Mpeg2Block, DecodedBlocksEqualThePlainTransformOfTheirCoefficients) {
    std::mt19937 random(2048);
    for (int n = 0; n < 3000; ++n) {
        const bool intra = n % 2 == 0;
        StreamParameters params = frame_parameters();
        params.alternate_scan = static_cast<int>(random() % 2);
        for (size_t i = 0; i < 64; ++i) {
            params.intra_matrix[i] = static_cast<uint8_t>(1 + random() % 255);
            params.non_intra_matrix[i] = static_cast<uint8_t>(1 + random() % 255);
        }
        const int block = static_cast<int>(random() % 6);
        UnitBits bits;
        if (intra) {
            bits.code(block < 4 ? "100" : "00");  // DC size 0
        }
        // Escapes: six bits of run, twelve of level; few coefficients or many.
        const int spread = n % 3 == 0 ? 2 : 12;
        for (int k = intra ? 1 : 0;;) {
            const int run = static_cast<int>(random() % spread);
            // A non-intra block holds at least one coefficient.
            const bool first = k == 0 && !intra;
            if (k + run > 63 || (!first && random() % 16 == 0)) {
                break;
            }
            int32_t level = static_cast<int32_t>(random() % 4095) - 2047;
            if (n % 5 == 0) {
                level = static_cast<int32_t>(random() % 9) - 4;
            }
            bits.code("0000 01")
                .put(static_cast<uint64_t>(run), 6)
                .put(static_cast<uint64_t>(level) & 0xfff, 12);
            k += run + 1;
        }
        bits.code("10");
        const int32_t q = 1 + static_cast<int32_t>(random() % 112);
        auto reader = bits.reader();
        SliceState slice = slice_with(q);
        const Block f = decode_coefficients(reader, params, slice, block, intra);
        reader.position = 0;
        slice = slice_with(q);
        const Block values = inverse_dct_reference(f);
        ASSERT_EQ(decode_block(reader, params, slice, block, intra), values) << n;
        ASSERT_EQ(reader.position, bits.bit_count()) << n;
        // Into a picture: the samples themselves, or the differences added
        // to a prediction of mid grey.
        reader.position = 0;
        slice = slice_with(q);
        std::array<uint8_t, 64> picture;
        picture.fill(128);
        decode_block_into(reader, params, slice, block, intra, picture.data(), 8);
        ASSERT_EQ(reader.position, bits.bit_count()) << n;
        for (size_t i = 0; i < 64; ++i) {
            ASSERT_EQ(picture[i], std::clamp(values[i] + (intra ? 0 : 128), 0, 255))
                << n << " " << i;
        }
    }
}

// A code that is no code, after some run of good ones, reports its own bit:
// the reader takes several codes from one load of its window.
TEST(Mpeg2Block, InvalidCodesReportTheirBitAfterAnyRunOfCodes) {
    for (int escapes = 0; escapes < 8; ++escapes) {
        for (int shorts = 0; shorts < 3; ++shorts) {
            UnitBits bits;
            bits.code("100");  // DC size 0
            for (int i = 0; i < escapes; ++i) {
                bits.code("0000 01").put(0, 6).put(5, 12);
            }
            for (int i = 0; i < shorts; ++i) {
                bits.code("11").put(1, 1);  // run 0, level -1
            }
            const uint64_t bad = bits.bit_count();
            bits.put(0, 16).put(1, 8);
            auto reader = bits.reader();
            StreamParameters params = frame_parameters();
            SliceState slice = slice_with(2);
            EXPECT_EQ(error_of([&] { decode_coefficients(reader, params, slice, 0, true); }),
                      "MPEG-2: invalid DCT coefficient VLC at bit " + std::to_string(bad))
                << escapes << " " << shorts;
        }
    }
}

TEST(Mpeg2Block, EscapesScansAndOverflow) {
    struct Escape {
        const char* level_bits;
        int32_t level;
    };
    for (const Escape& e : {Escape{"1000 0000 0001", -2047}, Escape{"0111 1111 1111", 2047},
                            Escape{"0000 0000 0000", 0}, Escape{"1000 0000 0000", -2048}}) {
        UnitBits bits;
        bits.code("100").code("0000 01").put(0, 6).code(e.level_bits).code("10");
        auto reader = bits.reader();
        StreamParameters params = frame_parameters();
        params.intra_matrix.fill(16);
        SliceState slice = slice_with(16);
        slice.dc_predictor[0] = 0;
        const Block f = decode_coefficients(reader, params, slice, 0, true);
        // 2 * level * 16 * 16 / 32 = 16 * level, limited to -2048..2047.
        EXPECT_EQ(f[1], std::clamp(16 * e.level, -2048, 2047)) << e.level_bits;
        EXPECT_EQ(reader.position, bits.bit_count());
    }

    // The third coefficient: zigzag puts it at 8, alternate at 16.
    for (int alternate : {0, 1}) {
        UnitBits bits;
        // Non-intra, table zero: runs of 0 with level 1 ("11" then sign 0).
        bits.code("0101").put(0, 1).code("11").put(0, 1).code("10");
        auto reader = bits.reader();
        StreamParameters params = frame_parameters();
        params.alternate_scan = alternate;
        SliceState slice = slice_with(2);
        const Block f = decode_coefficients(reader, params, slice, 0, false);
        // "0101" is run 2 level 1: index 2; then index 3.
        const int third = alternate ? 16 : 8;
        const int fourth = alternate ? 24 : 16;
        EXPECT_NE(f[third], 0) << alternate;
        EXPECT_NE(f[fourth], 0) << alternate;
        EXPECT_EQ(f[alternate ? 8 : 16 + 1], 0);
    }

    // Intra table one: "10" is run 0 level 1, "0110" end of block.
    {
        UnitBits bits;
        bits.code("100").code("10").put(1, 1).code("0110");
        auto reader = bits.reader();
        StreamParameters params = frame_parameters();
        params.intra_vlc_format = 1;
        SliceState slice = slice_with(2);
        const Block f = decode_coefficients(reader, params, slice, 0, true);
        EXPECT_EQ(f[1], -(2 * 1 * 16 * 2) / 32);
        EXPECT_EQ(reader.position, bits.bit_count());
    }

    // A run reaching index 64.
    {
        UnitBits bits;
        bits.code("100").code("0000 01").put(62, 6).put(1, 12).code("011").put(0, 1).code("10");
        auto reader = bits.reader();
        StreamParameters params = frame_parameters();
        SliceState slice = slice_with(2);
        EXPECT_EQ(error_of([&] { decode_coefficients(reader, params, slice, 0, true); }),
                  "MPEG-2: DCT coefficient index overflow");
    }
    // Index 63 itself is fine.
    {
        UnitBits bits;
        bits.code("100").code("0000 01").put(62, 6).put(1, 12).code("10");
        auto reader = bits.reader();
        StreamParameters params = frame_parameters();
        SliceState slice = slice_with(2);
        EXPECT_EQ(error_of([&] { decode_coefficients(reader, params, slice, 0, true); }), "");
    }
    // No code starts with sixteen zero bits.
    {
        UnitBits bits;
        bits.code("100").put(0, 16).put(1, 8);
        auto reader = bits.reader();
        StreamParameters params = frame_parameters();
        SliceState slice = slice_with(2);
        EXPECT_EQ(error_of([&] { decode_coefficients(reader, params, slice, 0, true); }),
                  "MPEG-2: invalid DCT coefficient VLC at bit 3");
    }
    // More than 64 coefficients overflow before anything else.
    {
        UnitBits bits;
        bits.code("100");
        for (int i = 0; i < 70; ++i) {
            bits.code("0000 01").put(0, 6).put(1, 12);
        }
        auto reader = bits.reader();
        StreamParameters params = frame_parameters();
        SliceState slice = slice_with(2);
        EXPECT_EQ(error_of([&] { decode_coefficients(reader, params, slice, 0, true); }),
                  "MPEG-2: DCT coefficient index overflow");
    }
    // A block starting beyond the unit's padding fails on the bound.
    for (bool intra : {false, true}) {
        UnitBits bits;
        bits.code("10");
        auto reader = bits.reader();
        reader.position = (reader.size + 9) * 8;
        StreamParameters params = frame_parameters();
        SliceState slice = slice_with(2);
        EXPECT_EQ(error_of([&] { decode_coefficients(reader, params, slice, 0, intra); }),
                  "MPEG-2: read past the end of a unit");
    }
}

}  // namespace
