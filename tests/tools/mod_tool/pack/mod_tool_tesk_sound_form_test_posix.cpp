// The form a sound packed for the Tesk is read back in: WAV files that sox
// writes at the bank sound's rate pass, and one at any other rate, channel
// count or sample format is refused in one phrase naming what it is.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mod_tool_tesk_sounds.h"
#include "temp_dir.h"

namespace mod_tool_tesk_sound_form_test {

using tovik::mod_tool::tesk_sound_mismatch;
using tovik::mod_tool::TeskSoundForm;

std::vector<std::uint8_t> sox_wav(const std::string& folder, const std::string& args) {
    const std::string path = folder + "/tone.wav";
    const std::string command = "sox -D -n " + args + " '" + path + "' synth 0.05 sine 440 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TeskSoundForm, OnlyTheBankSoundsRateAndChannelsIn16BitPcmPass) {
    if (std::system("sox --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    tovik::test::TempDir dir;
    struct Case {
        std::string sox;
        TeskSoundForm form;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"-r 44100 -c 1 -b 16", {44100, 1}, ""},
        {"-r 22050 -c 2 -b 16", {22050, 2}, ""},
        {"-r 22050 -c 1 -b 16", {44100, 1}, "22050 Hz x1, not the 44100 Hz x1 of the disc sound it replaces"},
        {"-r 48000 -c 1 -b 16", {44100, 1}, "48000 Hz x1, not the 44100 Hz x1 of the disc sound it replaces"},
        {"-r 44100 -c 2 -b 16", {44100, 1}, "44100 Hz x2, not the 44100 Hz x1 of the disc sound it replaces"},
        {"-r 44100 -c 1 -b 24", {44100, 1}, "44100 Hz x1 in 24-bit PCM, not the 16-bit PCM the Tesk's bank plays"},
        {"-r 44100 -c 1 -b 32 -e floating-point", {44100, 1},
         "44100 Hz x1 in 32-bit floating point, not the 16-bit PCM the Tesk's bank plays"},
        // A sound that replaces no disc sound keeps its own rate within the
        // Tesk's 48000 Hz stereo.
        {"-r 32000 -c 2 -b 16", {0, 0}, ""},
        {"-r 96000 -c 2 -b 16", {0, 0}, "96000 Hz x2, not within the 48000 Hz stereo the Tesk's bank plays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sox);
        const std::vector<std::uint8_t> wav = sox_wav(dir.path().string(), c.sox);
        ASSERT_FALSE(wav.empty());
        EXPECT_EQ(tesk_sound_mismatch(wav, c.form), c.why);
    }
}

TEST(TeskSoundForm, WhatIsNoWholeWavIsRefusedWithoutReadingPastIt) {
    const std::string ogg = "OggS and more";
    const std::vector<std::uint8_t> not_wav(ogg.begin(), ogg.end());
    EXPECT_EQ(tesk_sound_mismatch(not_wav, {44100, 1}), "not a WAV file; the Tesk's bank plays 16-bit PCM WAV files");
    // A RIFF header whose first chunk claims more bytes than the file has.
    std::vector<std::uint8_t> cut = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                                     'd', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(tesk_sound_mismatch(cut, {44100, 1}), "a WAV file without a whole format chunk");
    cut.resize(12);
    EXPECT_EQ(tesk_sound_mismatch(cut, {44100, 1}), "a WAV file without a whole format chunk");
}

}  // namespace mod_tool_tesk_sound_form_test
