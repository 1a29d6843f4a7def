// Level sounds: the library's start-up settings, the level's four banks from
// its SND.HOG, and the voice and music HOGs whose members are streamed later.

#include <array>
#include <string>
#include <vector>

#include "console_address.h"
#include "game_sound_manager.h"
#include "sound_library_keys.h"

namespace tovik {

namespace lib = sound_library;

namespace {

// Brings a level's sounds in and takes them out again. Loading opens the stream buffers, sends the
// banks to the library and registers the HOGs used for streaming; unloading stops playback first
// and then undoes this. The state they share is hogs_, whose rows are numbered from 1 and are
// never removed, so 0 can stand for no row. A member is found by name with find_member, and
// member_sector turns its index into a disc sector.
constexpr std::array<const char*, 7> kLanguageSuffixes = {"", "E", "F", "I", "G", "S", "J"};

// A record that is done with: not valid, its names, offsets and path
// emptied. Its row stays for the manager's lifetime, but its storage goes
// back: the front end loads its sounds again after every level, and each
// emptied row would otherwise keep a level's whole member table.
void empty_record(GameSoundHog& record) {
    record.valid = false;
    // Swapping with a temporary frees the storage, where clear() would keep the capacity.
    std::vector<std::string>().swap(record.member_names);
    std::vector<std::uint32_t>().swap(record.member_offsets);
    // Without its path the row no longer matches in add_hog, so registering the same HOG again
    // makes a new row with a fresh table.
    std::string().swap(record.path);
}

}  // namespace

// Language 2 gives F, which load_level_sounds puts after the extension in SNDQSN.HOGF but before
// it in SNDQSNF.HOG. A language of 7 or more throws.
std::string GameSoundManager::language_suffix(std::uint32_t language) {
    if (language >= kLanguageSuffixes.size())
        throw_game_sound_unhosted(
            "language " + std::to_string(language) + " past the 00493a40 table", "003fe090");
    return kLanguageSuffixes[language];
}

void GameSoundManager::initialize() {
    // The handles are dropped without an unload call, and unload_level_sounds skips zero handles,
    // so loaded banks have to be unloaded before this runs.
    bank_handles_ = {};
    for (GameSoundSlot& slot : slots_) {
        slot.sound.handle = 0;
        slot.sound.state = kSlotIdle;
    }
    call(lib::kPlayMode, {host_->initial_play_mode()});
    call(lib::kReverbType, {1, 4});
    call(lib::kReverbDepth, {1, 2849, 2849});
    // The library takes unsigned words, so -13 travels as its two's complement, 4294967283.
    call(lib::kDuckRecord, {0, 2, word(-13), 36044, 32768, 65536, 0});
}

bool GameSoundManager::load_level_sounds() {
    call(lib::kOpenStreamBuffers, {4, 57344, 1, 1});
    fresh_level_ = 1;
    call(lib::kGroupPair, {1, 0, 1});
    call(lib::kGroupPair, {2, 2, 2});
    call(lib::kGroupPair, {14, 2, 2});

    const std::string level = host_->level_name();
    const std::string suffix = language_suffix(host_->language());
    const std::string banks = "GAMEDATA\\" + level + "\\SND.HOG";
    // Kept in a member because unload_level_sounds finds the rows to empty by these paths.
    stream_paths_ = {"GAMEDATA\\" + level + "\\SNDQSN.HOG" + suffix,
                     "ZMEDIA\\SNDQSN" + suffix + ".HOG", "ZMEDIA\\MUSIC.HOG"};

    bank_row_ = register_hog(banks);
    // If the bank HOG is not valid, the stream HOGs are not registered either and their rows keep
    // their previous values.
    if (hogs_[static_cast<std::size_t>(bank_row_ - 1)].valid) {
        load_bank("WEPS.BNK", 1);
        load_bank("ENVIRON.BNK", 0);
        load_bank("VOX.BNK", 2);
        load_bank("SHELL.BNK", 3);
        // The banks are in sound RAM now; their HOG is not needed again.
        empty_record(hogs_[static_cast<std::size_t>(bank_row_ - 1)]);
        level_voice_row_ = register_hog(stream_paths_[0]);
        common_voice_row_ = register_hog(stream_paths_[1]);
        music_row_ = register_hog(stream_paths_[2]);
    }
    call(lib::kBanksLoaded);
    while (call(lib::kSync) != 0) {
    }
    return true;
}

void GameSoundManager::unload_level_sounds() {
    // Sounds and streams are stopped before the banks are unloaded, so that nothing still plays
    // from a bank when it goes.
    call(lib::kStopAll);
    call(lib::kReleaseStreams);
    call(lib::kCloseStreamBuffers);
    for (GameSoundSlot& slot : slots_) {
        slot.sound.handle = 0;
        slot.sound.state = kSlotIdle;
    }
    // The same order as the loading: weapons, environment, voices, shell. A zero handle stands for
    // no bank.
    for (const std::size_t kind : {1u, 0u, 2u, 3u})
        if (bank_handles_[kind] != 0) call(lib::kUnloadBank, {word(bank_handles_[kind])});
    while (call(lib::kSync) != 0) {
    }
    for (const std::string& path : stream_paths_) forget_hogs(path);
    // find_member throws on row 0, so a lookup after the unload fails loudly instead of searching
    // an emptied record.
    level_voice_row_ = 0;
    common_voice_row_ = 0;
    music_row_ = 0;
}

void GameSoundManager::forget_hogs(const std::string& path) {
    if (path.empty()) return;  // no level was loaded
    for (GameSoundHog& record : hogs_) {
        if (game_sound_names_equal(record.path, path)) empty_record(record);
    }
}

// The host reads the member table before add_hog looks for the path, so for a path that already
// has a row the new table is discarded.
std::int32_t GameSoundManager::register_hog(const std::string& path) {
    GameSoundHog request;
    request.path = path;
    return add_hog(host_->hog_member_table(std::move(request)));
}

// Returns a row number, which is the index plus 1: with three records, a path equal to the second
// returns 2 and a new path returns 4. Paths compare without regard to ASCII case.
std::int32_t GameSoundManager::add_hog(GameSoundHog record) {
    for (std::size_t i = 0; i < hogs_.size(); ++i)
        if (game_sound_names_equal(hogs_[i].path, record.path))
            return static_cast<std::int32_t>(i + 1);
    // find_member's index into the names is later used on the offsets, so the two must have the
    // same length.
    if (record.member_names.size() != record.member_offsets.size())
        throw_game_sound_error("HOG offsets do not match its names");
    hogs_.push_back(std::move(record));
    return static_cast<std::int32_t>(hogs_.size());
}

// Returns an index from 0, or -1 when the name is absent. A row number outside the table throws.
std::int32_t GameSoundManager::find_member(std::int32_t row, std::string_view name) const {
    if (row < 1 || static_cast<std::size_t>(row) > hogs_.size())
        throw_game_sound_error("0036d2a0 on an unknown HOG");
    const GameSoundHog& record = hogs_[static_cast<std::size_t>(row - 1)];
    // This 0 looks like the first member, but member_sector refuses a record that is not valid.
    if (!record.valid) return 0;
    for (std::size_t i = 0; i < record.member_names.size(); ++i)
        if (game_sound_names_equal(record.member_names[i], name))
            return static_cast<std::int32_t>(i);
    return -1;
}

// Rounds down to the sector that holds the member's first byte. With offset 5000, header 2048 and
// first sector 100, byte 7048 lies in sector 3 of the HOG, giving 103. The address serves only the
// error text.
std::uint32_t GameSoundManager::member_sector(std::int32_t row, std::int32_t member,
                                              std::uint32_t address) const {
    // Row 0 wraps to a huge index here, so at() throws std::out_of_range.
    const GameSoundHog& record = hogs_.at(static_cast<std::size_t>(row - 1));
    if (!record.valid || member < 0 ||
        static_cast<std::size_t>(member) >= record.member_offsets.size())
        throw_game_sound_unhosted("0036d520 on an unloaded HOG or outside its offset table",
                                  hex8(address));
    const auto bytes = static_cast<std::int32_t>(
        record.member_offsets[static_cast<std::size_t>(member)] + record.header_size);
    return static_cast<std::uint32_t>(bytes / 2048) + record.first_sector;
}

void GameSoundManager::load_bank(std::string_view file, std::int32_t kind) {
    const std::int32_t member = find_member(bank_row_, file);
    if (member == -1) return;  // a missing bank leaves its handle as it was
    const GameSoundHog& record = hogs_[static_cast<std::size_t>(bank_row_ - 1)];
    const std::uint32_t offset = record.member_offsets.at(static_cast<std::size_t>(member));
    // The library gets the HOG's first sector and a byte offset separately, not the combined
    // sector that member_sector computes.
    bank_handles_.at(static_cast<std::size_t>(kind)) = static_cast<std::int32_t>(
        call(lib::kLoadBank, {record.first_sector, offset + record.header_size}));
}

}  // namespace tovik
