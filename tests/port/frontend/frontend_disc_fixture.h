#pragma once
// The generated disc the front-end tests boot from: the GUI tests' fonts, a
// string pool, an AWARDS script whose awards::Init registers nothing, a
// weapon database and the movie, screen and texture archives. xorriso makes
// the image from these files.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "disc_test_support.h"
#include "font_disc_fixture.h"
#include "gui_screen_writer.h"
#include "iso_fixture.h"
#include "mvx_test_writer.h"
#include "script_image_writer.h"
#include "string_pool_writer.h"
#include "tdx_fixture.h"
#include "weapon_fixture.h"

namespace tovik::frontend_fixture {

using Bytes = std::vector<std::uint8_t>;
using Members = std::vector<std::pair<std::string, Bytes>>;

struct DiscFiles {
    bool zmovies = true;
    bool strings = true;
    bool ziri = true;
    // The ZMOVIES.HOG members; two short stand-ins when empty.
    Members movies;
    // NTSC.HOG with the GUI tests' writer's POPUP, ROOT, SPLASH, TITLESCR
    // and CMDCENTR screens instead of one stand-in.
    bool screens = false;
    // The agent figures' files: SWAPIT.TBL, MANSORT2.TXT, MORPH.HOG,
    // MANSKM.HOG and a MANLIGHT.TXT without a light table (no GUNLIGHT.TXT),
    // with a WPNHOG.HOG of no models and ERROR.TDX for the weapon library.
    bool figures = false;
};

// NTSC.HOG's member for a screen: an archive holding <NAME>.GUI.
inline std::pair<std::string, Bytes> screen_member(const std::string& name, const test::NodeSpec& root) {
    return {name + ".HOG", disc_test::make_hog({{name + ".GUI", test::gui_bytes(root)}})};
}

// INGAMENU.GUI's seven buttons, paused label and X-button message, and
// GAMEOPT2.GUI's templates of the port pages' rows: what the port menu is
// built from.
inline test::NodeSpec port_menu_source(bool ingamenu) {
    // Wide rows: every line of the fixture fonts fits.
    const auto at = [](test::NodeSpec spec, float y, bool decorated) {
        spec.rect = {10.0F, y, 600.0F, 24.0F};
        spec.decorated = decorated;
        return spec;
    };
    test::NodeSpec root = at(test::node("GuiWidget", ingamenu ? "ingamenu" : "gameopt2"), 0.0F, true);
    if (ingamenu) {
        test::NodeSpec group = at(test::node("GuiWidget", "ingame_button_grp"), 100.0F, false);
        for (int i = 0; i < 7; ++i)
            group.children.push_back(
                at(test::node("GuiButtonWidget", "0" + std::to_string(i + 1)), 300.0F - 30.0F * i, true));
        root.children = {group, at(test::node("GuiTextWidget", "label_paused"), 80.0F, false),
                         at(test::node("GuiTextWidget", "xbutton_message"), 40.0F, false)};
    } else {
        root.children = {at(test::node("GuiTextWidget", "label_controlsettings"), 200.0F, false),
                         at(test::node("GuiWidget", "textbackground8"), 52.0F, true),
                         at(test::node("GuiTextWidget", "label_freelookx"), 70.0F, false),
                         at(test::node("GuiButtonWidget", "value_manualaim"), 50.0F, true),
                         at(test::node("GuiTextWidget", "label_manualaim"), 50.0F, false)};
    }
    return root;
}

inline Bytes screens_hog() {
    return disc_test::make_hog({screen_member("POPUP", test::message_box_file()),
                                screen_member("ROOT", test::node("GuiWidget", "root")),
                                screen_member("SPLASH", test::node("GuiWidget", "splash")),
                                screen_member("TITLESCR", test::node("GuiWidget", "title")),
                                screen_member("CMDCENTR", test::node("GuiWidget", "center")),
                                screen_member("INGAMENU", port_menu_source(true)),
                                screen_member("GAMEOPT2", port_menu_source(false))});
}

inline Bytes strings_dat() {
    return testing::StringPoolWriter().add("Continue", "PRESS X").add("Title", "TOVIK").bytes();
}

inline Bytes weapons_wdb() {
    test::WdbRecord pistol = test::weapon(1);
    pistol.text(128, "PISTOL");
    test::WdbRecord longest = test::weapon(2);
    longest.text(128, std::string(40, 'W'));  // runs past the 32-byte name field
    return test::wdb_file({pistol, longest});
}

inline Bytes scripts_hog() {
    test::ScriptBuilder awards;
    awards.function("awards::Init");
    awards.enter(0).ret(0);
    return disc_test::make_hog({{"AWARDS.SO", awards.image()},
                                       {"PARTS.PRN", disc_test::bytes_of("10  20\r\nAAA BBB\r\n")}});
}

inline std::vector<disc_test::FixtureFile> disc_files(const DiscFiles& which) {
    std::vector<disc_test::FixtureFile> files = {
        {"GAMEDATA/COMMON/FONTS.HOG", disc_test::make_hog(tovik::font_disc_test::good_members())},
        {"GAMEDATA/COMMON/SCRIPTS.HOG", scripts_hog()},
        {"GAMEDATA/COMMON/WEAPONS.WDB", weapons_wdb()},
        {"GAMEDATA/COMMON/QKV_CHAR.MAP", disc_test::bytes_of("ABC")},
        {"GAMEDATA/FRONTEND/NTSC.HOG",
         which.screens ? screens_hog()
                       : disc_test::make_hog(
                             {{"TITLESCR.HOG", disc_test::make_hog({{"TITLESCR.GUI", disc_test::bytes_of("gui")}})}})},
    };
    if (which.strings) files.push_back({"GAMEDATA/COMMON/STRINGS.DAT", strings_dat()});
    if (which.zmovies)
        files.push_back({"ZMEDIA/ZMOVIES.HOG",
                         disc_test::make_hog(!which.movies.empty()
                                                 ? which.movies
                                                 : Members{
                                                       {"INTRO.MVX", disc_test::bytes_of("mv")},
                                                       {"DEMO01.MVX", disc_test::bytes_of("mv")}})});
    if (which.ziri)
        files.push_back({"GAMEDATA/FRONTEND/LANG/ENGLISH/ZIRI.HOG",
                         disc_test::make_hog({{"ZIRI1.TDX", disc_test::bytes_of("t")},
                                              {"MENU\\Back.tdx", test::true_colour_tdx(1)},
                                              {"BACK.TDX", test::true_colour_tdx(2)},
                                              {"logo.TDX", test::true_colour_tdx(3)}})});
    if (which.figures) {
        // A morph list: one 16-byte entry and the zero terminator.
        Bytes morphs(32, 0);
        std::copy_n("SHAPE_A", 7, morphs.begin());
        Bytes other = morphs;
        other[0] = 'X';
        files.push_back({"GAMEDATA/FRONTEND/SWAPIT.TBL", Bytes(128, 0x41)});
        files.push_back({"GAMEDATA/FRONTEND/MANSORT2.TXT", disc_test::bytes_of("_HAIR_ 3 1 2 3 4 5 6 7\r\n")});
        files.push_back({"GAMEDATA/FRONTEND/MANLIGHT.TXT", disc_test::bytes_of("no table here\r\n")});
        files.push_back({"GAMEDATA/FRONTEND/MORPH.HOG",
                         disc_test::make_hog({{"FEMALE.bin", morphs},
                                              {"MALE.BIN.OLD", other},
                                              {"MALE.BIN", Bytes{}},
                                              {"HEAD_A.SKM", disc_test::bytes_of("mesh")}})});
        files.push_back({"GAMEDATA/COMMON/WPNHOG.HOG", disc_test::make_hog({{"NOTES.HOG", disc_test::make_hog({{"A.TXT", disc_test::bytes_of("x")}})}})});
        files.push_back({"GAMEDATA/COMMON/ERROR.TDX", test::true_colour_tdx(6)});
        files.push_back({"GAMEDATA/FRONTEND/MANSKM.HOG",
                         disc_test::make_hog({{"MALE.BON", Bytes(8, 1)}, {"BODY_B.SKM", disc_test::bytes_of("mesh")}})});
    }
    files.push_back({"GAMEDATA/FRONTEND/MANTEX.HOG",
                     disc_test::make_hog({{"SKIN.TDX", test::true_colour_tdx(4)},
                                          {"face.raw", test::true_colour_tdx(5)}})});
    return files;
}

// A short MPEG-2 stream from ffmpeg inside an MVX file with a quiet stereo
// track (48 kHz unless asked otherwise); empty when ffmpeg cannot run here.
inline Bytes ffmpeg_mvx(const std::filesystem::path& dir, std::uint32_t audio_rate = 48000) {
    const std::filesystem::path video = dir / "clip.m2v";
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 3 -c:v mpeg2video "
        "-f mpeg2video \"" + video.string() + "\"";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(video, std::ios::binary);
    const Bytes stream{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Bytes audio = test::sshd_header(audio_rate, 0x200);
    const Bytes blocks = test::pcm_blocks(std::vector<std::int16_t>(48000, 0), 0x200);
    audio.insert(audio.end(), blocks.begin(), blocks.end());
    return test::write_mvx(stream, audio);
}

}  // namespace tovik::frontend_fixture
