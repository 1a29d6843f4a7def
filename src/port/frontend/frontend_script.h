#pragma once
// The front-end test script: timed pad steps that replace pad 0, with typed
// keys, memory-card states, marker files, captures and waits on the running
// front end attached to the step that follows them. Read once when the
// application is built; the application runs one frame of it per loop pass.

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace tovik {

// One typed key as the GUI's keyboard queue takes it: kind 1, modifiers 0 or
// 2 (left Shift) and a USB HID keyboard usage.
struct KeyboardEvent {
    std::uint32_t kind = 1;
    std::uint32_t modifiers = 0;
    std::uint16_t key = 0;
    bool operator==(const KeyboardEvent&) const = default;
};

struct FrontendScriptStep {
    std::int64_t frames = 1;
    std::uint16_t buttons = 0;
    std::optional<std::string> card;
    std::optional<std::string> keys;
    // Backspaces typed before the keys: a keyboard opens on the field's text,
    // which a person deletes before typing another.
    std::optional<std::int64_t> erase;
    std::optional<std::string> touch;
    std::optional<std::string> waitfile;
    std::optional<std::int64_t> waitgames;
    std::optional<std::uint8_t> waitmission;
    std::optional<std::string> capture;
    std::optional<std::int64_t> waitmessages;
    std::optional<std::string> waitview;
    std::optional<std::int64_t> waitplayers;

    bool has_waits() const {
        return waitfile || waitgames || waitmission || waitmessages || waitview || waitplayers;
    }
};

std::vector<FrontendScriptStep> read_frontend_script(const std::filesystem::path& path);
// The same from a stream, for the reader above and for tests.
std::vector<FrontendScriptStep> parse_frontend_script(std::istream& in);

// "cross+START" to its pad bits; "-" alone is no button.
std::uint16_t parse_pad_buttons(const std::string& word);

// The keys that type `text`, Caps Lock around shifted runs, Enter last.
std::vector<KeyboardEvent> script_key_events(const std::string& text);

// The rest of the stream's current line without leading or trailing blanks,
// tabs and carriage returns.
std::string read_trimmed_rest_of_line(std::istream& in);

// What running a script needs of the front end around it.
class FrontendScriptContext {
public:
    virtual ~FrontendScriptContext() = default;
    virtual std::int64_t frontend_frame() = 0;
    virtual void apply_card(const std::string& spec) = 0;
    virtual void queue_keys(const std::vector<KeyboardEvent>& events) = 0;
    virtual void request_capture(const std::string& name) = 0;
    // The LAN and online waits: listed games, a listed mission, lobby
    // messages and lobby players.
    virtual bool games_at_least(std::int64_t count) = 0;
    virtual bool mission_listed(std::uint8_t mission) = 0;
    virtual bool messages_at_least(std::int64_t count) = 0;
    virtual bool players_at_least(std::int64_t count) = 0;
    // The frame's current view or focus name.
    virtual bool view_current(const std::string& name) = 0;
    virtual void log(const std::string& line) = 0;
};

// The script and its position, which survives a played level.
class FrontendScriptRunner {
public:
    FrontendScriptRunner() = default;
    explicit FrontendScriptRunner(std::vector<FrontendScriptStep> steps);

    bool empty() const { return steps_.empty(); }
    bool finished() const { return index_ >= steps_.size(); }
    std::size_t index() const { return index_; }
    std::size_t size() const { return steps_.size(); }
    bool waiting() const { return waiting_; }

    // One front-end frame of the script: enters a new step, evaluates its
    // waits and counts its frames down; answers pad 0's buttons for the frame.
    std::uint16_t step(FrontendScriptContext& context);

private:
    void enter(const FrontendScriptStep& step, FrontendScriptContext& context);
    bool waits_met(const FrontendScriptStep& step, FrontendScriptContext& context);

    std::vector<FrontendScriptStep> steps_;
    std::size_t index_ = 0;
    std::int64_t frames_left_ = 0;
    std::int64_t entered_ = -1;
    bool waiting_ = false;
};

}  // namespace tovik
