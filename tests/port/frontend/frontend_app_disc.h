#pragma once
// The front-end disc of the application tests: the front end's screens and
// the sound tests' level "TEST" beside it (also as the FRONTEND sounds), an
// ffmpeg intro when one is asked for, on an xorriso image.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frontend_app.h"
#include "frontend_disc_fixture.h"
#include "sound_host_fixture.h"

namespace tovik::frontend_fixture {

// The front-end disc with the sound tests' level "TEST" beside it; an
// ffmpeg intro when one is asked for.
struct AppDisc {
    disc_test::TempDir dir;
    std::filesystem::path iso;
    std::unique_ptr<disc_test::OpenImage> opened;

    bool make(bool intro, std::uint32_t audio_rate = 48000) {
        DiscFiles which;
        which.screens = true;
        if (intro) {
            const Bytes mvx = ffmpeg_mvx(dir.path(), audio_rate);
            if (mvx.empty()) return false;
            which.movies = {{"INTRO.MVX", mvx}};
        }
        std::vector<disc_test::FixtureFile> files = disc_files(which);
        // The sound tests' level TEST also serves as the front end's FRONTEND sounds.
        for (auto& [path, bytes] : shost_test::sound_disc_files()) {
            if (path.starts_with("GAMEDATA/TEST/"))
                files.push_back({"GAMEDATA/FRONTEND/" + path.substr(14), bytes});
            files.push_back({path, bytes});
        }
        iso = disc_test::make_iso(dir.path(), "frontend", files);
        opened = std::make_unique<disc_test::OpenImage>(iso);
        return true;
    }
    // A hidden run of the script text, its card and WAV under the folder.
    tovik::FrontendOptions hidden(const std::string& script) const {
        tovik::FrontendOptions options;
        options.iso = iso;
        options.hidden = true;
        options.script = dir.path() / "frontend.txt";
        std::ofstream(options.script) << script;
        options.card_folder = dir.path() / "card";
        options.frame_pacing = false;  // as the play program sets it for scripts
        return options;
    }
};



}  // namespace tovik::frontend_fixture

#ifdef TOVIK_HAVE_SOUND_MODULES
#define TOVIK_NEED_APP_DISC(d, ...)                                    \
    if (!::tovik::disc_test::iso_tools_available())                    \
        GTEST_SKIP() << "xorriso and isoinfo are needed for the disc"; \
    if (!(d).make(__VA_ARGS__)) GTEST_SKIP() << "ffmpeg is needed to make the intro"
#else
#define TOVIK_NEED_APP_DISC(d, ...) GTEST_SKIP() << "the sound module fixture was not assembled"
#endif
