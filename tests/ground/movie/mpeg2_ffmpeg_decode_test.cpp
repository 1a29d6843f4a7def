// Whole streams written by ffmpeg's MPEG-2 encoder, decoded by our decoder
// and by ffmpeg: the same frames, in the same order and of the same types,
// with samples that agree to within the rounding of ffmpeg's own inverse
// transform. Skipped where ffmpeg is not installed (and under Wine).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "movie_test_tools.h"
#include "mpeg2_decoder.h"
#include "temp_dir.h"

namespace mpeg2_ffmpeg_decode_test {

using namespace tovik::mpeg2;
using tovik::movie::MovieFrame;

#ifndef _WIN32

using tovik::test::have_ffmpeg;
using tovik::test::run_tool;

// A file that cannot be opened gives an empty vector rather than an error, so callers that need
// data check the size themselves.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Feeds the stream in chunks of piece bytes and drains the decoder after each one. piece must not
// be 0, or the loop would never advance.
std::vector<MovieFrame> decode_in_pieces(const std::vector<uint8_t>& stream, size_t piece) {
    Decoder decoder;
    std::vector<MovieFrame> frames;
    MovieFrame frame;
    for (size_t at = 0; at < stream.size(); at += piece) {
        // The last chunk is shorter: 10000 bytes in pieces of 4093 are pushed as 4093, 4093 and
        // 1814.
        const size_t n = std::min(piece, stream.size() - at);
        decoder.push(std::span<const uint8_t>(stream.data() + at, n));
        while (decoder.take_frame(frame)) {
            frames.push_back(frame);
        }
    }
    decoder.finish();
    // A second drain is needed because finish() can release frames that the decoder was still
    // holding.
    while (decoder.take_frame(frame)) {
        frames.push_back(frame);
    }
    return frames;
}

struct Reference {
    std::string types;  // one letter per frame, display order
    std::vector<uint8_t> raw;
};

Reference reference_of(const std::string& path) {
    Reference ref;
    const std::string types = run_tool(
        "ffprobe -v error -show_entries frame=pict_type "
        "-of default=noprint_wrappers=1:nokey=1 '" +
        path + "'");
    // ffprobe prints one letter per line, so everything but the picture letters is dropped:
    // "I\nB\nP\n" becomes "IBP".
    for (char c : types) {
        if (c == 'I' || c == 'P' || c == 'B') {
            ref.types += c;
        }
    }
    const std::string raw =
        run_tool("ffmpeg -nostdin -v error -threads 1 -i '" + path + "' -f rawvideo -pix_fmt yuv420p -");
    // The output is binary. Copying by iterators keeps zero bytes, which a C string copy would
    // stop at.
    ref.raw.assign(raw.begin(), raw.end());
    return ref;
}

// Peak signal-to-noise ratio in dB over n samples. If every sample is off by one, sum equals n and
// the result is 10 * log10(65025), about 48.1.
double psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        sum += d * d;
    }
    // Equal buffers would divide by zero below, so they get a value above any threshold used here.
    if (sum == 0) {
        return 1000;
    }
    return 10 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

// Decodes the stream at path both ways and compares every frame; min_psnr of
// 0 asks for equal samples.
void compare_with_ffmpeg(const std::string& path, double min_psnr, const std::string& label) {
    const std::vector<uint8_t> stream = read_file(path);
    // A failed ASSERT leaves only this function. The calling test goes on with its next case and
    // its cleanup.
    ASSERT_FALSE(stream.empty()) << label;
    const Reference ref = reference_of(path);
    ASSERT_FALSE(ref.types.empty()) << label;

    // The odd piece size makes the cuts fall at shifting alignments, so headers and start codes
    // can be split between two pushes.
    const std::vector<MovieFrame> frames = decode_in_pieces(stream, 4093);
    std::string types;
    for (const MovieFrame& f : frames) {
        types += f.type;
    }
    EXPECT_EQ(types, ref.types) << label;
    ASSERT_FALSE(frames.empty()) << label;
    // Taken from the first frame and demanded of all others below. A 721 x 481 picture has 346801
    // luma samples and two chroma planes of 361 x 241, 520803 bytes in total.
    const size_t frame_bytes = frames[0].y.size() + frames[0].cb.size() + frames[0].cr.size();
    // Must hold before the loop: it keeps the pointer into ref.raw within the buffer for every
    // frame index.
    ASSERT_EQ(ref.raw.size(), frame_bytes * frames.size()) << label;
    for (size_t i = 0; i < frames.size(); ++i) {
        const MovieFrame& f = frames[i];
        // ffmpeg's yuv420p output stores whole planes in the order Y, Cb, Cr, so ours are joined
        // the same way.
        std::vector<uint8_t> ours = f.y;
        ours.insert(ours.end(), f.cb.begin(), f.cb.end());
        ours.insert(ours.end(), f.cr.begin(), f.cr.end());
        ASSERT_EQ(ours.size(), frame_bytes);
        const uint8_t* theirs = ref.raw.data() + i * frame_bytes;
        if (min_psnr == 0) {
            EXPECT_TRUE(std::equal(ours.begin(), ours.end(), theirs))
                << label << ": frame " << i << " differs";
        } else {
            EXPECT_GE(psnr(ours.data(), theirs, frame_bytes), min_psnr)
                << label << ": frame " << i << " (" << f.type << ")";
        }
    }
}

// Rewrites the size fields of every sequence header. ffmpeg encodes only even
// sizes; a stream coded at 722 x 482 has the macroblock grid of 721 x 481, so
// with its headers saying 721 x 481 both decoders must crop to the odd size.
void set_sequence_size(const std::string& path, int width, int height) {
    std::vector<uint8_t> bytes = read_file(path);
    // Written as i + 7 <= size because size() - 7 would wrap around for a file shorter than 7
    // bytes. Such a file is left unchanged.
    for (size_t i = 0; i + 7 <= bytes.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB3) {
            // Width and height are packed as two 12-bit fields right after the start code 00 00 01
            // B3, so both must be below 4096. 721 x 481 is 0x2D1 x 0x1E1 and gives the bytes 2D 11
            // E1.
            bytes[i + 4] = static_cast<uint8_t>(width >> 4);
            bytes[i + 5] = static_cast<uint8_t>(((width & 15) << 4) | (height >> 8));
            bytes[i + 6] = static_cast<uint8_t>(height & 255);
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Makes a test pattern stream and returns its path; the caller removes the file. options come
// after the input, so ffmpeg applies them to the encoder.
std::string encode(const std::string& name, const std::string& size, int frames,
                   const std::string& options) {
    const std::string path =
        tovik::test::run_scratch_prefix() + "tovik_mpeg2_decode_" + name + ".m2v";
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + size +
                                ":rate=25 -frames:v " + std::to_string(frames) +
                                " -c:v mpeg2video " + options + " -f mpeg2video '" + path +
                                "' 2>&1";
    // With -v error a good run prints nothing, and 2>&1 brings any message into the compared text,
    // so an empty string means success.
    EXPECT_EQ(run_tool(command), "") << command;
    return path;
}

TEST(Mpeg2FfmpegDecode, FramesMatchFfmpegsOwnDecode) {
    if (!have_ffmpeg()) {
        GTEST_SKIP() << "ffmpeg and ffprobe are needed to make MPEG-2 streams";
    }
    struct Case {
        const char* name;
        const char* size;
        int frames;
        const char* options;
        int shown_width = 0;  // the size the sequence headers are rewritten to
        int shown_height = 0;
    };
    // Entries that leave out the last two values keep a shown size of 0, and their headers stay as
    // ffmpeg wrote them.
    const Case cases[] = {
        {"intra", "722x482", 4, "-g 1 -b:v 6M", 721, 481},
        {"ip", "722x482", 8, "-g 8 -bf 0 -b:v 2M", 721, 481},
        {"ipb_open", "722x482", 14, "-g 6 -bf 2 -b:v 2M", 721, 481},
        {"ipb_closed", "722x482", 14, "-g 6 -bf 2 -flags +cgop -sc_threshold 1000000000 -b:v 2M",
         721, 481},
        {"ipb_low_rate", "722x482", 10, "-g 9 -bf 2 -b:v 300k", 721, 481},
        {"interlaced", "720x480", 10, "-g 6 -bf 2 -flags +ildct+ilme -top 1 -b:v 3M"},
        {"interlaced_low_rate", "720x480", 10, "-g 6 -bf 2 -flags +ildct+ilme -b:v 400k"},
        // Interlaced with an odd number of macroblock rows: coded for 160 and
        // for 512 lines.
        {"interlaced_144_lines", "176x144", 8, "-g 4 -bf 2 -flags +ildct+ilme -b:v 800k"},
        {"interlaced_odd", "722x482", 7, "-g 6 -bf 2 -flags +ildct+ilme -b:v 2M", 721, 481},
        {"tables", "352x288", 8,
         "-g 6 -bf 2 -intra_vlc 1 -alternate_scan 1 -non_linear_quant 1 -qmax 28 -b:v 1M"},
        {"dc_precision_fine_quantiser", "352x288", 6, "-g 3 -bf 1 -dc 10 -qmin 1 -qmax 4 -b:v 8M"},
        {"matrices", "352x288", 7, "-g 6 -bf 2 -b:v 1500k"},
        {"tiny", "16x16", 9, "-g 4 -bf 2 -b:v 100k"},
        {"full", "1920x1152", 5, "-g 4 -bf 2 -flags +ildct+ilme -b:v 12M"},
    };
    // Quantiser matrices of the sequence header, unlike the defaults.
    std::string matrices = " -intra_matrix 8";
    std::string inter = " -inter_matrix ";
    // Starts at 1 because the first entry, 8, is already in the string. The rest run from 9 to 44:
    // i = 7 gives 44 and i = 8 gives 9 again.
    for (int i = 1; i < 64; ++i) {
        matrices += "," + std::to_string(9 + (i * 5) % 40);
    }
    for (int i = 0; i < 64; ++i) {
        // Values from 12 to 39, with no comma before the first: i = 9 gives 39 and i = 10 gives 12
        // again.
        inter += (i ? "," : "") + std::to_string(12 + (i * 3) % 30);
    }
    matrices += inter;
    for (const Case& c : cases) {
        std::string options = c.options;
        // Converted to std::string so that the text is compared and not the pointers.
        if (std::string(c.name) == "matrices") {
            options += matrices;
        }
        const std::string path = encode(c.name, c.size, c.frames, options);
        // Has to happen before the comparison, since both decoders read the rewritten file.
        if (c.shown_width != 0) {
            set_sequence_size(path, c.shown_width, c.shown_height);
        }
        // 45 dB allows a mean squared error of about 2 per frame.
        compare_with_ffmpeg(path, 45.0, c.name);
        std::remove(path.c_str());
    }
}

TEST(Mpeg2FfmpegDecode, FlatBlocksOfAnIntraStreamAreExact) {
    if (!have_ffmpeg()) {
        GTEST_SKIP() << "ffmpeg and ffprobe are needed to make MPEG-2 streams";
    }
    // Every 8 x 8 block of every plane holds one value, so every coded block
    // carries only its DC coefficient.
    const int width = 64;
    const int height = 48;
    std::vector<uint8_t> raw;
    for (int frame = 0; frame < 3; ++frame) {
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane == 0 ? width : width / 2;
            const int h = plane == 0 ? height : height / 2;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    // Numbers the blocks with 16 per row, more than any plane has, so no two
                    // blocks of a plane share a number. Luma sample x = 20, y = 9 of frame 1 is in
                    // block 18: 16 + (666 + 11) % 220 = 33. All values lie between 16 and 235.
                    const int block = (y / 8) * 16 + x / 8;
                    raw.push_back(
                        static_cast<uint8_t>(16 + (block * 37 + frame * 11 + plane * 53) % 220));
                }
            }
        }
    }
    const std::string source = tovik::test::run_scratch_prefix() + "tovik_mpeg2_flat.yuv";
    const std::string path = tovik::test::run_scratch_prefix() + "tovik_mpeg2_flat.m2v";
    {
        // The enclosing scope closes the stream, so the data is on disk before ffmpeg opens it.
        std::ofstream out(source, std::ios::binary);
        out.write(reinterpret_cast<const char*>(raw.data()),
                  static_cast<std::streamsize>(raw.size()));
    }
    // Raw video has no header, so -s must agree with width and height above. Each frame takes 64 *
    // 48 * 3 / 2 = 4608 bytes.
    const std::string command =
        "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s 64x48 -r 25 -i '" + source +
        "' -c:v mpeg2video -g 1 -q:v 2 -f mpeg2video '" + path + "' 2>&1";
    ASSERT_EQ(run_tool(command), "") << command;
    // A block with only a DC coefficient transforms to one constant value, so equal samples can be
    // asked for here.
    compare_with_ffmpeg(path, 0, "flat");
    std::remove(source.c_str());
    std::remove(path.c_str());
}

// Streams cut short or with bytes changed: every outcome is frames of the
// right size or a runtime error with an "MPEG-2: " message (the sanitizer
// build checks that nothing is read outside a buffer).
TEST(Mpeg2FfmpegDecode, DamagedStreamsFailCleanly) {
    if (!have_ffmpeg()) {
        GTEST_SKIP() << "ffmpeg and ffprobe are needed to make MPEG-2 streams";
    }
    const std::string path =
        encode("damaged", "176x128", 8, "-g 4 -bf 2 -flags +ildct+ilme -b:v 800k");
    const std::vector<uint8_t> stream = read_file(path);
    std::remove(path.c_str());
    ASSERT_GT(stream.size(), 1000u);
    // Returns the error text, empty on success, and sets frames to the number delivered. Only
    // std::runtime_error is caught; another exception type fails the test.
    auto decode = [](const std::vector<uint8_t>& bytes, int& frames) {
        Decoder decoder;
        MovieFrame frame;
        frames = 0;
        std::string error;
        try {
            decoder.push(bytes);
            decoder.finish();
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        // Runs after an error too, so frames completed before the damage are still checked and
        // counted.
        while (decoder.take_frame(frame)) {
            EXPECT_EQ(frame.y.size(), 176u * 128u);
            EXPECT_EQ(frame.cb.size(), 88u * 64u);
            ++frames;
        }
        return error;
    };
    int whole = 0;
    // The undamaged stream must decode fully first; its count is the upper limit for the shortened
    // ones.
    EXPECT_EQ(decode(stream, whole), "");
    EXPECT_EQ(whole, 8);
    int decoded_damaged = 0;
    // n = 40 would be the whole stream. For 40000 bytes the cuts fall at 1000, 2000 and so on up
    // to 39000.
    for (size_t n = 1; n < 40; ++n) {
        // Cut short: a slice ends early, or a start code is cut.
        std::vector<uint8_t> cut(
            stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() * n / 40));
        int frames = 0;
        const std::string error = decode(cut, frames);
        // rfind with position 0 matches only at the start, so this is a prefix test.
        EXPECT_TRUE(error.empty() || error.rfind("MPEG-2: ", 0) == 0) << error;
        EXPECT_LE(frames, whole);
        // Bytes changed in the middle of the pictures.
        std::vector<uint8_t> changed = stream;
        for (size_t k = 0; k < 4; ++k) {
            // The mask is never zero and the four positions differ in a stream of over 1000 bytes,
            // so each chosen byte really changes. The modulo wraps positions that pass the end.
            changed[(stream.size() * n / 40 + k * 97) % stream.size()] ^=
                static_cast<uint8_t>(0x5A + k);
        }
        const std::string changed_error = decode(changed, frames);
        EXPECT_TRUE(changed_error.empty() || changed_error.rfind("MPEG-2: ", 0) == 0)
            << changed_error;
        decoded_damaged += frames;
    }
    // A decoder that rejected every damaged stream without delivering a frame would pass the
    // checks above, but not this one.
    EXPECT_GT(decoded_damaged, 0);
}

#else

// Keeps the test name on Windows builds, so it is reported as skipped instead of being absent.
TEST(Mpeg2FfmpegDecode, FramesMatchFfmpegsOwnDecode) {
    GTEST_SKIP() << "ffmpeg is not available under Wine";
}

#endif

}  // namespace mpeg2_ffmpeg_decode_test
