#pragma once
// The character-shadow pass of a frame: which casters throw shadows, which
// lights (strongest first, a few at most) and ground reflections act on
// each, which receivers can show them, and the projector slots that carry
// each caster's shadow onto the receivers it reaches. Translated console
// code under the flush rule; errors are runtime errors "shadow: <text>".

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "console_matrix.h"
#include "light_table.h"

namespace tovik {

struct ShadowCaster {
    ConsoleMatrix transform = kConsoleIdentity;  // row 3: the caster's position
    ConsoleVector bounds_min{};                  // in the caster's own space
    ConsoleVector bounds_max{};
    std::uint8_t hidden = 0;
    std::uint8_t two_entries_a = 0;  // both set: records hold up to two entries
    std::uint8_t two_entries_b = 0;
    std::uint8_t casts_shadow = 0;
    ConsoleVector ground_plane{};  // a x + b y + c z + d = 0
    std::uint8_t has_ground_plane = 0;
};

struct ShadowReceiver {
    std::uint32_t flags = 0;  // 0x20 light shadows, 0x40 reflections
    std::uint8_t present = 1;
    std::uint8_t hidden = 0;
    ConsoleMatrix transform = kConsoleIdentity;
    std::uint8_t has_transform = 0;
    ConsoleVector bounds_min{};
    ConsoleVector bounds_max{};
};

struct ShadowDrawItem {
    std::uint8_t is_caster = 0;
    std::uint64_t index = 0;  // into the casters or the receivers
};

struct CharacterShadowInput {
    std::uint32_t flags = 0x75;  // 0x20 light entries, 0x40 reflection entries
    std::int32_t entry_cap = 2;
    std::int32_t caster_cap = 4;
    std::uint32_t receiver_radius = 80;
    float reflection_strength = 0.33f;
    std::uint8_t reflective_only = 0;
    ConsoleMatrix camera_view = kConsoleIdentity;
    std::uint8_t lights_present = 0;
    std::vector<FlatLight> flat_lights;
    std::vector<LightTableEntry> light_entries;
    std::vector<ShadowCaster> casters;
    std::vector<ShadowReceiver> receivers;
    std::vector<ShadowDrawItem> draw_list;
    std::uint64_t caster_cursor = 0;  // carried from the previous frame
};

struct ShadowEntry {
    static constexpr std::uint8_t kPointLight = 0;
    static constexpr std::uint8_t kDirectionalLight = 1;
    static constexpr std::uint8_t kReflection = 2;
    std::uint8_t type = kPointLight;
    float strength = 0.0f;
    ConsoleVector position{};
    ConsoleVector direction{};
    bool operator==(const ShadowEntry&) const = default;
};

struct CasterRecord {
    std::uint64_t caster = 0;
    std::int32_t max_entries = 1;
    std::vector<ShadowEntry> entries;
};

struct ShadowSlot {
    static constexpr std::uint8_t kLight = 1;
    static constexpr std::uint8_t kReflection = 2;
    static constexpr std::uint8_t kBlood = 3;
    std::uint64_t caster = 0;  // 0 for a blood projector
    float strength = 0.0f;
    float cone = 0.0f;
    std::uint8_t type = kLight;
    std::int16_t tag = -1;
    ConsoleMatrix view{};
    ConsoleMatrix clip{};  // world to the projector's clip space
    ConsoleVector texture_scale{};
    ConsoleVector texture_offset{};
    ConsoleVector direction{};
};

inline constexpr std::size_t kMaxShadowSlots = 24;
inline constexpr std::size_t kMaxReceiverEntries = 512;

struct ReceiverEntry {
    std::uint64_t receiver = 0;
    ConsoleVector centre{};
    std::vector<std::uint64_t> slots;  // at most 24
};

struct CharacterShadows {
    std::vector<CasterRecord> records;
    std::vector<ShadowSlot> slots;
    std::vector<ReceiverEntry> receivers;
    std::uint64_t caster_cursor = 0;
    std::uint64_t projector_count = 0;
};

struct BloodProjectorRecord {
    ConsoleVector position{};
    ConsoleVector direction{};
    float size = 0.0f;
    float strength_factor = 0.0f;
    std::int16_t tag = 0;
};

// A fog level 0..255 for a blood record.
using BloodFogLookup = std::function<float(const BloodProjectorRecord&)>;

CharacterShadows build_character_shadows(const CharacterShadowInput& input);
// The same into `result`, whose lists are reused.
void build_character_shadows(const CharacterShadowInput& input, CharacterShadows& result);
bool add_shadow_entry(const CharacterShadowInput& input, CasterRecord& record, const ShadowEntry& entry);
void add_light_entries(const CharacterShadowInput& input, CasterRecord& record, const ConsoleVector& centre);
bool add_receiver_entry(CharacterShadows& result, const CharacterShadowInput& input, const ShadowReceiver& receiver,
                        std::uint64_t index);
std::int64_t find_or_add_receiver_entry(CharacterShadows& result, const ShadowReceiver& receiver,
                                        std::uint64_t index);

void project_shadow_casters(CharacterShadows& result, const CharacterShadowInput& input, std::uint64_t record);
void assign_slot_receivers(CharacterShadows& result, const CharacterShadowInput& input, std::uint64_t slot,
                           const ConsoleVector& centre);
void append_shadow_slot(CharacterShadows& result, const ShadowSlot& slot);
bool add_blood_projector(CharacterShadows& result, std::uint64_t limit, const ShadowReceiver& receiver,
                         std::uint64_t receiver_index, const BloodProjectorRecord& record,
                         const BloodFogLookup& fog);

}  // namespace tovik
