/*
 * Turns the two ways game code refers to a sound into requests and messages for the sound manager.
 * A static descriptor is looked up by identifier and copied into an ownerless request without any
 * manager. A voice line gets its name from three numbers, the last of them possibly taken from a
 * speaker, and a play message is then built through the manager passed in. Nothing here keeps
 * state apart from the constant table.
 */
#include "sound_descriptors.h"

#include <cstdio>
#include <cstring>

#include "console_address.h"
#include "game_sound_manager.h"

namespace tovik {

const std::array<StaticSoundDescriptor, 37>& static_sound_descriptors() {
    // The names are views of string literals and the table is static, so a reference to a row, or
    // a copied row, stays valid for the whole run.
    static constexpr std::array<StaticSoundDescriptor, 37> kTable = {{
        {0x4ef0b0, 1, "B_HIT_PC_M"},      {0x4ef250, 1, "B_HIT_NPC_M"},
        {0x4ef3f0, 1, "B_BY_PC_S"},       {0x4ef590, 1, "B_HIT_CONCRETE"},
        {0x4ef730, 1, "B_HIT_KEVLAR"},    {0x4ef8d0, 0, "F_CONCRETE_M"},
        {0x4efa70, 0, "F_CONCRETE_F"},    {0x4efc10, 0, "F_METAL_SOLID_M"},
        {0x4efdb0, 0, "F_METAL_SOLID_F"}, {0x4eff50, 2, "V_NPC_HIT_M"},
        {0x4f00f0, 2, "V_NPC_DETH_M"},    {0x4f0290, 2, "V_NPC_HIT_F"},
        {0x4f0430, 2, "V_NPC_DETH_F"},    {0x4f05d0, 2, "V_PC_HIT_M"},
        {0x4f0770, 2, "V_PC_DETH_M"},     {0x4f0910, 2, "V_PC_HIT_F"},
        {0x4f0ab0, 2, "V_PC_DETH_F"},     {0x4f0c50, 1, "E_FLASHLIGHT"},
        {0x4f0df0, 1, "E_IR_ON_OFF"},     {0x4f0f90, 1, "E_TIMER"},
        {0x4f1130, 1, "G_TASER_LAUNCH"},  {0x4f12d0, 1, "G_TASER_BUZZ"},
        {0x4f1470, 1, "G_TASER_FIRE"},    {0x4f1610, 2, "V_BURN_SCREAM"},
        {0x4f17b0, 1, "E_TAKE_AMMO"},     {0x4f1950, 1, "E_WEP_SWITCH"},
        {0x4f1af0, 1, "E_WEP_PICKUP"},    {0x4f1c90, 1, "E_BACKPACK"},
        {0x4f1e30, 1, "G_NECKBREAK"},     {0x4f1fd0, 1, "E_THERMAL_IM"},
        {0x4f2170, 1, "E_ZOOM"},          {0x4f2310, 1, "G_STUNSTICK"},
        {0x4f24b0, 1, "G_KNIFE_SLIT"},    {0x4f2650, 1, "G_KNIFE_MISS"},
        {0x4f27f0, 1, "G_HGUN_DRYFIRE"},  {0x4f2990, 1, "G_RIFLE_DRYFIRE"},
        {0x4f2b30, 1, "G_SHGUN_DRYFIRE"},
    }};
    return kTable;
}

const StaticSoundDescriptor& find_static_sound_descriptor(std::uint32_t identifier) {
    for (const StaticSoundDescriptor& row : static_sound_descriptors())
        if (row.identifier == identifier) return row;
    throw_game_sound_error(hex8(identifier) + " is not a static sound descriptor");
}

GameSoundRequest static_sound_request(const StaticSoundDescriptor& descriptor) {
    GameSoundRequest request;
    request.kind = static_cast<std::int32_t>(descriptor.kind);
    // Copies the characters without a terminator, so the end of the name is whatever the fresh
    // request already holds there. The longest names, such as F_METAL_SOLID_M, have 15 characters.
    std::memcpy(request.name.data(), descriptor.name.data(), descriptor.name.size());
    request.owner = 0;
    request.owner_serial = -1;
    request.priority = 0;
    return request;
}

std::optional<std::string> sound_descriptor_name(std::int32_t first, std::int32_t second,
                                                 std::int32_t third) {
    if (first <= 0) return std::nullopt;
    // The longest text needs 35 bytes: 10 digits for the positive first number, 11 characters for
    // each of the others, two underscores and the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "%d_%d_%d", static_cast<int>(first), static_cast<int>(second),
                  static_cast<int>(third));
    return std::string(text);
}

std::optional<std::string> voice_line_name_with_speaker(
    std::int32_t first, std::int32_t second, const std::optional<VoiceLineSpeaker>& speaker) {
    std::int32_t third = 1;
    if (speaker)
        third = speaker->first_flag != 0 && speaker->second_flag != 0
                    ? static_cast<std::int32_t>((speaker->packed >> 24) & 0x7f)
                    : 0;
    return sound_descriptor_name(first, second, third);
}

namespace {

GameSoundMessage quip_message(GameSoundManager& manager, std::string_view name,
                              std::int32_t priority) {
    GameSoundMessage message;
    message.kind = GameSoundMessage::kPlayQuip;
    message.flags = GameSoundMessage::kLocal;
    message.request = manager.copy_request(
        manager.make_request(GameSoundManager::kQuip, name, 0, priority), false);
    message.pause = 0;
    return message;
}

}  // namespace

GameSoundMessage gui_voice_line_message(GameSoundManager& manager, std::string_view name) {
    return quip_message(manager, name, 100);
}

GameSoundMessage voice_line_message(GameSoundManager& manager, std::string_view name) {
    // The test precedes any call on the manager, so a refused name builds no request. 15
    // characters pass; a 16th would leave no room for the terminator.
    if (name.size() >= 16)
        throw_game_sound_error("the voice line name '" + std::string(name) +
                               "' overflows 001ca010's 16-byte copy (00129360)");
    return quip_message(manager, name, 0);
}

}  // namespace tovik
