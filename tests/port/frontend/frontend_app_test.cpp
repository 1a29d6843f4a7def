#include "frontend_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "frontend_disc_fixture.h"
#include "frontend_session.h"
#include "sound_host_fixture.h"

namespace frontend_app_test {

using tovik::FrontendOptions;
using tovik::test::error_of;
namespace disc_test = tovik::disc_test;
namespace fixture = tovik::frontend_fixture;

// The front-end disc with the sound tests' level "TEST" beside it; an
// ffmpeg intro when one is asked for.
struct AppDisc {
    disc_test::TempDir dir;
    std::filesystem::path iso;
    std::unique_ptr<disc_test::OpenImage> opened;

    bool make(bool intro, std::uint32_t audio_rate = 48000) {
        fixture::DiscFiles which;
        if (intro) {
            const fixture::Bytes mvx = fixture::ffmpeg_mvx(dir.path(), audio_rate);
            if (mvx.empty()) return false;
            which.movies = {{"INTRO.MVX", mvx}};
        }
        std::vector<disc_test::FixtureFile> files = fixture::disc_files(which);
        for (auto& [path, bytes] : tovik::shost_test::sound_disc_files()) files.push_back({path, bytes});
        iso = disc_test::make_iso(dir.path(), "frontend", files);
        opened = std::make_unique<disc_test::OpenImage>(iso);
        return true;
    }
    // A hidden run of the script text, its card and WAV under the folder.
    FrontendOptions hidden(const std::string& script) const {
        FrontendOptions options;
        options.iso = iso;
        options.hidden = true;
        options.script = dir.path() / "frontend.txt";
        std::ofstream(options.script) << script;
        options.card_folder = dir.path() / "card";
        return options;
    }
};

#ifdef TOVIK_HAVE_SOUND_MODULES
#define TOVIK_NEED_APP_DISC(d, ...)                                    \
    if (!::tovik::disc_test::iso_tools_available())                    \
        GTEST_SKIP() << "xorriso and isoinfo are needed for the disc"; \
    if (!(d).make(__VA_ARGS__)) GTEST_SKIP() << "ffmpeg is needed to make the intro"
#else
#define TOVIK_NEED_APP_DISC(d, ...) GTEST_SKIP() << "the sound module fixture was not assembled"
#endif

// Standard output of the action, which runs to its end or its error.
std::string output_of(const std::function<void()>& action, std::string* error = nullptr) {
    ::testing::internal::CaptureStdout();
    const std::string failure = error_of(action);
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (error) *error = failure;
    else
        EXPECT_EQ(failure, "");
    return out;
}

std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

TEST(FrontendApp, HiddenRunsNeedAScript) {
    AppDisc disc;
    TOVIK_NEED_APP_DISC(disc, false);
    FrontendOptions options;
    options.iso = disc.iso;
    options.hidden = true;
    options.card_folder = disc.dir.path() / "card";
    std::string error;
    const std::string out = output_of([&] { tovik::FrontendApp app(disc.opened->image, options); }, &error);
    EXPECT_EQ(error, "--frontend hidden runs need a script");
    EXPECT_EQ(out, "");  // nothing was read from the disc
    EXPECT_FALSE(std::filesystem::exists(options.card_folder));
}

}  // namespace frontend_app_test

namespace frontend_app_test {

TEST(FrontendApp, ScratchRun) {
    AppDisc disc;
    TOVIK_NEED_APP_DISC(disc, true);
    FrontendOptions options = disc.hidden("200 -\n");
    options.audio_wav = disc.dir.path() / "mix.wav";
    std::string error;
    const std::string out = output_of([&] {
        const tovik::FrontendResult r = tovik::run_frontend_once(disc.opened->image, options);
        std::cout << "RESULT frames " << r.frames << "\n";
    }, &error);
    std::cerr << out << "\nERROR " << error << "\n";
}

}  // namespace frontend_app_test
