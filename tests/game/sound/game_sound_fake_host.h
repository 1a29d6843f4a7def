/*
 * Lets the sound manager run in tests without a game or a sound library, and builds the HOGs,
 * messages and expected call lines that the tests compare. The manager calls the virtual methods;
 * they add lines to one shared record and answer from public members, which a test fills
 * beforehand. Callbacks handed to script_callback_list are stored and run when the test calls
 * run_scheduled. script_level fills one standard level, and LoadedLevel initializes a manager and
 * loads that level over it.
 */
#pragma once
// A GameSoundHost for tests: records every call as a line of text and
// answers from scripted tables (owner serials and views, listener, camera,
// HOG tables, library results per entry key).

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console_address.h"
#include "game_sound_host.h"
#include "game_sound_manager.h"

namespace tovik::gsm_test {

// "lib 003a8070 1 0 ...": a library call with its words printed as signed
// 32-bit values.
inline std::string library_line(std::uint32_t entry, const std::vector<std::uint32_t>& args) {
    // Signed printing lets a test write w(-1) and read -1 in a failure message instead of
    // 4294967295.
    std::string line = "lib " + hex8(entry);
    for (const std::uint32_t w : args) line += " " + std::to_string(static_cast<std::int32_t>(w));
    return line;
}

// The four little-endian words of a 16-byte name field.
inline std::vector<std::uint32_t> name_words(const std::string& name) {
    std::array<unsigned char, 16> bytes{};
    // Bytes past the end of the name stay zero, and anything after the 16th character is dropped.
    for (std::size_t i = 0; i < name.size() && i < 16; ++i)
        bytes[i] = static_cast<unsigned char>(name[i]);
    std::vector<std::uint32_t> words(4);
    // The first character lands in the lowest byte: BYE, bytes 42 59 45, gives 0x00455942 and then
    // three zero words.
    for (std::size_t i = 0; i < 16; ++i) words[i / 4] |= std::uint32_t{bytes[i]} << (8 * (i % 4));
    return words;
}

// Words before, the name's four words, words after.
inline std::vector<std::uint32_t> with_name(std::vector<std::uint32_t> before,
                                            const std::string& name,
                                            const std::vector<std::uint32_t>& after) {
    // before is a copy that grows into the result: {1}, BYE and {5} give six words, 1, 0x00455942,
    // 0, 0, 0 and 5.
    for (const std::uint32_t w : name_words(name)) before.push_back(w);
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

// Makes a negative argument usable in a list of unsigned words: -1 becomes 0xffffffff, which
// library_line prints as -1 again.
inline std::uint32_t w(std::int32_t value) {
    return static_cast<std::uint32_t>(value);
}

inline GameSoundHog make_hog(std::string path, std::uint32_t first_sector,
                             std::uint32_t header_size,
                             std::vector<std::pair<std::string, std::uint32_t>> members) {
    GameSoundHog hog;
    hog.path = std::move(path);
    hog.valid = true;
    hog.first_sector = first_sector;
    hog.header_size = header_size;
    // Names and offsets are filled in step, since the same index describes one member in both
    // lists and add_hog refuses lists of different lengths.
    for (auto& [name, offset] : members) {
        hog.member_names.push_back(name);
        hog.member_offsets.push_back(offset);
    }
    return hog;
}

class FakeGameSoundHost : public GameSoundHost {
public:
    using LibraryAnswer = std::function<std::uint32_t(const std::vector<std::uint32_t>&)>;

    std::vector<std::string> calls;
    // A name in this set mutes that operation's line but not its answer. Library calls do not go
    // through this check.
    std::set<std::string> quiet = {"owner_serial"};  // operations not recorded

    std::map<std::uint32_t, std::uint32_t> serials;
    std::map<std::uint32_t, GameSoundOwnerView> views;
    std::map<std::uint32_t, std::uint32_t> states;
    std::optional<std::array<float, 4>> listener;
    std::optional<GameSoundCamera> camera;
    std::uint8_t hud = 1;
    std::string level = "M01";
    std::uint8_t language_byte = 0;
    std::uint8_t mode = 15;
    bool active = false;
    bool authority = true;
    std::set<std::uint32_t> local_players;
    std::uint32_t play_mode = 0;
    std::map<std::string, GameSoundHog> hog_tables;  // by exact path; others come back invalid
    std::map<std::uint32_t, LibraryAnswer> library;
    std::deque<std::uint32_t> sync_answers;  // answers of the sync call, then 0
    // Callbacks in the order they were asked for. No time passes here: the delay is kept but not
    // acted on.
    std::vector<std::pair<std::int32_t, std::function<void()>>> scheduled;
    std::vector<GameSoundMessage> routed;
    std::function<void(std::int32_t)> on_load_lpd;
    std::function<void(std::int32_t)> on_release_lpd;

    std::uint32_t owner_serial(std::uint32_t owner) override {
        record("owner_serial", std::to_string(owner));
        const auto it = serials.find(owner);
        return it == serials.end() ? 0 : it->second;
    }
    GameSoundOwnerView owner_view(std::uint32_t owner) override {
        record("owner_view", std::to_string(owner));
        // Unlike the serial and state lookups, which answer 0, this throws std::out_of_range for
        // an owner without a scripted view, so a test must fill views first.
        return views.at(owner);
    }
    std::uint32_t owner_state(std::uint32_t owner) override {
        record("owner_state", std::to_string(owner));
        const auto it = states.find(owner);
        return it == states.end() ? 0 : it->second;
    }
    std::uint32_t owner_value(std::uint32_t owner) override {
        record("owner_value", std::to_string(owner));
        return 0;
    }
    std::uint32_t quip_lip_sync(std::uint32_t owner, const GameSoundResource& lpd) override {
        record("quip_lip_sync",
               std::to_string(owner) + " " + lpd.name + " row " + std::to_string(lpd.hog_row));
        return 0;
    }
    std::optional<std::array<float, 4>> positioned_listener() override {
        record("positioned_listener", "");
        return listener;
    }
    std::optional<GameSoundCamera> positioned_camera() override {
        record("positioned_camera", "");
        return camera;
    }
    std::uint8_t hud_object_query() override {
        record("hud_object_query", "");
        return hud;
    }
    void show_quip_subtitle(const char* text) override { record("show_quip_subtitle", text); }
    std::string level_name() override {
        record("level_name", "");
        return level;
    }
    std::uint8_t language() override {
        record("language", "");
        return language_byte;
    }
    std::uint8_t sound_mode() override {
        record("sound_mode", "");
        return mode;
    }
    bool multiplayer_active() override {
        record("multiplayer_active", "");
        return active;
    }
    bool multiplayer_authority() override {
        record("multiplayer_authority", "");
        return authority;
    }
    bool player_is_local(std::uint32_t player) override {
        record("player_is_local", std::to_string(player));
        return local_players.count(player) != 0;
    }
    std::uint32_t multiplayer_sound_route(const GameSoundMessage& message) override {
        record("multiplayer_sound_route", std::to_string(message.kind));
        // Keeps a copy, since the referenced message need not outlive the call.
        routed.push_back(message);
        return 0;
    }
    std::uint32_t multiplayer_music_route(std::uint32_t player, std::array<char, 16> music,
                                          std::uint8_t stop) override {
        record("multiplayer_music_route", std::to_string(player) + " " +
                                              std::string(game_sound_name(music)) + " " +
                                              std::to_string(stop));
        return 0;
    }
    std::uint32_t initial_play_mode() override {
        record("initial_play_mode", "");
        return play_mode;
    }
    GameSoundHog hog_member_table(GameSoundHog hog) override {
        record("hog_member_table", hog.path);
        const auto it = hog_tables.find(hog.path);
        // An unknown path returns the record as it came, so one passed in as not valid stays that
        // way. The key must match exactly, in case as well.
        return it == hog_tables.end() ? hog : it->second;
    }
    void load_lpd(std::int32_t slot) override {
        record("load_lpd", std::to_string(slot));
        // The fake marks nothing as loaded by itself. A test does that in this hook, or later by
        // setting the slot's lip_sync.loaded.
        if (on_load_lpd) on_load_lpd(slot);
    }
    void release_lpd(std::int32_t slot) override {
        record("release_lpd", std::to_string(slot));
        if (on_release_lpd) on_release_lpd(slot);
    }
    void script_callback_list(std::int32_t delay, std::function<void()> callback) override {
        record("script_callback_list", std::to_string(delay));
        scheduled.emplace_back(delay, std::move(callback));
    }
    std::uint32_t call_sound_library(std::uint32_t entry,
                                     const std::vector<std::uint32_t>& args) override {
        calls.push_back(library_line(entry, args));
        // A queued answer goes before the library table and is used up: {1} gives 1 once, then the
        // lookup below decides again.
        if (entry == 0x3a85e0 && !sync_answers.empty()) {
            const std::uint32_t answer = sync_answers.front();
            sync_answers.pop_front();
            return answer;
        }
        const auto it = library.find(entry);
        return it == library.end() ? 0 : it->second(args);
    }

    // Runs the scheduled callback at the index and forgets it.
    void run_scheduled(std::size_t index) {
        // The callback is moved out and its entry erased before it runs, because it may schedule
        // another one and so change the vector during the call. An index that is out of range
        // throws.
        auto callback = std::move(scheduled.at(index).second);
        scheduled.erase(scheduled.begin() + static_cast<std::ptrdiff_t>(index));
        callback();
    }

    // Leaves the record empty, so the next comparison sees just the calls made after this one.
    std::vector<std::string> take_calls() { return std::exchange(calls, {}); }

private:
    void record(const std::string& name, const std::string& argument) {
        if (quiet.count(name) != 0) return;
        // An operation without an argument is recorded as its bare name, with no trailing space to
        // repeat in the expected lists.
        calls.push_back(argument.empty() ? name : name + " " + argument);
    }
};

constexpr std::uint32_t kActorOwner = 77;
constexpr std::uint32_t kActorSerial = 5001;

// A host with a level "M01" whose HOGs hold three of the four banks, two
// voice lines (one with lip sync), a common voice line and two music tracks.
inline void script_level(FakeGameSoundHost& host) {
    // Offsets and headers are multiples of 2048, so start sectors are easy to work out: HELLO.QSN
    // is at 200 + 2048 / 2048 = 201, BYE.QSN at 200 + (2048 + 4096) / 2048 = 203 and THEME.VPK at
    // 400 + 4096 / 2048 = 402.
    host.hog_tables["GAMEDATA\\M01\\SND.HOG"] =
        make_hog("GAMEDATA\\M01\\SND.HOG", 100, 2048,
                 {{"WEPS.BNK", 0}, {"ENVIRON.BNK", 4096}, {"VOX.BNK", 8192}});
    host.hog_tables["GAMEDATA\\M01\\SNDQSN.HOG"] =
        make_hog("GAMEDATA\\M01\\SNDQSN.HOG", 200, 2048,
                 {{"HELLO.QSN", 0}, {"HELLO.LPD", 2048}, {"BYE.QSN", 4096}, {"BYE2.QSN", 8192}});
    host.hog_tables["ZMEDIA\\SNDQSN.HOG"] =
        make_hog("ZMEDIA\\SNDQSN.HOG", 300, 2048, {{"COMMON.QSN", 0}});
    host.hog_tables["ZMEDIA\\MUSIC.HOG"] =
        make_hog("ZMEDIA\\MUSIC.HOG", 400, 4096, {{"THEME.VPK", 0}, {"M01_INTRO.VPK", 8192}});
    std::uint32_t next_bank = 0x30000;
    // The mutable copy of next_bank lives in the stored function, so handles run 0x30000, 0x30100,
    // 0x30200 and go on from there in later loads on the same host.
    host.library[0x3a8260] = [next_bank](const std::vector<std::uint32_t>&) mutable {
        const std::uint32_t head = next_bank;
        next_bank += 0x100;
        return head;
    };
    host.library[0x3a81a0] = [](const std::vector<std::uint32_t>&) { return 1024u; };
    host.serials[kActorOwner] = kActorSerial;
    host.views[kActorOwner] = {1, 1, 0, GameSoundOwnerView::kActor, {10.0f, 0.0f, 0.0f, 1.0f}};
    // The listener stands at the origin and the actor ten units along the first axis, so a sound
    // on the actor gets a computed volume and pan instead of the plain 1024 and -1.
    host.listener = std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f};
}

// A manager over a scripted level, loaded, with the host's record cleared.
struct LoadedLevel {
    // host is declared first because the manager takes its address; for the same reason it must be
    // destroyed last.
    FakeGameSoundHost host;
    GameSoundManager manager{&host};

    LoadedLevel() {
        // The tables have to be filled before the load, which asks the host for them.
        script_level(host);
        manager.initialize();
        manager.load_level_sounds();
        host.take_calls();
    }
};

inline std::string lib(std::uint32_t entry, std::vector<std::uint32_t> args = {}) {
    // Expected lines go through the same formatter as recorded ones, so a mismatch means different
    // words, not a different spelling.
    return library_line(entry, args);
}

inline GameSoundMessage message_of(std::uint8_t kind, std::uint8_t flags,
                                   GameSoundRequest request) {
    GameSoundMessage m;
    // The fields not set here, such as pause, keep the message's defaults.
    m.kind = kind;
    m.flags = flags;
    m.request = std::move(request);
    return m;
}

}  // namespace tovik::gsm_test
