/*
 * Boots FrontendDisc from small generated ISO images and checks what it reads, the services it
 * hands out and the errors it gives when a file is absent. Disc builds an image and boots from it;
 * MovieDisc adds a playable movie and a process-wide mod set that can replace the movie's picture,
 * sound or subtitles. Most checks go through the FrontendServices callbacks, which share the
 * texture table, fonts and string pool of the FrontendDisc they came from. Texture numbers,
 * reference counts and the mods log carry over from one step to the next, so the order of steps
 * inside a test matters.
 */
#include "frontend_disc.h"
#include "frontend_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "error_text.h"
#include "mod_movie.h"
#include "mod_set.h"
#include "mvx_test_writer.h"
#include "font_disc_fixture.h"
#include "frontend_disc_fixture.h"
#include "frontend_app.h"
#include "frontend_movie_draw.h"
#include "iso_fixture.h"
#include "script_image_writer.h"
#include "string_pool_writer.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"
#include "weapon_fixture.h"

namespace frontend_disc_test {

using tovik::test::error_of;
using Bytes = std::vector<std::uint8_t>;
namespace disc_test = tovik::disc_test;

using tovik::frontend_fixture::DiscFiles;
using tovik::frontend_fixture::disc_files;
using tovik::frontend_fixture::strings_dat;

// Stands in for the recorder that would run awards::Init, and checks what boot passes to it: the
// script's single function and the names of the two weapon records. It returns empty registries.
tovik::AwardRegistries no_awards(const tovik::Script& awards, const tovik::StringPool&,
                                 const std::vector<std::string>& weapons) {
    EXPECT_EQ(awards.functions.size(), 1U);
    EXPECT_EQ(weapons.size(), 2U);
    return {};
}

// A generated ISO, opened and ready to boot from. Members are destroyed in reverse order, so the
// opened image goes before the folder its file lies in.
struct Disc {
    disc_test::TempDir dir;
    std::filesystem::path iso;
    std::unique_ptr<disc_test::OpenImage> opened;
    // Building the image needs outside tools, so a test has to run TOVIK_NEED_FONT_DISC_TOOLS
    // before it makes a Disc.
    explicit Disc(const DiscFiles& which = {}) {
        iso = disc_test::make_iso(dir.path(), "frontend", disc_files(which));
        opened = std::make_unique<disc_test::OpenImage>(iso);
    }
    // Each call boots afresh from the same open image, which lets a test repeat a failing boot and
    // compare the errors.
    std::unique_ptr<tovik::FrontendDisc> boot() {
        return std::make_unique<tovik::FrontendDisc>(opened->image, iso, no_awards);
    }
};

// Follows one good boot through to the services made from it: movie list, weapon and part names,
// fonts, strings and file reads.
TEST(FrontendDisc, BootReadAndServices) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    Disc disc;
    auto frontend = disc.boot();
    EXPECT_TRUE(frontend->ziri_loaded());
    EXPECT_EQ(frontend->movie_names(), (std::vector<std::string>{"INTRO.MVX", "DEMO01.MVX"}));
    // The second record's name is 40 letters W in a 32-byte field with no terminator inside it, so
    // reading has to stop at 32 and not run on into the next field.
    EXPECT_EQ(frontend->boot().weapon_names,
              (std::vector<std::string>{"PISTOL", std::string(32, 'W')}));
    ASSERT_EQ(frontend->boot().parts.size(), 2U);
    EXPECT_EQ(frontend->boot().parts[1].name, "BBB");

    tovik::FrontendServices s = frontend->services("local/card");
    EXPECT_EQ(s.default_font, 12);
    EXPECT_EQ(s.boot, &frontend->boot());
    EXPECT_EQ(s.card_folder, std::filesystem::path("local/card"));
    EXPECT_EQ(s.movie_names, frontend->movie_names());
    EXPECT_EQ(s.char_map, disc_test::bytes_of("ABC"));
    // The archive lists the screen under its .HOG name, while gui_file takes the bare name and
    // returns the .GUI held inside that inner archive.
    EXPECT_EQ(s.screen_archives, std::vector<std::string>{"TITLESCR.HOG"});
    EXPECT_EQ(s.gui_file("TITLESCR"), disc_test::bytes_of("gui"));
    // The three fonts sit under the handles font_handle gives their names.
    for (const char* name : {"DEFAULT", "callout", "LargeFnt", "", "other"}) {
        // An empty or unknown name must also give a handle with a loaded font behind it, since the
        // height lookup below throws for a handle it does not know.
        const std::uint32_t handle = s.font_handle(name);
        EXPECT_NE(frontend->fonts().find(handle), nullptr) << name;
        EXPECT_EQ(s.font_height(static_cast<std::int32_t>(handle)), 11) << name;
    }
    EXPECT_EQ(s.font_handle("CALLOUT"), 13U);
    EXPECT_EQ(s.font_handle("largefnt"), 14U);
    EXPECT_EQ(s.font_handle("DEFAULT"), 12U);
    EXPECT_EQ(error_of([&] { s.font_height(99); }), "unhosted(0x36a2f0): font handle 99");
    EXPECT_EQ(error_of([&] { s.text_width(7, "A", 1); }), "unhosted(0x36aa50): font handle 7");
    // The last argument limits how much of the text is measured: the same string is wider at 3
    // characters than at 1.
    EXPECT_GT(s.text_width(12, "ABC", 3), s.text_width(12, "ABC", 1));

    // Ids follow the order in which the fixture adds its strings: Continue is 0 and Title is 1.
    EXPECT_EQ(s.string_id("Title"), 1);
    EXPECT_EQ(s.string_id("Absent"), -1);
    EXPECT_EQ(s.string_text(0), std::optional<std::string>("PRESS X"));
    // The -1 that string_id gives for an absent key is accepted here and yields no text, but id 2,
    // one past the two strings, is an error.
    EXPECT_EQ(s.string_text(-1), std::nullopt);
    EXPECT_EQ(error_of([&] { s.string_text(2); }), "Localization text ID outside loaded pools");
    EXPECT_EQ(s.text_for_key("Continue"), std::optional<std::string>("PRESS X"));
    EXPECT_EQ(s.text_for_key("Absent"), std::nullopt);

    const Bytes strings = strings_dat();
    // Slashes and backslashes are equal, and doubled, leading or trailing ones are dropped, so all
    // three spellings reach the same file.
    for (const char* path : {"GAMEDATA/COMMON/STRINGS.DAT", "GAMEDATA\\COMMON\\STRINGS.DAT",
                             "\\\\GAMEDATA//COMMON\\STRINGS.DAT/"}) {
        EXPECT_EQ(s.frontend_file(path), strings) << path;
    }
    // Nothing is left of these once the separators are dropped, so they count as empty paths.
    for (const char* path : {"", "/", "\\/\\"}) {
        EXPECT_EQ(error_of([&] { s.frontend_file(path); }), "unhosted(0x402840): Skl_Load of an empty path");
    }
    // Members the later front-end parts fill stay empty.
    EXPECT_EQ(s.sound, nullptr);
}

// Shows which files boot can do without. A disc without ZIRI.HOG still boots with an empty name
// list; one without ZMOVIES.HOG or STRINGS.DAT fails.
TEST(FrontendDisc, BootFailures) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    Disc no_ziri(DiscFiles{.ziri = false, .movies = {}});
    auto frontend = no_ziri.boot();
    EXPECT_FALSE(frontend->ziri_loaded());
    EXPECT_TRUE(frontend->ziri_names().empty());
    EXPECT_EQ(frontend->services("card").string_id("Title"), 1);

    Disc no_movies(DiscFiles{.zmovies = false, .movies = {}});
    // The expected text is taken from the image's own lookup of the same archive, so the test
    // requires boot to pass that error on unchanged without fixing its wording.
    EXPECT_EQ(error_of([&] { no_movies.boot(); }), error_of([&] {
                  no_movies.opened->image.hog_index(tovik::zmovies_archive());
              }));
    // Two empty strings would also compare equal above, so this makes sure that there was an error
    // at all.
    EXPECT_NE(error_of([&] { no_movies.boot(); }), "");

    Disc no_strings(DiscFiles{.strings = false, .movies = {}});
    const std::string strings_error = error_of([&] { no_strings.boot(); });
    EXPECT_EQ(strings_error, error_of([&] { no_strings.opened->image.file({"GAMEDATA", "COMMON", "STRINGS.DAT"}); }));
    EXPECT_NE(strings_error, "");

    Disc good;
    // The movies are read through the ISO path and not through the open image, so a wrong path
    // fails even though the image is good.
    EXPECT_EQ(error_of([&] { tovik::FrontendDisc(good.opened->image, good.dir.path() / "absent.iso", no_awards); }),
              "Cannot open the ISO for the movies");
    // The default recorder runs awards::Init, which registers nothing here.
    EXPECT_TRUE(tovik::FrontendDisc(good.opened->image, good.iso).boot().registries.ranks.empty());
}

// Follows texture numbers through loads, shared loads, releases and failures. Numbers start at
// 32768 and rise by one for each new slot, so adding or moving a load changes the numbers expected
// after it.
TEST(FrontendDisc, TextureSlots) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    Disc disc;
    auto frontend = disc.boot();
    tovik::FrontendServices s = frontend->services("card");
    ASSERT_TRUE(s.ziri_load && s.ziri_find && s.mantex_load && s.release_texture && s.texture_table);
    // The table the debrief borrows is the one the slots fill.
    EXPECT_EQ(s.texture_table(), &frontend->textures());
    using T = tovik::gui::GuiHost::BitmapTexture;
    const auto same = [](const T& a, const T& b) {
        return a.texture == b.texture && a.width == b.width && a.height == b.height;
    };

    // The result is the member's position in ZIRI.HOG, counted from 0. Case is ignored, but folder
    // and extension count: MENU\Back.tdx is 1 and not the BACK.TDX at 2, and a cut-off name gives
    // -1.
    EXPECT_EQ(s.ziri_find("logo.tdx"), 3);
    EXPECT_EQ(s.ziri_find("menu\\BACK.TDX"), 1);
    EXPECT_EQ(s.ziri_find("LOGO.TD"), -1);

    const T logo = s.ziri_load("logo.tdx");
    EXPECT_TRUE(same(logo, T{32768, 16, 16}));
    const T skin = s.mantex_load("skin.tdx");
    EXPECT_EQ(skin.texture, 32769);
    s.release_texture(logo.texture);
    // One load and one release: the count reaches zero and the picture leaves the table.
    EXPECT_EQ(frontend->textures().count(32768), 0U);
    const T logo_again = s.ziri_load("LOGO.TDX");
    EXPECT_EQ(logo_again.texture, 32770);  // numbers are never reused

    // The same stem in any case and in another folder shares the slot and
    // needs a release per load.
    const T back = s.ziri_load("back.tdx");
    EXPECT_EQ(back.texture, 32771);
    EXPECT_TRUE(same(s.ziri_load("BACK.TDX"), back));
    EXPECT_TRUE(same(s.ziri_load("MENU\\Back.tdx"), back));
    EXPECT_EQ(frontend->texture_references(back.texture), 3);
    const auto first_picture = frontend->textures().at(back.texture).rgba;
    // The load that fills the slot decides its picture. "back.tdx" came first, so the slot holds
    // BACK.TDX, and the later load of MENU\Back.tdx gets that picture as well.
    EXPECT_EQ(first_picture, tovik::decode_tdx(tovik::test::true_colour_tdx(2)).rgba);
    s.release_texture(back.texture);
    s.release_texture(back.texture);
    // Two of the three references are gone, so the texture must still be there; the third release
    // frees it.
    EXPECT_EQ(frontend->textures().count(back.texture), 1U);
    s.release_texture(back.texture);
    EXPECT_EQ(frontend->textures().count(back.texture), 0U);
    // A freed name starts again in a new slot: 32771 is not handed out a second time.
    EXPECT_EQ(s.ziri_load("back.tdx").texture, 32772);

    // MANTEX takes any member name; its key never meets a ZIRI one.
    EXPECT_EQ(s.mantex_load("FACE.RAW").texture, 32773);
    // The skin loaded near the start was not released, so a different spelling of its name finds
    // slot 32769 again.
    EXPECT_EQ(s.mantex_load("Skin.tdx").texture, 32769);

    struct Case {
        std::function<void()> action;
        std::string error;
    };
    const std::vector<Case> cases = {
        {[&] { s.ziri_load("logo.bmp"); }, "unhosted(0x380c68): texture logo.bmp is not a TDX (answers -1)"},
        {[&] { s.ziri_load("dx"); }, "unhosted(0x380c68): texture dx is not a TDX (answers -1)"},
        {[&] { s.ziri_load("none.tdx"); }, "unhosted(0x380a40): texture none.tdx is not in ZIRI.HOG"},
        {[&] { s.mantex_load("none.tdx"); }, "unhosted(0x36e4b0): texture none.tdx is not in FRONTEND/MANTEX.HOG"},
        {[&] { s.release_texture(32768); }, "unhosted(0x3813a0): release of texture slot 32768 not loaded"},
        {[&] { s.release_texture(12); }, "unhosted(0x3813a0): release of texture slot 12 not loaded"},
    };
    // Slot 32768 was freed above and 12 was not handed out as a slot here, so both releases have
    // to be refused.
    for (const auto& c : cases) EXPECT_EQ(error_of(c.action), c.error);
    // A member that does not decode adds nothing and takes no number.
    EXPECT_NE(error_of([&] { s.ziri_load("ziri1.tdx"); }), "");
    EXPECT_EQ(s.ziri_load("logo.tdx").texture, 32770);
    EXPECT_EQ(s.mantex_load("skin.tdx").texture, 32769);
    // This shares the slot that "back.tdx" took after the releases, because both names have the
    // stem BACK.
    const T fresh = s.ziri_load("menu\\back.tdx");
    EXPECT_EQ(fresh.texture, 32772);
    // The slots left are 32769 (skin), 32770 (logo), 32772 (back) and 32773 (face); none of the
    // failed calls added one.
    EXPECT_EQ(frontend->textures().size(), 4U);
}

// Checks the objects that FrontendDisc makes on first request and then keeps: the agent part
// cache, the light rigs and the weapon library. The disc needs the figure files for this, which
// the fixture leaves out by default.
TEST(FrontendDisc, AgentPartCacheAndLightRigs) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    DiscFiles which;
    which.figures = true;
    Disc disc(which);
    auto fd = disc.boot();
    tovik::AgentPartCache& cache = fd->agent_part_cache();
    EXPECT_EQ(&fd->agent_part_cache(), &cache);  // built once
    EXPECT_EQ(cache.man_sort_records.size(), 1U);
    EXPECT_EQ(cache.swap_rules.size(), 1U);
    EXPECT_EQ(cache.texture_keys.size(), 2U);  // SKIN.TDX and face.raw of MANTEX.HOG
    EXPECT_EQ(cache.bone_preset_keys.size(), 1U);
    // FEMALE.bin loads; MALE.BIN.OLD and the empty MALE.BIN do not.
    EXPECT_EQ(cache.shape_morph_counts[0], 1U);
    // Index 0 is the female list and index 1 the male one. The near match MALE.BIN.OLD must not be
    // taken for MALE.BIN, so the male list stays empty.
    EXPECT_TRUE(cache.shape_morph_lists[1].empty());

    const tovik::mods::FigureLightRigs& rigs = fd->light_rigs();
    EXPECT_EQ(&fd->light_rigs(), &rigs);
    EXPECT_EQ(rigs.character.count, 0U);  // a file without a LIGHT line: unlit
    // Asking with no rig at all returns the built-in one, which gives the weapon rig something to
    // be compared with.
    const tovik::mods::LightRig fallback = tovik::mods::light_rig_or_default(std::nullopt);
    EXPECT_EQ(rigs.weapon.colours, fallback.colours);  // no GUNLIGHT.TXT: the built-in rig
    EXPECT_GT(rigs.weapon.count, 0U);

    // The weapon library: built once, and the session's weapon slots read
    // its database.
    tovik::WeaponModelLibrary* library = fd->weapons();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(fd->weapons(), library);
    tovik::ProfileAwards boot;
    tovik::FrontendServices services = fd->services(disc.dir.path() / "card");
    // The session is pointed at a default-made ProfileAwards instead of the disc's, so the weapon
    // names below do not rely on the list read at boot. It is declared before the session because
    // the session gets its address and must not outlive it.
    services.boot = &boot;
    tovik::FrontendSession session(std::move(services));
    // Item ids index the records; an id past them selects record 0.
    const tovik::gui::GuiHost::WeaponRecord pistol = session.weapon_record(0);
    EXPECT_EQ(pistol.name, "PISTOL");
    EXPECT_EQ(pistol.weapon_class, 1);  // +48
    EXPECT_EQ(pistol.clip, 10);         // +112
    EXPECT_EQ(pistol.clips, 2);         // +116
    EXPECT_EQ(pistol.present, 1);
    EXPECT_EQ(session.weapon_record(1).name, std::string(32, 'W'));  // cut at the 32-byte field
    EXPECT_EQ(session.weapon_record(9).name, "PISTOL");

    // Without the files the cache is not kept and the next call tries again.
    Disc bare;
    auto plain = bare.boot();
    EXPECT_NE(error_of([&] { plain->agent_part_cache(); }), "");
    EXPECT_NE(error_of([&] { plain->agent_part_cache(); }), "");
}

TEST(FrontendDisc, TextureKeys) {
    EXPECT_EQ(tovik::ziri_texture_key("a\\b\\Stem.x.tdx"), "STEM");
    EXPECT_EQ(tovik::ziri_texture_key("plain"), "PLAIN");
    EXPECT_EQ(tovik::mantex_texture_key("skin.tdx"), "MANTEX\\SKIN.TDX");
}

// Pins the values a caller gets by setting nothing. It needs no disc, so it also runs where the
// image tools are absent.
TEST(FrontendOptions, Defaults) {
    const tovik::FrontendOptions o;
    EXPECT_EQ(o.card_folder, std::filesystem::path("local/frontend_card"));
    // Options joined in one condition fail as a group: the message shows the whole expression, not
    // the member whose default changed.
    EXPECT_TRUE(o.audio && o.vsync && o.frame_pacing && o.frame_cadence);
    EXPECT_FALSE(o.hidden || o.memory_report || o.unlock_all || o.unlock_all_levels || o.frame_overlay ||
                 o.lan_play || o.lan_loopback);
    EXPECT_EQ(o.overlay_key, std::optional<std::uint8_t>(0x72));
    for (const std::int64_t frame : {o.minimize_frame, o.close_frame, o.crash_frame, o.focus_loss_frame})
        EXPECT_EQ(frame, -1);
    EXPECT_EQ(o.minimize_frames, 0);
    EXPECT_EQ(o.focus_loss_frames, 0);
    EXPECT_EQ(o.profile_ms, 0.0);
    EXPECT_EQ(o.lan_clock_offset_ms, 0);
    EXPECT_TRUE(o.iso.empty() && o.script.empty() && o.settings_path.empty() && o.capture_frames.empty());
    EXPECT_TRUE(o.window == nullptr && o.controller_device == nullptr && o.active_controller == nullptr &&
                o.bindings == nullptr && o.simulated_pads == nullptr && o.settings_store == nullptr &&
                o.port_settings_page == nullptr);
    EXPECT_FALSE(o.online_server || o.lan_address || o.loopback_peer_mission || o.portmap_test);
    const tovik::FrontendResult r;
    EXPECT_FALSE(r.level);
    EXPECT_FALSE(r.window_closed);
    EXPECT_EQ(r.frames, 0U);
    EXPECT_TRUE(r.captures.empty());
}

using tovik::frontend_fixture::ffmpeg_mvx;

// A disc whose ZMOVIES.HOG holds a playable INTRO.MVX, its INTRO.SUB and a
// DEMO01.MVX without subtitles, and one mod ("Dub") that may replace INTRO's
// files; the mods log is collected.
struct MovieDisc {
    // Holds the generated clip and the mod's files, apart from the folder in which Disc keeps its
    // ISO.
    disc_test::TempDir files;
    Bytes mvx;
    Bytes disc_sub = disc_test::bytes_of("%LANG\r\n");
    std::unique_ptr<Disc> disc;
    std::unique_ptr<tovik::FrontendDisc> frontend;
    // The installed set points at this object, so it has to live for as long as the set is
    // installed.
    tovik::mods::Mod mod{"Dub", {}, {}, {}};
    std::vector<std::string> log;

    // Makes the clip first, as everything else depends on it, and returns false when ffmpeg gives
    // none. The first member is stored as "Intro.MVX" in mixed case, so the lookups in the tests
    // have to ignore case.
    bool make() {
        mvx = ffmpeg_mvx(files.path());
        if (mvx.empty()) return false;
        DiscFiles which;
        which.movies = {{"Intro.MVX", mvx}, {"INTRO.SUB", disc_sub}, {"DEMO01.MVX", mvx}};
        disc = std::make_unique<Disc>(which);
        frontend = disc->boot();
        return true;
    }
    // The installed set outlasts this object unless it is taken out: it holds the address of mod,
    // and its log callback writes to log through this. Removing it also keeps the mod out of the
    // tests that follow.
    ~MovieDisc() { tovik::mods::install_mod_set(nullptr); }

    // The stream is a temporary that closes at the end of its statement, so the bytes are in the
    // file before the path is returned.
    std::filesystem::path write(const std::string& name, const Bytes& bytes) const {
        std::ofstream(files.path() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return files.path() / name;
    }
    // Publishes a set whose INTRO.MVX entry has these files (empty: none).
    void override_intro(const std::filesystem::path& picture, const std::filesystem::path& sound,
                        const std::filesystem::path& subtitles) {
        // Each call replaces the whole set, so files given in an earlier call no longer apply. The
        // log is kept, and last_line then shows the newest entry.
        auto set = std::make_shared<tovik::mods::ModSet>();
        set->movie_entries["INTRO.MVX"] =
            tovik::mods::MovieEntry{"INTRO.MVX", picture, sound, subtitles, &mod, 1.0f, {}};
        tovik::mods::install_mod_set(set, [this](const std::string& line) { log.push_back(line); });
    }
    // The line the mods log wrote last, without its prefix; "" for none.
    std::string last_line() const {
        if (log.empty()) return "";
        const std::string prefix = "Mods (port-only): ";
        return log.back().starts_with(prefix) ? log.back().substr(prefix.size()) : log.back();
    }
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test body. The tools check comes before make(), which builds the image.
#define TOVIK_NEED_MOVIE_DISC(d)                          \
    TOVIK_NEED_FONT_DISC_TOOLS();                         \
    if (!(d).make())                                      \
    GTEST_SKIP() << "ffmpeg is needed to make the movie"

// Plays the movie to its end and counts the frames; the test clip has 3, each 64 wide. The limit
// of 10 ends the loop if a movie never reports its end.
int frames_of(tovik::movie::MovieStream& movie) {
    tovik::movie::MovieFrame frame;
    int n = 0;
    while (n < 10 && movie.next_frame(frame)) {
        EXPECT_EQ(frame.width, 64);
        ++n;
    }
    return n;
}

TEST(FrontendDiscMovies, NamesInAnyCaseOpenTheDiscsMovieEachTime) {
    MovieDisc d;
    TOVIK_NEED_MOVIE_DISC(d);
    tovik::FrontendServices s = d.frontend->services("card");
    EXPECT_EQ(s.movie_names, (std::vector<std::string>{"Intro.MVX", "INTRO.SUB", "DEMO01.MVX"}));
    // Played to its end twice: the second movie reads the stream the first
    // left at its end.
    for (const char* name : {"intro.mvx", "INTRO.MVX", "Demo01.mvx"}) {
        auto movie = s.open_movie(name);
        ASSERT_NE(movie, nullptr) << name;
        EXPECT_EQ(frames_of(*movie), 3) << name;
    }
    // Apart from case the whole name has to match: a missing extension or a trailing space finds
    // nothing, and the answer is an empty result, not an error.
    for (const char* name : {"INTRO", "INTRO.MVX ", "absent.mvx", ""}) {
        EXPECT_EQ(s.open_movie(name), nullptr) << name;
        EXPECT_EQ(s.movie_subtitles(name), std::nullopt) << name;
    }
    EXPECT_EQ(s.movie_subtitles("intro.sub"), d.disc_sub);
    EXPECT_EQ(s.movie_subtitles("DEMO01.SUB"), std::nullopt);
}

// The mod entry has subtitles but neither picture nor sound. Opening the movie must then give the
// disc's own and log nothing, while asking for the subtitles gives the mod's file and logs where
// it came from.
TEST(FrontendDiscMovies, AModSupplyingOnlyASubtitleFileServesItWhileTheDiscPicturePlays) {
    MovieDisc d;
    TOVIK_NEED_MOVIE_DISC(d);
    const Bytes dub = disc_test::bytes_of("%LANG\r\nFEED ENGLISH\r\n");
    d.override_intro({}, {}, d.write("intro_en.sub", dub));
    tovik::FrontendServices s = d.frontend->services("card");

    auto movie = s.open_movie("intro.mvx");
    ASSERT_NE(movie, nullptr);
    // A movie played with a mod's files is a ModMovie, so the type tells whose pictures play.
    EXPECT_EQ(dynamic_cast<tovik::movie::MvxMovie*>(movie.get()) != nullptr, true);
    EXPECT_EQ(frames_of(*movie), 3);
    EXPECT_EQ(d.last_line(), "");

    EXPECT_EQ(s.movie_subtitles("Intro.Sub"), dub);
    EXPECT_EQ(d.last_line(), "movie subtitles INTRO.SUB <- Dub: intro_en.sub");
    // Only ".SUB" names consult the mods: the movie member itself is the disc's.
    d.log.clear();
    EXPECT_EQ(s.movie_subtitles("INTRO.MVX"), d.mvx);
    EXPECT_EQ(d.last_line(), "");
}

// Covers the two ways a mod's subtitles can fail: a file that cannot be opened, and one that opens
// but does not parse. In both the disc's subtitles are served and the reason goes to the log.
TEST(FrontendDiscMovies, ABadModSubtitleFileLeavesTheDiscs) {
    MovieDisc d;
    TOVIK_NEED_MOVIE_DISC(d);
    struct Case {
        std::string file;  // written with "%" when not empty
        std::string error;
    };
    const std::filesystem::path missing = d.files.path() / "missing.sub";
    const Case cases[] = {
        {"", "Cannot open " + missing.string()},
        {"broken.sub", "SUB: empty % directive"},
    };
    for (const Case& c : cases) {
        // An empty name stands for the path that is never written; the other case gets a lone %
        // with no directive after it.
        const std::filesystem::path file = c.file.empty() ? missing : d.write(c.file, disc_test::bytes_of("%\r\n"));
        d.override_intro({}, {}, file);
        tovik::FrontendServices s = d.frontend->services("card");
        EXPECT_EQ(s.movie_subtitles("intro.sub"), d.disc_sub) << c.file;
        EXPECT_EQ(d.last_line(),
                  "movie subtitles INTRO.SUB from Dub not used (" + c.error + "); the disc's are")
            << c.file;
    }
}

TEST(FrontendDiscMovies, AModPictureOrSoundPlaysOrFallsBackToTheDiscs) {
    MovieDisc d;
    TOVIK_NEED_MOVIE_DISC(d);
    // The mod's MVX file: its own pictures and sound.
    d.override_intro(d.write("mine.mvx", d.mvx), {}, {});
    tovik::FrontendServices s = d.frontend->services("card");
    auto movie = s.open_movie("intro.mvx");
    // This only looks into the object that movie owns, so it must not be used after the reset
    // below.
    auto* played = dynamic_cast<tovik::mods::ModMovie*>(movie.get());
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(d.last_line(), "movie INTRO.MVX <- Dub: " + played->describe());
    EXPECT_EQ(frames_of(*movie), 3);
    movie.reset();

    // A sound file that cannot be opened: the disc's movie plays.
    const std::filesystem::path missing = d.files.path() / "missing.wav";
    d.override_intro({}, missing, {});
    // The services were made before this override and still follow it, so the mod set is looked up
    // at each open and not fixed when the services are made.
    movie = s.open_movie("Intro.mvx");
    ASSERT_NE(movie, nullptr);
    EXPECT_NE(dynamic_cast<tovik::movie::MvxMovie*>(movie.get()), nullptr);
    EXPECT_EQ(d.last_line(),
              "movie INTRO.MVX from Dub not played (Cannot open " + missing.string() + "); the disc's plays");
    EXPECT_EQ(frames_of(*movie), 3);
}

// Draws one subtitle line under different flags and checks the batch it makes, then the error for
// a font set that lacks what the drawing needs.
TEST(FrontendDiscMovies, SubtitlesDrawInTheDefaultFontInTheFlagsMode) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    Disc disc;
    auto frontend = disc.boot();
    const Bytes text = disc_test::bytes_of("%FEED ENGLISH\n00:00:00 00:10:00 PRINT\n\"ABC\"\n");
    const tovik::movie::SubtitleFile file = tovik::movie::parse_movie_subtitles(text);
    tovik::movie::SubtitlePlayer player(file.find_track(1));
    tovik::GuiDrawList list;
    tovik::draw_movie_subtitles(list, frontend->fonts(), player, {1, 1, 1, 1}, 4);
    EXPECT_TRUE(list.batches.empty());  // nothing shows before the first update
    player.update(1);
    struct Case {
        std::uint32_t flags, texture_flags;
    };
    // Flag 4 gives 0x120 and flag 8 gives 0x160. With both set (12) the result is that of 4, so 4
    // takes precedence, and with neither the texture flags are 0.
    for (const Case& c : {Case{4, 0x120}, Case{8, 0x160}, Case{12, 0x120}, Case{0, 0}}) {
        // Emptied for each case so that the single batch checked below comes from this draw.
        list.batches.clear();
        tovik::draw_movie_subtitles(list, frontend->fonts(), player, {1, 1, 1, 1}, c.flags);
        ASSERT_EQ(list.batches.size(), 1U) << c.flags;
        EXPECT_EQ(list.batches[0].slot, 12U);
        EXPECT_EQ(list.batches[0].texture_flags, c.texture_flags) << c.flags;
        EXPECT_FALSE(list.batches[0].vertices.empty());
    }
    const tovik::GuiFontSet no_fonts;
    EXPECT_EQ(error_of([&] { tovik::draw_movie_subtitles(list, no_fonts, player, {1, 1, 1, 1}, 0); }),
              "unhosted(0x4118e0): the DEFAULT font is not loaded");
    // This set has the font under handle 12 but was given nothing else for it. That is not enough
    // to draw with, and the error is the same as for an empty set.
    tovik::GuiFontSet no_page;
    no_page.insert(12, *frontend->fonts().find(12));
    EXPECT_EQ(error_of([&] { tovik::draw_movie_subtitles(list, no_page, player, {1, 1, 1, 1}, 0); }),
              "unhosted(0x4118e0): the DEFAULT font is not loaded");
}

}  // namespace frontend_disc_test
