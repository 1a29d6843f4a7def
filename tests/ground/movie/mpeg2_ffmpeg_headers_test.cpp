// Headers of streams written by ffmpeg's MPEG-2 encoder, checked against
// what ffprobe reports. Skipped where ffmpeg is not installed (and under Wine).

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "movie_test_tools.h"
#include "mpeg2_headers.h"
#include "temp_dir.h"

namespace {

using namespace tovik::mpeg2;

#ifndef _WIN32

using tovik::test::have_ffmpeg;
using tovik::test::run_tool;

// The three flags start true and are only ever cleared, so a stream without a coding extension
// would leave them true. The count in coding_extensions is what shows that they were tested at
// all.
struct StreamSummary {
    int width = 0;
    int height = 0;
    std::array<uint8_t, 64> intra{};
    std::array<uint8_t, 64> non_intra{};
    std::map<int, int> picture_types;
    int coding_extensions = 0;
    bool all_intra_vlc = true;
    bool all_alternate = true;
    bool all_non_linear = true;
};

// Cuts the stream at its start codes and reads the headers with our reader.
StreamSummary read_headers(const std::vector<uint8_t>& stream) {
    StreamSummary summary;
    StreamParameters params;
    std::vector<size_t> starts;
    // The bound keeps stream[i + 3], the code byte behind the prefix, inside the stream, so a
    // prefix cut off at the very end is not recorded.
    for (size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            starts.push_back(i);
        }
    }
    // The stream's end serves as a closing entry, which gives the last unit an end like the
    // others. The loop below stops before it, and an empty stream yields no units.
    starts.push_back(stream.size());
    for (size_t n = 0; n + 1 < starts.size(); ++n) {
        const size_t begin = starts[n] + 4;
        const size_t end = starts[n + 1];
        const uint8_t code = stream[starts[n] + 3];
        if (code != 0xB3 && code != 0xB5 && code != 0x00) {
            continue;
        }
        std::vector<uint8_t> unit(stream.begin() + static_cast<std::ptrdiff_t>(begin),
                                  stream.begin() + static_cast<std::ptrdiff_t>(end));
        // The length is taken before padding, so the reader knows where the unit really ends while
        // its wide loads can still run into the 16 zero bytes.
        const size_t size = unit.size();
        unit.resize(size + 16, 0);
        BitReader reader{unit.data(), size, 0};
        if (code == 0xB3) {
            read_sequence_header(reader, params);
        } else if (code == 0xB5) {
            // The top four bits of the first byte tell extensions apart; a first byte of 0x8F
            // gives 8, the picture coding extension. Thanks to the padding this byte exists even
            // in an empty unit.
            const bool coding = (unit[0] >> 4) == 8;
            // Other extensions go through the reader too, because they may change params, which is
            // carried from unit to unit in stream order.
            read_extension(reader, params);
            if (coding) {
                ++summary.coding_extensions;
                summary.all_intra_vlc &= params.intra_vlc_format == 1;
                summary.all_alternate &= params.alternate_scan == 1;
                summary.all_non_linear &= params.q_scale_type == 1;
            }
        } else {
            read_picture_header(reader, params);
            ++summary.picture_types[params.picture_coding_type];
        }
    }
    // Size and matrices are those in force after the last unit, whereas the counts and flags cover
    // the whole stream.
    summary.width = params.width;
    summary.height = params.height;
    summary.intra = params.intra_matrix;
    summary.non_intra = params.non_intra_matrix;
    return summary;
}

// Joins the values in index order without a trailing comma, as in "8,9,10". The same text serves
// as ffmpeg's matrix option and as the form compared at the end.
std::string matrix_text(const std::array<uint8_t, 64>& m) {
    std::string text;
    for (int i = 0; i < 64; ++i) {
        text += (i ? "," : "") + std::to_string(m[i]);
    }
    return text;
}

TEST(Mpeg2FfmpegHeaders, ReadWhatFfprobeReports) {
    if (!have_ffmpeg()) {
        GTEST_SKIP() << "ffmpeg and ffprobe are needed to make MPEG-2 streams";
    }
    std::array<uint8_t, 64> intra{};
    std::array<uint8_t, 64> inter{};
    // The intra values climb from 8 to 71, so two swapped places show up. The inter values stay
    // within 16 to 55: index 1 gives 23, index 6 gives 16 + 42 % 40 = 18.
    for (int i = 0; i < 64; ++i) {
        intra[i] = static_cast<uint8_t>(8 + i);
        inter[i] = static_cast<uint8_t>(16 + (i * 7) % 40);
    }
    intra[0] = 8;
    struct Case {
        int width;
        int height;
    };
    for (const Case& c : {Case{64, 48}, Case{720, 480}, Case{1920, 1152}, Case{352, 288}}) {
        const std::string path = tovik::test::run_scratch_prefix() + "tovik_mpeg2_" +
                                 std::to_string(c.width) + "x" + std::to_string(c.height) + ".m2v";
        // Error output is merged into the captured text and only errors are logged, so an empty
        // result means that encoding went through. A GOP of 6 with up to two B pictures in a row
        // lets seven frames hold all three picture types.
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=" + std::to_string(c.width) + "x" +
            std::to_string(c.height) +
            ":rate=25 -frames:v 7 -c:v mpeg2video -g 6 -bf 2 -intra_vlc 1 -alternate_scan 1 "
            "-non_linear_quant 1 -qmax 28 -intra_matrix " +
            matrix_text(intra) + " -inter_matrix " + matrix_text(inter) + " -f mpeg2video '" +
            path + "' 2>&1";
        // ASSERT leaves the whole test, so after a failed encode the remaining sizes are not
        // tried.
        ASSERT_EQ(run_tool(command), "") << command;
        std::ifstream file(path, std::ios::binary);
        const std::vector<uint8_t> stream((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
        ASSERT_FALSE(stream.empty());

        const std::string probe = run_tool(
            "ffprobe -v error -select_streams v:0 -show_entries stream=width,height "
            "-of default=noprint_wrappers=1 '" +
            path + "'");
        const std::string types = run_tool(
            "ffprobe -v error -show_entries frame=pict_type "
            "-of default=noprint_wrappers=1:nokey=1 '" +
            path + "'");
        const StreamSummary summary = read_headers(stream);
        EXPECT_EQ(probe, "width=" + std::to_string(summary.width) +
                             "\nheight=" + std::to_string(summary.height) + "\n");
        EXPECT_EQ(summary.width, c.width);
        EXPECT_EQ(summary.height, c.height);
        // Only counts per type are compared, because ffprobe lists frames in display order while
        // the stream holds them in coding order.
        std::map<int, int> probed;
        std::istringstream lines(types);
        std::string line;
        while (std::getline(lines, line)) {
            // Maps the letters to the numbers of picture_coding_type. Other text lands under 0 and
            // makes the comparison fail.
            ++probed[line == "I" ? 1 : line == "P" ? 2 : line == "B" ? 3 : 0];
        }
        EXPECT_EQ(summary.picture_types, probed);
        EXPECT_TRUE(summary.picture_types.count(3) != 0) << "the stream should hold B pictures";
        // One coding extension for each of the seven encoded frames, which also proves that the
        // three flags below rest on real data.
        EXPECT_EQ(summary.coding_extensions, 7);
        EXPECT_TRUE(summary.all_intra_vlc);
        EXPECT_TRUE(summary.all_alternate);
        EXPECT_TRUE(summary.all_non_linear);
        EXPECT_EQ(matrix_text(summary.intra), matrix_text(intra));
        EXPECT_EQ(matrix_text(summary.non_intra), matrix_text(inter));
        std::remove(path.c_str());
    }
}

#else

// Keeps the same test name on Windows builds, so the test is listed there as skipped instead of
// vanishing.
TEST(Mpeg2FfmpegHeaders, ReadWhatFfprobeReports) {
    GTEST_SKIP() << "ffmpeg is not available under Wine";
}

#endif

}  // namespace
