#pragma once
// The sound host's tests over the level disc: the disc made once per suite
// (by xorriso where it runs, else written plainly), a host per test, the
// manager with the owner callbacks of one actor, and a mod set installed for
// one test whose mods log lines are kept.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disc_test_support.h"
#include "game_sound_manager.h"
#include "iso_fixture.h"
#include "mod_set.h"
#include "plain_iso_writer.h"
#include "sound_host_fixture.h"
#include "sound_trm_host.h"

namespace tovik::shost_test {

using disc_test::OpenImage;

inline std::string hex(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// The level disc, made once for all tests.
class SoundHostDisc : public ::testing::Test {
protected:
    // xorriso makes the image where it runs; elsewhere (the Windows build
    // under Wine) the tests write a plain one themselves.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<disc_test::TempDir>();
        const shost_test::DiscFiles files = sound_disc_files();
        if (disc_test::iso_tools_available()) {
            std::vector<disc_test::FixtureFile> fixture;
            for (const auto& [path, bytes] : files) fixture.push_back({path, bytes});
            iso_ = disc_test::make_iso(dir_->path(), "sound", fixture);
            extents_ = disc_test::isoinfo_file_extents(iso_);
        } else {
            iso_ = dir_->path() / "sound.iso";
            disc_test::write_file(iso_, shost_test::write_plain_iso(files, extents_));
        }
    }
    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override {
        image_ = std::make_unique<OpenImage>(iso_);
        host_ = std::make_unique<SoundTrmHost>(image_->image, SoundHostSettings{"TEST", 0, 15, 0},
                                               mixer_);
    }

    static std::uint32_t sector_of(const std::string& path) {
        return static_cast<std::uint32_t>(extents_.at(path).offset / 2048);
    }

    // Builds the manager, attaches it and gives the host the owner callbacks
    // of one actor, owner 77.
    GameSoundManager& attach_manager() {
        manager_ = std::make_unique<GameSoundManager>(host_.get());
        host_->attach_manager(manager_.get());
        host_->on_owner_serial = [](std::uint32_t) { return 5u; };
        host_->on_owner_view = [](std::uint32_t) {
            GameSoundOwnerView view;
            view.enabled = view.present = 1;
            view.kind = GameSoundOwnerView::kActor;
            return view;
        };
        host_->on_owner_state = [](std::uint32_t) { return 0u; };
        host_->on_owner_value = [](std::uint32_t) { return 0u; };
        host_->on_positioned_listener = [] { return std::optional<std::array<float, 4>>{}; };
        host_->on_positioned_camera = [] { return std::optional<GameSoundCamera>{}; };
        host_->on_hud_object_query = [] { return false; };
        return *manager_;
    }

    void pump() {
        manager_->pump([](const GameSoundManager::MessagePump& p) {
            p.deliver_through(std::numeric_limits<std::uint64_t>::max());
        });
    }

    std::vector<std::string> messages() { return host_->take_messages(); }

    static inline std::unique_ptr<disc_test::TempDir> dir_;
    static inline std::filesystem::path iso_;
    static inline std::map<std::string, Extent> extents_;
    audio::Mixer mixer_;
    std::unique_ptr<OpenImage> image_;
    std::unique_ptr<SoundTrmHost> host_;
    std::unique_ptr<GameSoundManager> manager_;
};

// A mod set whose one mod "MODA" supplies loose sound files and manifest
// targets; the mods log's lines are kept.
struct AudioMods {
    std::shared_ptr<mods::ModSet> set = std::make_shared<mods::ModSet>();
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();

    explicit AudioMods(std::uint32_t volume = 100) {
        set->mods.push_back({});
        set->mods[0].name = "MODA";
        if (volume != 100) set->volumes["MODA"] = volume;
    }
    void loose(const std::string& key, const std::filesystem::path& file) {
        set->sound_entries[key] = {file, &set->mods[0], {}};
    }
    void manifest(const std::string& target, const std::filesystem::path& file) {
        set->audio_entries.push_back({target, file, &set->mods[0], {}});
    }
    void install() {
        auto lines = log;
        mods::install_mod_set(set, [lines](const std::string& line) { lines->push_back(line); });
    }
    ~AudioMods() { mods::install_mod_set(nullptr); }
};

}  // namespace tovik::shost_test
