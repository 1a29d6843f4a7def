/*
 * Gives the recording host its behaviour: a call is logged as text and then answered. The describe
 * overloads turn arguments into that text, the macros expand the slot list into logged
 * definitions, and the overrides at the end add answers from the `strings` and `files` tables or
 * change what is logged.
 */
#include "recording_gui_host.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace tovik::test {

namespace {

using ::tovik::test::describe;

// Needs the using-declaration above: a describe declared in this inner namespace would otherwise
// hide the outer overloads, including the one for the string.
std::string describe(const std::optional<std::string>& text) {
    return text ? describe(*text) : std::string("none");
}
std::string describe(Widget* widget) {
    return widget ? "<" + widget->name + ">" : std::string("null");
}
std::string describe(const GuiInputEvent* event) {
    return event ? "<event>" : "null";
}
std::string describe(const GuiHost::LanHostRequest& request) {
    return "{\"" + request.name + "\", " + std::to_string(request.mission) + ", " +
           std::to_string(request.agents) + ", " + std::to_string(request.filter) + "}";
}
template <class Number, std::size_t size>
std::string describe(const std::array<Number, size>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < size; ++i) out += (i ? ", " : "") + describe(values[i]);
    return out + "]";
}
std::string describe(const std::vector<std::int32_t>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + describe(values[i]);
    return out + "]";
}
// Out-parameters and records the screens hand over whole.
template <class Record>
requires(!std::is_arithmetic_v<Record>) std::string describe(const Record&) {
    // The constraint keeps numbers out of this catch-all, so they still reach the overloads that
    // print their value.
    return "{...}";
}

// Stands after the overloads because ordinary name lookup in a template sees only those declared
// before it.
template <class... Arguments>
std::vector<std::string> describe_all(const Arguments&... arguments) {
    return {describe(arguments)...};
}

}  // namespace

// Expands to nothing because a default argument given in the class must not be repeated in the
// definition.
#define TOVIK_SLOT_DEFAULT_ARGUMENT(value)
#define TOVIK_GUI_SLOT(number, result, name, parameters, arguments, fallback)                  \
    TOVIK_RECORDED_SLOT_DEFINITION(GuiHostRecorder, GuiHost, number, result, name, parameters, \
                                   arguments)
#define TOVIK_GUI_CODE_SLOT(number, result, name, parameters, arguments)                       \
    TOVIK_RECORDED_SLOT_DEFINITION(GuiHostRecorder, GuiHost, number, result, name, parameters, \
                                   arguments)
#include "gui_host_slots.inl"
#undef TOVIK_GUI_CODE_SLOT
#undef TOVIK_GUI_SLOT
#undef TOVIK_SLOT_DEFAULT_ARGUMENT

std::optional<std::string> RecordingGuiHost::GetString(const std::string& key) {
    // Logged before the callable runs, so the call is on record even if the callable throws.
    log_call(1, "GetString", {describe(key)});
    if (on_GetString) return on_GetString(key);
    if (auto found = strings.find(key); found != strings.end()) return found->second;
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> RecordingGuiHost::resource_lookup(
    const std::string& name) {
    log_call(28, "resource_lookup", {describe(name)});
    if (on_resource_lookup) return on_resource_lookup(name);
    if (auto found = files.find(name); found != files.end()) return found->second;
    return std::nullopt;
}

std::vector<std::uint8_t> RecordingGuiHost::stream_open(const std::string& name,
                                                        std::int32_t kind) {
    log_call(29, "stream_open", {describe(name), describe(kind)});
    if (on_stream_open) return on_stream_open(name, kind);
    if (auto found = files.find(name); found != files.end()) return found->second;
    // A name absent from `files` falls to GuiHost's own stream_open, while resource_lookup above
    // answers nullopt.
    return GuiHost::stream_open(name, kind);
}

void RecordingGuiHost::world_fader(std::int32_t on, std::int32_t amount) {
    // The second argument shows only when given, as the port menu gives it.
    if (amount != 0)
        log_call(16, "world_fader", {describe(on), describe(amount)});
    else
        log_call(16, "world_fader", {describe(on)});
    // The callable never sees `amount`; a test reads that from the log.
    if (on_world_fader) return on_world_fader(on);
    return GuiHost::world_fader(on, amount);
}

}  // namespace tovik::test
