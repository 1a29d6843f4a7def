/*
 * Supplies what GuiHost does when a derived host leaves an operation alone. The slot list expands
 * here into definitions that do nothing, return a fixed value or throw; the slots it marks as code
 * are written out by hand below. A missing service ends in throw_gui_runtime_unhosted, so the call
 * stops with an exception instead of going on with an invented answer. Apart from that,
 * weapon_record_view turns a raw weapon record into the host's own struct.
 */
#include "gui_host.h"

#include <stdexcept>

#include "console_address.h"
#include "gui_font.h"
#include "weapon_database.h"

namespace tovik {

void throw_gui_runtime_unhosted(std::uint32_t address, const std::string& what) {
    throw std::runtime_error("gui runtime: unhosted " + what + " (" + hex8(address) + ")");
}

}  // namespace tovik

namespace tovik::gui {

GuiHost::~GuiHost() = default;

GuiHost::WeaponRecord weapon_record_view(const ::tovik::WeaponRecord& record) {
    GuiHost::WeaponRecord view;
    view.name = weapon_record_string(record, 128, 32);
    view.kind = weapon_record_u8(record, 240);
    view.alt_model = weapon_record_u32(record, 284);
    view.model = weapon_record_u32(record, 316);
    // The word is read unsigned and the cast keeps its bits, so 0xffffffff arrives as -1.
    view.fire_rating = static_cast<std::int32_t>(weapon_record_u32(record, 96));
    view.damage = static_cast<std::int32_t>(weapon_record_u32(record, 100));
    view.clip = static_cast<std::int32_t>(weapon_record_u32(record, 112));
    view.clips = static_cast<std::int32_t>(weapon_record_u32(record, 116));
    view.weapon_class = weapon_record_u8(record, 48);
    view.damage_kind = weapon_record_u8(record, 188);
    // A default-built view holds 0 here, so this is what tells a filled view from an absent
    // record.
    view.present = 1;
    return view;
}

namespace {

// A default that answers without looking at its arguments still names them,
// so one list serves the declarations and the definitions.
template <class... Arguments>
void unused_by_default(const Arguments&...) {}

}  // namespace

// The class declaration already gives the default arguments, and C++ forbids repeating them in a
// definition, so the marker expands to nothing here.
#define TOVIK_SLOT_DEFAULT_ARGUMENT(value)
#define TOVIK_GUI_DEFAULT_NOTHING
#define TOVIK_GUI_DEFAULT_NEUTRAL(value) return value;
#define TOVIK_GUI_DEFAULT_UNHOSTED(address, what) throw_gui_runtime_unhosted(address, what);
#define TOVIK_GUI_DEFAULT_FAILS(message) throw std::runtime_error(message);
// The fallback is pasted onto the prefix and expanded again: NEUTRAL(0) becomes "return 0;". The
// trailing return type lets the list name GuiHost's nested types without qualifying them.
#define TOVIK_GUI_SLOT(number, result, name, parameters, arguments, fallback) \
    auto GuiHost::name parameters->result {                                   \
        unused_by_default arguments;                                          \
        TOVIK_GUI_DEFAULT_##fallback                                          \
    }
// Expands to nothing, so each such slot needs a handwritten definition below.
#define TOVIK_GUI_CODE_SLOT(number, result, name, parameters, arguments)
#include "gui_host_slots.inl"
#undef TOVIK_GUI_CODE_SLOT
#undef TOVIK_GUI_SLOT
#undef TOVIK_SLOT_DEFAULT_ARGUMENT

// The slots whose default is real code.

std::int32_t GuiHost::font_handle(const std::string& font_name) {
    return static_cast<std::int32_t>(font_handle_for_name(font_name));
}

std::vector<ObjectiveRecord> GuiHost::objective_records(std::int32_t kind, std::int32_t,
                                                        std::uint8_t) {
    // The range test runs before the lookup: kind 2 reports 002270c0, while kind 4 or -1 reports
    // 00227170 without touching the table.
    static constexpr std::uint32_t kByKind[] = {0x227100, 0x2270e0, 0x2270c0, 0x2270a0};
    throw_gui_runtime_unhosted(kind >= 0 && kind <= 3 ? kByKind[kind] : 0x227170,
                               "objective records");
}

void GuiHost::play_options_sound(std::int32_t kind, std::int32_t, const std::string& sound) {
    static constexpr std::uint32_t kByKind[] = {0x20ecb0, 0x20faa0, 0x20f2a0};
    throw_gui_runtime_unhosted(kind >= 0 && kind <= 2 ? kByKind[kind] : 0x3c9420,
                               "options screen sound '" + sound + "'");
}

std::int32_t GuiHost::policy_download(std::int32_t which, std::vector<std::string>&) {
    // No return is needed, because the callee is declared [[noreturn]].
    throw_gui_runtime_unhosted(which != 0 ? 0x4456c0 : 0x4456d0, "the policy download");
}

void GuiHost::radio_log_sound(std::int32_t mode, std::int32_t, const std::string& sound,
                              std::int32_t) {
    throw_gui_runtime_unhosted(mode != 0 ? 0x20f2a0 : 0x20ecb0, "radio log sound '" + sound + "'");
}

void GuiHost::add_disguise(std::int32_t player, std::int32_t, std::int32_t caller) {
    // The reported address comes from the caller's argument, not from a constant.
    throw_gui_runtime_unhosted(static_cast<std::uint32_t>(caller),
                               "cMan_AddDisguise 00391020 on player " + std::to_string(player) +
                                   "'s model (no character host)");
}

}  // namespace tovik::gui
