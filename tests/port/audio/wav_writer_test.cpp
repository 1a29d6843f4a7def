// The WAV capture writer's bytes, its limits and its errors, and the parser
// of the audio-device test script.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio_test_events.h"
#include "error_text.h"
#include "temp_dir.h"
#include "wav_writer.h"

namespace tovik::audio {
namespace {

using tovik::test::error_of;
using tovik::test::read_file_bytes;
using tovik::test::TempDir;

// Assembles a little-endian value byte by byte, so the result does not depend on the host's byte
// order. A file that is too short makes at() throw instead of reading past the end.
std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes.at(at)) |
           (static_cast<std::uint32_t>(bytes.at(at + 1)) << 8) |
           (static_cast<std::uint32_t>(bytes.at(at + 2)) << 16) |
           (static_cast<std::uint32_t>(bytes.at(at + 3)) << 24);
}

TEST(WavWriter, WritesTheHeaderAndLittleEndianSamplesAndPatchesSizes) {
    TempDir dir;
    const std::string path = (dir.path() / "cap.wav").string();
    {
        WavWriter writer(path, 48000, 2);
        const std::vector<std::int16_t> first = {1, -2, 0x1234, -32768};
        const std::vector<std::int16_t> second = {32767, 0};
        writer.write_samples(first);
        writer.write_samples(second);
        // Counts sample bytes without the header: six samples of two bytes each.
        EXPECT_EQ(writer.data_bytes(), 12u);
        writer.finish();
        EXPECT_FALSE(writer.is_open());
        // Writing after finish is an error, whereas finishing again is allowed, so the destructor
        // can run after an explicit finish.
        EXPECT_EQ(error_of([&] { writer.write_samples(first); }), "WAV writer is closed");
        writer.finish();  // a second finish changes nothing
    }
    // The RIFF size is 36 + 12 = 48, since it leaves out its own first 8 bytes. The byte rate is
    // 48000 * 2 channels * 2 bytes = 192000, stored as 00 EE 02 00, and a frame takes 4 bytes.
    // Among the samples, -2 becomes FE FF and -32768 becomes 00 80, low byte first.
    const std::vector<std::uint8_t> want = {
        'R',  'I',  'F', 'F', 48,   0,    0,    0,    'W',  'A',  'V',  'E',  'f', 'm',
        't',  ' ',  16,  0,   0,    0,    1,    0,    2,    0,    0x80, 0xBB, 0,   0,
        0x00, 0xEE, 2,   0,   4,    0,    16,   0,    'd',  'a',  't',  'a',  12,  0,
        0,    0,    1,   0,   0xFE, 0xFF, 0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F, 0,   0};
    EXPECT_EQ(read_file_bytes(path), want);
}

TEST(WavWriter, EmptyCaptureAndDestructionLeaveTrueSizes) {
    TempDir dir;
    const std::string empty = (dir.path() / "empty.wav").string();
    const std::string dropped = (dir.path() / "dropped.wav").string();
    { WavWriter writer(empty, 22050, 1); }
    {
        WavWriter writer(dropped, 48000, 2);
        writer.write_samples(std::vector<std::int16_t>(6, 7));
    }  // destroyed while open: finished on the way out
    const auto e = read_file_bytes(empty);
    // With no samples the file is just the 44-byte header, with a data size of 0 and a RIFF size
    // of 36.
    ASSERT_EQ(e.size(), 44u);
    EXPECT_EQ(u32_at(e, 4), 36u);
    EXPECT_EQ(u32_at(e, 24), 22050u);
    // One channel of two-byte samples gives 22050 * 2 = 44100 bytes per second. A mono file
    // catches a byte rate that assumes stereo.
    EXPECT_EQ(u32_at(e, 28), 44100u);
    EXPECT_EQ(u32_at(e, 40), 0u);
    const auto d = read_file_bytes(dropped);
    ASSERT_EQ(d.size(), 56u);
    EXPECT_EQ(u32_at(d, 4), 48u);
    EXPECT_EQ(u32_at(d, 40), 12u);
}

TEST(WavWriter, SamplesPastTheSizeLimitAreRefusedBeforeWriting) {
    TempDir dir;
    const std::string path = (dir.path() / "limit.wav").string();
    {
        // The fourth argument lowers the limit to 10 data bytes, or five samples. Four samples use
        // 8 bytes, so two more would reach 12 and are refused as a whole, but a single one still
        // fits.
        WavWriter writer(path, 48000, 2, 10);
        writer.write_samples(std::vector<std::int16_t>{1, 2, 3, 4});
        EXPECT_EQ(error_of([&] {
                      writer.write_samples(std::vector<std::int16_t>{5, 6});
                  }),
                  "WAV data over 4 GB");
        // A refused write leaves the writer open and its count unchanged, so a smaller write can
        // follow.
        EXPECT_TRUE(writer.is_open());
        writer.write_samples(std::vector<std::int16_t>{9});  // exactly at the limit
        EXPECT_EQ(error_of([&] { writer.write_samples(std::vector<std::int16_t>{1}); }),
                  "WAV data over 4 GB");
    }
    const auto bytes = read_file_bytes(path);
    ASSERT_EQ(bytes.size(), 54u);
    EXPECT_EQ(u32_at(bytes, 4), 46u);
    EXPECT_EQ(u32_at(bytes, 40), 10u);
    // The fifth sample starts at byte 44 + 4 * 2 = 52. Finding 9 there shows that the refused 5
    // and 6 left nothing in the file.
    EXPECT_EQ(bytes[52], 9);
    // The real limit keeps the RIFF size within 32 bits.
    EXPECT_EQ(WavWriter::kMaxDataBytes + 36, 0xFFFFFFFFull);
}

TEST(WavWriter, UnopenableFileRaisesWithThePath) {
    TempDir dir;
    const std::string path = (dir.path() / "no" / "such" / "cap.wav").string();
    // The parent directories do not exist and the writer does not create them, so the constructor
    // throws and the message carries the full path.
    EXPECT_EQ(error_of([&] { WavWriter writer(path, 48000, 2); }), "Cannot write WAV " + path);
}

using Events = std::vector<TestAudioDeviceEvent>;

TEST(TestAudioDeviceEvents, ParsesOrderedEvents) {
    struct Case {
        const char* text;
        Events want;
    };
    // Pieces are separated by commas, spaces around them are dropped and empty pieces are skipped.
    // Several events may share a frame and keep their text order, as the three at frame 5 do.
    // Frames are decimal even with leading zeros, up to the largest 64-bit value.
    const Case cases[] = {
        {"", {}},
        {"  0:absent ,120:lost,, 300:back", {{0, 4}, {120, 0}, {300, 2}}},
        {"5:gone,5:switch,5:lost", {{5, 1}, {5, 3}, {5, 0}}},
        {" , ", {}},
        {"007:back", {{7, 2}}},
        {"18446744073709551615:lost", {{18446744073709551615ull, 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_test_audio_device_events(c.text), c.want) << c.text;
    }
}

TEST(TestAudioDeviceEvents, RefusesBadPiecesAndDisorder) {
    const std::string tail = "' (F:lost|gone|back|switch, 0:absent first)";
    struct Case {
        const char* text;
        std::string error;
    };
    // The absent event is accepted only at frame 0 and only as the first event, so a second one is
    // refused too. A space inside a piece is an error although outer spaces are trimmed. A minus
    // sign has to be refused explicitly, because stoull would accept it and wrap the value. A
    // frame one past the 64-bit range gets the conversion's message instead of the bad event text.
    const Case cases[] = {
        {"5:absent", "--test-audio-device: bad event '5:absent" + tail},
        {"1:lost,0:absent", "--test-audio-device: bad event '0:absent" + tail},
        {"0:absent,0:absent", "--test-audio-device: bad event '0:absent" + tail},
        {"300:lost, 120:back", "--test-audio-device: frames out of order at '120:back'"},
        {":lost", "--test-audio-device: bad event ':lost" + tail},
        {" 120 lost ", "--test-audio-device: bad event '120 lost" + tail},
        {"1a0:lost", "--test-audio-device: bad event '1a0:lost" + tail},
        {"-1:lost", "--test-audio-device: bad event '-1:lost" + tail},
        {"120:LOST", "--test-audio-device: bad event '120:LOST" + tail},
        {"120:lost2", "--test-audio-device: bad event '120:lost2" + tail},
        {"120:", "--test-audio-device: bad event '120:" + tail},
        {"12 :lost", "--test-audio-device: bad event '12 :lost" + tail},
        {"18446744073709551616:lost", "stoull argument out of range"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { parse_test_audio_device_events(c.text); }), c.error) << c.text;
    }
}

}  // namespace
}  // namespace tovik::audio
