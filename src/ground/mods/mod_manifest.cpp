/*
 * Turns the text of a manifest into a Manifest and decides which keys its override patterns allow.
 * parse_manifest cuts the text into lines, splits each at its first "=", and hands the lower-case
 * key and trimmed value to a LineParser made for that line. The parser writes into the one
 * Manifest being built and throws with the line number on a bad value, so a caller gets a complete
 * result or an exception. Later, overrides_allow compares keys with the stored patterns after
 * override_match_key has brought both to the same form.
 */
#include "mod_manifest.h"

#include "mod_set.h"

#include <charconv>
#include <set>
#include <stdexcept>
#include <string_view>

namespace tovik::mods {

namespace {

constexpr std::string_view white_space = " \t\n\v\f\r";

// The result is a view into the argument, so it lasts as long as the text behind it. Text of
// nothing but white space gives an empty view; without that early return, substr would be called
// with npos and throw.
std::string_view trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(white_space);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(white_space) - first + 1);
}

// Slashes inside stay: "//UI/A/" becomes "UI/A", and "///" becomes empty.
std::string strip_slashes(std::string text) {
    const std::size_t first = text.find_first_not_of('/');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of('/') - first + 1);
}

// Compares the last four characters, in lower case, with each ending, so an ending passed here
// must be four characters long and lower case. For example, "Sky.PNG" gives ".png". Text shorter
// than four characters is compared whole.
bool ends_with_any(std::string_view text, std::initializer_list<std::string_view> endings) {
    const std::string tail = lower_ascii(text.size() >= 4 ? text.substr(text.size() - 4) : text);
    for (const std::string_view ending : endings) {
        if (tail == ending) {
            return true;
        }
    }
    return false;
}

bool components_good(std::string_view path) {
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part =
            path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        // An empty part comes from a doubled, leading or trailing slash, or from an empty path:
        // "a//b", "/a" and "a/" all fail here.
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// The trimmed, non-empty items of a comma list.
std::vector<std::string_view> list_items(std::string_view value) {
    std::vector<std::string_view> items;
    std::size_t start = 0;
    // The bound is inclusive so that a value ending in a comma gets one last, empty item, which is
    // dropped: "a, ,b," gives "a" and "b". The views point into the value and must not outlive the
    // manifest text.
    while (start <= value.size()) {
        const std::size_t comma = value.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? value.size() : comma;
        const std::string_view item = trim(value.substr(start, end - start));
        if (!item.empty()) {
            items.push_back(item);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return items;
}

// Handles one key=value line. It holds the shared Manifest by reference, so the values of earlier
// lines are visible to later ones, as the check for a repeated movie needs.
class LineParser {
public:
    LineParser(Manifest& manifest, std::size_t number) : m_(manifest), n_(number) {}

    // Being noreturn lets the callers go straight on after a check, for instance using a find
    // result that would be npos had the check failed.
    [[noreturn]] void fail(const std::string& text) const {
        throw std::runtime_error("manifest line " + std::to_string(n_) + ": " + text);
    }

    // Expects the key trimmed and in lower case. A key that matches no branch is ignored, so
    // unknown keys do not refuse a manifest. The length tests ask for at least one character after
    // "notes." and "wide.", so a bare "notes." counts as unknown too.
    void apply(const std::string& key, std::string_view value) {
        if (key == "name") {
            m_.name = value;
        } else if (key == "version") {
            m_.version = value;
        } else if (key == "author") {
            m_.author = value;
        } else if (key == "description") {
            m_.description = value;
        } else if (key == "game_version") {
            m_.game_version = value;
        } else if (key == "platform") {
            m_.platform = lower_ascii(value);
        } else if (key.size() >= 7 && key.compare(0, 6, "notes.") == 0) {
            m_.notes[key.substr(6)] = value;
        } else if (key.size() >= 6 && key.compare(0, 5, "wide.") == 0) {
            wide(key, value);
        } else if (key == "priority") {
            priority(value);
        } else if (key == "enabled") {
            enabled(value);
        } else if (key == "audio_volume") {
            audio_volume(value);
        } else if (key == "overrides") {
            overrides(value);
        } else if (key == "audio_overrides") {
            audio_overrides(value);
        } else if (key == "movie_overrides") {
            movie_overrides(value);
        } else if (key == "data_overrides") {
            data_overrides(value);
        }
    }

private:
    void priority(std::string_view value) {
        // from_chars takes a leading "-" but not a "+", so the plus sign is dropped first.
        if (!value.empty() && value.front() == '+') {
            value.remove_prefix(1);
        }
        std::int32_t number = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), number, 10);
        // The end test refuses trailing text: "10x" parses as 10 but stops before the "x". A
        // number outside 32 bits, such as 3000000000, comes back as an error and is refused, not
        // wrapped.
        if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
            fail("priority must be an integer");
        }
        m_.priority = number;
    }

    void audio_volume(std::string_view value) {
        std::uint32_t number = 0;
        const bool digits =
            !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), number, 10);
        // 400 is accepted and 401 refused. A number too large for 32 bits is caught by the error
        // code, so it cannot wrap into the range.
        if (!digits || error != std::errc() || end != value.data() + value.size() || number > 400) {
            fail("audio_volume is a percent, 0..400");
        }
        m_.audio_volume = static_cast<std::int32_t>(number);
    }

    void enabled(std::string_view value) {
        const std::string word = lower_ascii(value);
        if (word == "1" || word == "true" || word == "yes") {
            m_.enabled = true;
        } else if (word == "0" || word == "false" || word == "no") {
            m_.enabled = false;
        } else {
            // An empty value ends here as well, so "enabled=" does not fall back to the default.
            fail("enabled must be 0 or 1");
        }
    }

    void overrides(std::string_view value) {
        std::vector<std::string> patterns;
        for (const std::string_view item : list_items(value)) {
            // Patterns are stored in one spelling, upper case without outer slashes. An item made
            // of slashes alone becomes empty and is skipped.
            const std::string pattern = strip_slashes(forward_slashes(upper_ascii(item)));
            if (pattern.empty()) {
                continue;
            }
            const std::size_t star = pattern.find('*');
            if (star != std::string::npos && star != pattern.size() - 1) {
                fail("overrides patterns take '*' only at the end ('" + pattern + "')");
            }
            patterns.push_back(pattern);
        }
        // An empty list would mean "no restriction" to overrides_allow, so a line that yields no
        // pattern is refused and cannot quietly allow everything.
        if (patterns.empty()) {
            fail("overrides is empty");
        }
        m_.overrides = std::move(patterns);
    }

    // Works on a local list and stores it once all items have passed. The paths keep their letter
    // case, unlike override patterns.
    void wide(const std::string& key, std::string_view value) {
        std::vector<std::string> images;
        for (const std::string_view item : list_items(value)) {
            const std::string path = forward_slashes(item);
            if (!ends_with_any(path, {".png", ".dds"})) {
                fail(key + " images are .png or .dds ('" + path + "')");
            }
            if (!is_path_inside_mod(path)) {
                fail(key + " images are paths inside the mod's folder ('" + path + "')");
            }
            images.push_back(path);
        }
        if (images.empty()) {
            fail(key + " is empty");
        }
        // Drops the five characters of "wide.", so "wide.title" is stored under "title".
        m_.wide[key.substr(5)] = std::move(images);
    }

    void audio_overrides(std::string_view value) {
        const std::vector<std::string_view> items = list_items(value);
        if (items.empty()) {
            fail("audio_overrides is empty");
        }
        // Items are appended, not assigned, because this key may stand on several lines. The order
        // of the manifest is kept, and the same target may occur more than once.
        for (const std::string_view item : items) {
            // Splits at the first "=", so a file name may contain another one.
            const std::size_t equals = item.find('=');
            if (equals == std::string_view::npos) {
                fail("audio_overrides items are <target>=<file> ('" + std::string(item) + "')");
            }
            const std::string target =
                strip_slashes(forward_slashes(upper_ascii(trim(item.substr(0, equals)))));
            const std::string file = forward_slashes(trim(item.substr(equals + 1)));
            if (target.empty() || target.find_first_of("*:") != std::string::npos ||
                !components_good(target)) {
                fail("audio_overrides target '" + target +
                     "' is not a sound key, bank sound or key end");
            }
            // Refuses a target made of digits alone: "12" fails, while "WEPS.BNK/12" passes
            // because it has other characters.
            if (target.find_first_not_of("0123456789") == std::string::npos) {
                fail("audio_overrides target '" + target +
                     "' is a bare sample number (every bank's); name the bank: WEPS.BNK/" + target);
            }
            if (!ends_with_any(file, {".wav", ".ogg"})) {
                fail("audio_overrides files are .wav or .ogg ('" + file + "')");
            }
            if (!is_path_inside_mod(file)) {
                fail("audio_overrides files are paths inside the mod's folder ('" + file + "')");
            }
            m_.audio_overrides.emplace_back(target, file);
        }
    }

    void movie_overrides(std::string_view value) {
        const std::vector<std::string_view> items = list_items(value);
        if (items.empty()) {
            fail("movie_overrides is empty");
        }
        for (const std::string_view item : items) {
            const std::size_t equals = item.find('=');
            if (equals == std::string_view::npos) {
                fail("movie_overrides items are <MOVIE>=<file>[+<file>...] ('" + std::string(item) +
                     "')");
            }
            MovieOverride movie;
            movie.name = upper_ascii(trim(item.substr(0, equals)));
            // A name without a dot gets the ending: "intro" becomes "INTRO.MVX". An empty name
            // becomes ".MVX" and fails the length test below.
            if (movie.name.empty() || movie.name.find('.') == std::string::npos) {
                movie.name += ".MVX";
            }
            const std::string& name = movie.name;
            // The only dot allowed is the one that starts ".MVX", so "INTRO.M2V" and "A.B.MVX" are
            // both refused.
            if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".MVX") != 0 ||
                name.find_first_of("/\\*:") != std::string::npos ||
                name.find('.') != name.size() - 4) {
                fail("movie_overrides target '" + name +
                     "' is not a movie name (INTRO or INTRO.MVX)");
            }
            // Looks at the movies of earlier lines too, since this key may be repeated and the set
            // of seen keys does not cover it.
            for (const MovieOverride& earlier : m_.movie_overrides) {
                if (earlier.name == name) {
                    fail("movie_overrides " + name + " is given twice");
                }
            }
            std::string_view files = item.substr(equals + 1);
            // Takes the files one "+" at a time. For "INTRO=a.m2v+b.wav" the first round passes on
            // "a.m2v" and the second "b.wav", where plus is npos and substr takes the rest. Empty
            // pieces are skipped, so "a.m2v+" is accepted.
            while (true) {
                const std::size_t plus = files.find('+');
                const std::string piece = forward_slashes(trim(files.substr(0, plus)));
                if (!piece.empty()) {
                    movie_piece(movie, piece);
                }
                if (plus == std::string_view::npos) {
                    break;
                }
                files.remove_prefix(plus + 1);
            }
            if (movie.picture.empty() && movie.sound.empty() && movie.subtitles.empty()) {
                fail("movie_overrides " + name + " names no file");
            }
            m_.movie_overrides.push_back(std::move(movie));
        }
    }

    // The ending alone decides which of the three fields a file fills. The last branch throws, so
    // slot is set whenever the code below the chain is reached.
    void movie_piece(MovieOverride& movie, const std::string& piece) {
        std::string* slot = nullptr;
        const char* plural = "";
        if (ends_with_any(piece, {".m2v", ".mpv", ".mvx", ".mp4", ".m4v", ".mov"})) {
            slot = &movie.picture;
            plural = "pictures";
        } else if (ends_with_any(piece, {".wav", ".ogg"})) {
            slot = &movie.sound;
            plural = "sounds";
        } else if (ends_with_any(piece, {".sub"})) {
            slot = &movie.subtitles;
            plural = "subtitle files";
        } else {
            fail(
                "movie_overrides files are .m2v / .mpv / .mvx / .mp4 / .m4v / .mov (picture), .wav "
                "/ .ogg "
                "(sound) or .sub ('" +
                piece + "')");
        }
        if (!is_path_inside_mod(piece)) {
            fail("movie_overrides files are paths inside the mod's folder ('" + piece + "')");
        }
        // A filled slot means an earlier piece had the same kind, such as "a.wav+b.ogg". It is
        // refused, as overwriting would lose the first file.
        if (!slot->empty()) {
            fail("movie_overrides " + movie.name + " has two " + plural);
        }
        *slot = piece;
    }

    void data_overrides(std::string_view value) {
        std::vector<std::string> paths;
        for (const std::string_view item : list_items(value)) {
            const std::string path = forward_slashes(item);
            if (!ends_with_any(path, {".ini"})) {
                fail("data_overrides files are .ini ('" + path + "')");
            }
            if (!is_path_inside_mod(path)) {
                fail("data_overrides files are paths inside the mod's folder ('" + path + "')");
            }
            // Paths are compared exactly, letter case included.
            for (const std::string& earlier : paths) {
                if (earlier == path) {
                    fail("data_overrides " + path + " is given twice");
                }
            }
            paths.push_back(path);
        }
        if (paths.empty()) {
            fail("data_overrides is empty");
        }
        m_.data_overrides = std::move(paths);
    }

    Manifest& m_;
    // Counted from 1, for error messages.
    std::size_t n_;
};

}  // namespace

// Separators must already be "/": "a\b" would count as a single component, which is why the
// callers above run forward_slashes first. Refusing ":" also keeps out drive paths such as "C:/x".
bool is_path_inside_mod(std::string_view path) {
    return !path.empty() && path.front() != '/' && path.find(':') == std::string_view::npos &&
           components_good(path);
}

Manifest parse_manifest(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Manifest manifest;
    std::set<std::string> seen;
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // Without a final line feed, find gives npos and the minimum takes the end of the text;
        // start then passes the size and the loop ends.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        // Blank and comment lines are counted too, so the number in a message matches the line in
        // a text editor.
        ++number;
        // The byte-order mark is not white space, so the trim leaves it in place. Unless it is
        // removed here, it would become part of the first key. The second trim drops blanks that
        // followed it.
        if (number == 1 && line.size() > 2 && line.substr(0, 3) == "\xEF\xBB\xBF") {
            line = trim(line.substr(3));
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t equals = line.find('=');
        LineParser parser(manifest, number);
        if (equals == std::string_view::npos) {
            parser.fail("expected key=value");
        }
        const std::string key = lower_ascii(trim(line.substr(0, equals)));
        if (key.empty()) {
            parser.fail("empty key");
        }
        // Other keys assign their value, so a second line would silently replace the first; the
        // two exempt keys append. An unknown key given twice is refused as well.
        if (key != "audio_overrides" && key != "movie_overrides" && !seen.insert(key).second) {
            parser.fail("repeated key '" + key + "'");
        }
        parser.apply(key, trim(line.substr(equals + 1)));
    }
    // Checked after the loop because the name may stand on any line. "name=" with no value is
    // refused too.
    if (manifest.name.empty()) {
        throw std::runtime_error("manifest has no name");
    }
    return manifest;
}

}  // namespace tovik::mods

namespace tovik::mods {

std::string override_match_key(std::string_view text) {
    std::string key;
    key.reserve(text.size());
    for (char c : text) {
        // Changes the letters a to z and leaves other bytes alone, so the result does not depend
        // on a locale.
        key += c == '\\' ? '/' : (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    key.erase(0, key.find_first_not_of('/') == std::string::npos ? key.size()
                                                                 : key.find_first_not_of('/'));
    for (std::string_view folder : {"TEXTURES/", "MODELS/", "SOUNDS/", "FILES/"}) {
        if (key.starts_with(folder)) {
            key.erase(0, folder.size());
            // One folder at most is removed: "TEXTURES/MODELS/X" keeps "MODELS/X".
            break;
        }
    }
    if (!key.ends_with("*")) {
        for (std::string_view ending : {".PNG", ".DDS", ".GLTF", ".GLB", ".WAV", ".OGG"}) {
            // The size test keeps a key that is nothing but an ending, such as ".PNG", from
            // becoming empty.
            if (key.ends_with(ending) && key.size() > ending.size()) {
                key.resize(key.size() - ending.size());
                break;
            }
        }
    }
    return key;
}

bool Manifest::overrides_allow(std::string_view key) const {
    if (overrides.empty()) {
        return true;
    }
    const std::string wanted = override_match_key(key);
    for (const std::string& pattern : overrides) {
        const std::string form = override_match_key(pattern);
        if (form.ends_with("*")) {
            // The prefix is the pattern without its star, so "UI/BU*" allows "UI/BUTTON".
            if (wanted.starts_with(std::string_view(form).substr(0, form.size() - 1))) {
                // Asking for a "/" right after the pattern keeps matches on whole components: "UI"
                // allows "UI" and "UI/A" but not "UIX".
                return true;
            }
        } else if (wanted == form || (wanted.starts_with(form) && wanted.size() > form.size() &&
                                      wanted[form.size()] == '/')) {
            return true;
        }
    }
    return false;
}

}  // namespace tovik::mods
