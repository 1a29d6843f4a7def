/*
 * Exercises PcmRing, a fixed-capacity queue of stereo 16-bit frames, through its write, read,
 * discard and clear calls and its counters. Frames go in through write and come out through read,
 * which hands out silence until the priming level has been reached and again after the queue runs
 * dry. Helpers build numbered frames, so a lost, repeated or reordered frame shows up as a wrong
 * value. A ring built inside a test or loop pass starts with fresh counters, while the steps
 * within it depend on the state the earlier ones left.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "error_text.h"
#include "pcm_ring.h"

namespace tovik::audio {
namespace {

using tovik::test::error_of;

// Frames whose left sample is `first`, `first` + 1, ... and right the negative.
std::vector<std::int16_t> frames_from(int first, int count) {
    std::vector<std::int16_t> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<std::int16_t>(first + i));
        out.push_back(static_cast<std::int16_t>(-(first + i)));
    }
    return out;
}

std::vector<std::int16_t> read(PcmRing& ring, int count) {
    // The buffer is prefilled with 77, so expected zeros prove that the ring wrote the silence
    // itself and did not just leave the output alone.
    std::vector<std::int16_t> out(static_cast<std::size_t>(count) * 2, 77);
    ring.read(out.data(), static_cast<std::uint64_t>(count));
    return out;
}

TEST(PcmRing, PrimingMustLieWithinCapacity) {
    struct Case {
        std::uint64_t capacity, priming;
        bool ok;
    };
    for (const Case c : {Case{8, 0, false}, Case{8, 9, false}, Case{0, 0, false}, Case{8, 1, true},
                         Case{8, 8, true}}) {
        EXPECT_EQ(error_of([&] { PcmRing ring(c.capacity, c.priming); }),
                  c.ok ? "" : "PcmRing: priming must be 1..capacity frames")
            << c.capacity << " " << c.priming;
    }
}

TEST(PcmRing, WaitsForPrimingThenRunsDryAndPrimesAgain) {
    PcmRing ring(8, 4);
    EXPECT_EQ(ring.write(frames_from(1, 3).data(), 3), 3u);
    // Three frames are below the priming: silence, and the frames stay.
    EXPECT_EQ(read(ring, 2), std::vector<std::int16_t>(4, 0));
    EXPECT_EQ(ring.fill(), 3u);
    EXPECT_EQ(ring.silence_frames(), 0u);  // not counted before the first start

    EXPECT_EQ(ring.write(frames_from(4, 1).data(), 1), 1u);
    std::vector<std::int16_t> expected = frames_from(1, 4);
    // Four real frames make 8 samples, and the resize to 12 adds the two silent frames that
    // complete the request for six.
    expected.resize(12, 0);
    EXPECT_EQ(read(ring, 6), expected);
    EXPECT_EQ(ring.underruns(), 1u);
    EXPECT_EQ(ring.silence_frames(), 2u);
    EXPECT_FALSE(ring.playing());

    // Priming again: silence now counts, since playback had started.
    EXPECT_EQ(ring.write(frames_from(10, 2).data(), 2), 2u);
    EXPECT_EQ(read(ring, 3), std::vector<std::int16_t>(6, 0));
    // The two silent frames from running dry plus these three make 5. Waiting for the priming is
    // not a new underrun, so that counter stays at 1.
    EXPECT_EQ(ring.silence_frames(), 5u);
    EXPECT_EQ(ring.underruns(), 1u);
}

TEST(PcmRing, WriteTakesOnlyWhatFitsAndWrapsAround) {
    PcmRing ring(8, 1);
    EXPECT_EQ(ring.write(frames_from(0, 10).data(), 10), 8u);
    EXPECT_EQ(ring.write(frames_from(50, 1).data(), 1), 0u);
    EXPECT_EQ(read(ring, 5), frames_from(0, 5));
    // Six frames now straddle the end of the storage.
    EXPECT_EQ(ring.write(frames_from(100, 6).data(), 6), 5u);
    std::vector<std::int16_t> expected = frames_from(5, 3);
    const std::vector<std::int16_t> tail = frames_from(100, 5);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(read(ring, 8), expected);
    EXPECT_EQ(ring.fill(), 0u);
    // Reading exactly what is queued empties the ring without an underrun, which needs a request
    // larger than the fill.
    EXPECT_EQ(ring.underruns(), 0u);
}

TEST(PcmRing, ClearDropsQueuedFramesAndPrimesAgainWithoutCountingSilence) {
    PcmRing ring(8, 2);
    ring.write(frames_from(1, 6).data(), 6);
    // Six frames exceed the priming of 2, so this read starts playback. Without it, the uncounted
    // silence below would not show that clear also resets the started state.
    read(ring, 1);
    ring.clear();
    EXPECT_EQ(ring.fill(), 0u);
    EXPECT_EQ(read(ring, 4), std::vector<std::int16_t>(8, 0));
    EXPECT_EQ(ring.silence_frames(), 0u);
    ring.write(frames_from(20, 2).data(), 2);
    EXPECT_EQ(read(ring, 2), frames_from(20, 2));
}

TEST(PcmRing, DiscardDropsTheOldestFramesAcrossTheWrapAndKeepsPlaying) {
    struct Case {
        int discard;
        std::uint64_t dropped;
        int first_kept;  // the frame read next
    };
    // Five frames queued from storage slot 6 on: two before the wrap, three
    // after it.
    const Case cases[] = {{0, 0, 10}, {1, 1, 11}, {3, 3, 13}, {5, 5, 0}, {9, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.discard);
        PcmRing ring(8, 1);
        // Writing and reading six frames moves both positions to slot 6 of 8, so the next five
        // occupy slots 6, 7, 0, 1 and 2. Discarding three then leaves frame 13, in slot 1, as the
        // oldest.
        ring.write(frames_from(0, 6).data(), 6);
        read(ring, 6);
        ring.write(frames_from(10, 5).data(), 5);
        EXPECT_EQ(ring.discard(static_cast<std::uint64_t>(c.discard)), c.dropped);
        EXPECT_EQ(ring.fill(), 5u - c.dropped);
        if (c.dropped < 5) {
            const int kept = static_cast<int>(5u - c.dropped);
            EXPECT_EQ(read(ring, kept), frames_from(c.first_kept, kept));
        }
        // Emptying the ring by discard is not an underrun, even when more is asked for than is
        // queued: 9 requested drops 5.
        EXPECT_EQ(ring.underruns(), 0u);
        // What is written afterwards follows at once.
        ring.write(frames_from(40, 2).data(), 2);
        EXPECT_EQ(read(ring, 2), frames_from(40, 2));
    }
}

}  // namespace
}  // namespace tovik::audio
