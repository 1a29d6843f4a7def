// The hostile movie inputs that once grew without bound, run in a child
// process whose peak memory is measured: each is refused with its message and
// the child's resident memory grows by less than 64 MiB.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "../../support/child_peak_memory.h"
#include "mpeg2_decoder.h"
#include "mvx_demux.h"
#include "mvx_test_writer.h"

namespace hostile_peak_memory_test {

using tovik::test::ChildPeak;
using tovik::test::run_in_child_measuring_peak;

constexpr std::uint64_t kPeakBound = 64ull << 20;
constexpr int kExpectedOutcome = 0;
constexpr int kWrongOutcome = 1;

// Feeds `total` bytes of `piece`s until the first refusal; the child's exit
// code says whether that refusal was `expected`.
template <class Sink>
int feed_until_refused(Sink&& push, std::span<const std::uint8_t> piece, std::uint64_t total,
                       const std::string& expected) {
    try {
        for (std::uint64_t fed = 0; fed < total; fed += piece.size()) {
            push(piece);
        }
    } catch (const std::runtime_error& e) {
        return e.what() == expected ? kExpectedOutcome : kWrongOutcome;
    }
    return kWrongOutcome;
}

void expect_outcome_within_bound(const ChildPeak& run) {
    if (!run.error.empty()) {
        GTEST_SKIP() << run.error;
    }
    EXPECT_EQ(run.exit_code, kExpectedOutcome);
    EXPECT_LT(run.grown_bytes, kPeakBound) << "peak growth " << (run.grown_bytes >> 20) << " MiB";
}

// The measure itself: a child that touches 96 MiB reports more than the bound
// the hostile inputs are held to, and one that touches nothing far less. Not
// "at least 96 MiB": the peak counts the parent's file pages the child has
// mapped, which a machine short of memory may take back while the child
// fills its block (one run came out 100 KiB short of 96 MiB).
TEST(HostilePeakMemory, MeasureSeesWhatTheChildTouches) {
    const ChildPeak big = run_in_child_measuring_peak([] {
        std::vector<std::uint8_t> block(96u << 20, 1);
        return block[block.size() / 2] == 1 ? kExpectedOutcome : kWrongOutcome;
    });
    if (!big.error.empty()) {
        GTEST_SKIP() << big.error;
    }
    EXPECT_EQ(big.exit_code, kExpectedOutcome);
    EXPECT_GT(big.grown_bytes, kPeakBound + (16ull << 20));
    const ChildPeak idle = run_in_child_measuring_peak([] { return kExpectedOutcome; });
    EXPECT_LT(idle.grown_bytes, 8ull << 20);
}

// A slice header and then 256 MiB without another start code: refused at the
// unit bound instead of held whole.
TEST(HostilePeakMemory, EndlessMpeg2UnitIsRefusedSmall) {
    const ChildPeak run = run_in_child_measuring_peak([] {
        tovik::mpeg2::Decoder decoder;
        const std::uint8_t slice[] = {0, 0, 1, 0x01, 0x0A};
        decoder.push(slice);
        const std::vector<std::uint8_t> piece(1 << 16, 0xFF);
        return feed_until_refused([&](std::span<const std::uint8_t> p) { decoder.push(p); },
                                  piece, 256ull << 20,
                                  "MPEG-2: a start code's unit runs past 9953280 bytes, more than "
                                  "any 1920x1152 picture needs");
    });
    expect_outcome_within_bound(run);
}

// An interleave of 0x7FFFFFFE never completes a block: refused at the header,
// whatever audio follows.
TEST(HostilePeakMemory, HugeMvxInterleaveIsRefusedSmall) {
    const ChildPeak fed = run_in_child_measuring_peak([] {
        tovik::movie::BlockPcmUnpacker unpacker;
        const std::vector<std::uint8_t> header = tovik::test::sshd_header(48000, 0x7FFFFFFE);
        std::vector<std::uint8_t> piece(1 << 16, 0x11);
        std::copy(header.begin(), header.end(), piece.begin());
        std::vector<std::int16_t> samples;
        return feed_until_refused(
            [&](std::span<const std::uint8_t> p) {
                unpacker.push(p);
                unpacker.take_samples(samples);
                samples.clear();
            },
            piece, 12ull << 20, "MVX audio: interleave past 1048576 bytes");
    });
    expect_outcome_within_bound(fed);
}

// The largest interleave taken holds at most one block while 12 MiB of audio
// goes through.
TEST(HostilePeakMemory, LargestMvxInterleaveHoldsOneBlock) {
    const ChildPeak run = run_in_child_measuring_peak([] {
        tovik::movie::BlockPcmUnpacker unpacker;
        unpacker.push(tovik::test::sshd_header(48000, 0x100000));
        const std::vector<std::uint8_t> piece(1 << 16, 0x22);
        std::vector<std::int16_t> samples;
        std::uint64_t taken = 0;
        for (std::uint64_t fed = 0; fed < (12ull << 20); fed += piece.size()) {
            unpacker.push(piece);
            unpacker.take_samples(samples);
            taken += samples.size();
            samples.clear();
        }
        return taken == (12ull << 20) / 2 ? kExpectedOutcome : kWrongOutcome;
    });
    expect_outcome_within_bound(run);
}

}  // namespace hostile_peak_memory_test
