// A legal codebook of 2^24 - 1 entries, run in a child process whose peak memory
// is measured: the setup is refused before its tree is built, and the child's
// resident memory grows by less than 64 MiB.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../../support/child_peak_memory.h"
#include "vorbis_decoder.h"
#include "vorbis_fixture.h"

namespace vorbis_peak_memory_test {

namespace testing = tovik::audio::testing;

TEST(VorbisPeakMemory, HugeCodebookIsRefusedSmall) {
    // The packet is written before the fork, so only the decoder's own memory
    // counts in the child.
    testing::SetupSpec spec = testing::small_setup(1);
    testing::BookSpec huge;
    huge.entries = (1u << 24) - 1;  // the most the 24-bit count holds
    huge.lengths.assign(huge.entries, 0);
    huge.lengths[0] = 1;
    huge.lengths[huge.entries - 1] = 1;
    spec.books.push_back(std::move(huge));
    const std::vector<std::uint8_t> setup = testing::setup_packet(spec);
    spec = {};
    const std::vector<std::uint8_t> id = testing::identification_packet(1, 8000, 0x66);

    const tovik::test::ChildPeak run = tovik::test::run_in_child_measuring_peak([&] {
        tovik::audio::VorbisDecoder decoder;
        decoder.parse_vorbis_identification(id);
        try {
            decoder.parse_vorbis_setup(setup);
        } catch (const std::runtime_error& e) {
            return std::string(e.what()) == "Vorbis: oversized codebooks" ? 0 : 1;
        }
        return 2;
    });
    if (!run.error.empty()) {
        GTEST_SKIP() << run.error;
    }
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_LT(run.grown_bytes, 64ull << 20) << "peak growth " << (run.grown_bytes >> 20) << " MiB";
}

}  // namespace vorbis_peak_memory_test
