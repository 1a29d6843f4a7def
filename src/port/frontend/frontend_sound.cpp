/*
 * Turns what the GUI screens name, be it a table address, a sound name or an action number, into
 * messages for the game sound manager. The name lookups are pure and answer null for what they do
 * not know. The sending functions build a request through the manager where they were given only a
 * name, and all of them end in one helper that fills the message and delivers it at once. Nothing
 * is kept between calls.
 */
#include "frontend_sound.h"

#include <array>
#include <stdexcept>

#include "game_sound_manager.h"

namespace tovik {

namespace {

constexpr std::uint32_t kFirstGuiSound = 0x5862D0;
constexpr std::uint32_t kGuiSoundStride = 416;
constexpr std::int32_t kGuiSoundKind = 3;

// The position in this list is the table row, so entries must keep their order.
constexpr std::array<const char*, 15> kGuiSounds = {
    "GS_PAGE_OPEN",  "GS_PAGE_CLOSE", "GS_SELECT",      "GS_CONFIRM",      "GS_INVALID",
    "GS_BACKGROUND", "GS_TEXT_MOVE",  "GS_COMMANDOPEN", "GS_COMMANDLIGHT", "GS_LEVEL_SELECT",
    "GS_MISSION",    "GS_POPUP",      "GS_OBJTIV_REC",  "GS_OBJTIV_DONE",  "GS_3D_MAP_TURN",
};

constexpr std::array<const char*, 3> kMenuMusic = {"THEME_MAIN", "THEME_AGENCY", "THEME_ZIRI"};

void deliver_as(GameSoundManager& sound, const GameSoundRequest& request, std::uint8_t kind) {
    GameSoundMessage message;
    message.kind = kind;
    message.flags = 1;
    message.request = request;
    sound.deliver(message);
}

}  // namespace

const char* gui_sound_name(std::uint32_t address) {
    // The lower bound is tested before the unsigned subtraction, which would otherwise wrap. An
    // address inside a row is refused too: 0x586610 is 832 bytes in, row 2, GS_SELECT, while
    // 0x586611 gives null.
    if (address < kFirstGuiSound || (address - kFirstGuiSound) % kGuiSoundStride != 0)
        return nullptr;
    const std::uint32_t row = (address - kFirstGuiSound) / kGuiSoundStride;
    return row < kGuiSounds.size() ? kGuiSounds[row] : nullptr;
}

const char* menu_music_name(std::int32_t music) {
    return music >= 0 && music < static_cast<std::int32_t>(kMenuMusic.size())
               ? kMenuMusic[static_cast<std::size_t>(music)]
               : nullptr;
}

void deliver_sound_request(GameSoundManager& sound, const GameSoundRequest& request, bool stop) {
    deliver_as(sound, request, stop ? GameSoundMessage::kStop : GameSoundMessage::kPlay);
}

void play_sound_by_name(GameSoundManager& sound, const std::string& name, bool stop) {
    deliver_sound_request(sound, sound.make_request(kGuiSoundKind, name, 0, 0), stop);
}

void send_sound_message(GameSoundManager& sound, std::int32_t action, std::int32_t kind,
                        const std::string& name) {
    // Refused before a request is made; the test also keeps the table subscript below in range.
    if (action < 0 || action > 2)
        throw std::runtime_error("Front end: GUI sound message kind " + std::to_string(action));
    // Indexed by action. The message kinds have their own numbering (stop is 2, play is 0), so an
    // action cannot be passed on as a kind.
    static constexpr std::array<std::uint8_t, 3> kKinds = {
        GameSoundMessage::kStop, GameSoundMessage::kPlay, GameSoundMessage::kPlayQuip};
    deliver_as(sound, sound.make_request(kind, name, 0, 0),
               kKinds[static_cast<std::size_t>(action)]);
}

}  // namespace tovik
