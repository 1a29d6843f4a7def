/*
 * Settles which sizes and digests a disc is compared with, drawing on three sources.
 * disc_image_check prefers the test environment variable; without it, supported_disc_values
 * supplies the identity file's values, or the built-in ones when that file does not exist. The
 * file is loaded once and its outcome, good or bad, is kept, so later changes to the file or the
 * current folder have no effect. Malformed input from either outside source throws instead of
 * falling back to another source.
 */
#include "disc_identity.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace tovik {

namespace {

// Data-check values of the supported disc, kept together. The digests and
// sizes are filled in from the disc itself; until then they are empty, which
// no image or executable can match, so nothing is accepted by mistake.
constexpr std::uint64_t image_size = 0;
constexpr const char* image_digest = "";
constexpr const char* boot_executable = "QRVM_518.30";
constexpr const char* executable_digest = "";
constexpr std::uint64_t executable_size = 0;

SupportedDiscValues built_in_values() {
    return SupportedDiscValues{
        DiscIdentity{image_digest, boot_executable, executable_digest, executable_size}, image_size,
        false};
}

const std::string identity_form =
    "it holds four lines, image_size=, image_sha256=, executable_size= and executable_sha256=, "
    "each with its value (research/REQUIRED_DISC.md)";

// Returns the exception for the caller to throw. The reason must be a verb phrase that continues
// the sentence, such as "cannot be read".
std::runtime_error bad_identity(const std::string& reason) {
    return std::runtime_error(std::string("The disc identity ") + disc_identity_file +
                              " in the game folder " + reason + ": " + identity_form + ".");
}

// A size of 1 to 19 decimal digits that is not 0.
bool parse_size(std::string_view text, std::uint64_t& size) {
    // Nineteen digits always fit: the largest such number is just under 10^19, and 64 unsigned
    // bits reach about 1.8 * 10^19.
    if (text.empty() || text.size() > 19) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    return error == std::errc{} && end == text.data() + text.size() && size != 0;
}

// 64 hexadecimal digits of either case, stored lower-case.
bool parse_digest(std::string_view text, std::string& digest) {
    if (text.size() != 64) return false;
    // A bad digit further on leaves the digest partly filled, so the output counts only when the
    // result is true.
    digest.clear();
    for (char c : text) {
        // The cast matters because isxdigit is undefined for negative values, which a plain char
        // can hold.
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        digest += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return true;
}

}  // namespace

SupportedDiscValues parse_disc_identity_file(std::string_view text) {
    if (text.size() > disc_identity_file_limit) {
        throw bad_identity("is larger than an identity can be");
    }
    constexpr const char* keys[] = {"image_size=", "image_sha256=", "executable_size=",
                                    "executable_sha256="};
    SupportedDiscValues values = built_in_values();
    values.from_install_file = true;
    std::string_view rest = text;
    for (int line = 0; line < 4; ++line) {
        const std::string number = std::to_string(line + 1);
        if (rest.empty()) {
            throw bad_identity("ends before line " + number);
        }
        std::size_t end = rest.find('\n');
        // Without a newline, end is npos: substr then takes all that is left, and the next
        // statement empties rest.
        std::string_view content = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
        const std::string_view key = keys[line];
        // The key must match exactly, in case and without leading spaces. A line shorter than its
        // key simply compares unequal.
        if (content.substr(0, key.size()) != key) {
            throw bad_identity("has no " + std::string(key) + " at the start of line " + number);
        }
        const std::string_view value = content.substr(key.size());
        const bool ok = line == 0   ? parse_size(value, values.image_size)
                        : line == 1 ? parse_digest(value, values.identity.image_digest)
                        : line == 2 ? parse_size(value, values.identity.executable_size)
                                    : parse_digest(value, values.identity.executable_digest);
        if (!ok) {
            throw bad_identity("has a bad value on line " + number + " (" +
                               (line % 2 == 0 ? "a size in bytes of 1 to 19 digits, not 0"
                                              : "a SHA-256 of 64 hexadecimal digits") +
                               ")");
        }
    }
    // Only the fourth line's own newline may follow it; even one blank line more leaves rest
    // non-empty and is refused.
    if (!rest.empty()) {
        throw bad_identity("holds more than four lines");
    }
    // The executable is a file inside the image, so sizes that are each valid can still contradict
    // one another.
    if (values.identity.executable_size >= values.image_size) {
        throw bad_identity("gives a boot executable no smaller than the whole image");
    }
    return values;
}

SupportedDiscValues load_supported_disc(const std::filesystem::path& install_folder) {
    namespace fs = std::filesystem;
    const fs::path path = install_folder / fs::path(disc_identity_file).make_preferred();
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A missing file may set the error code as well, so this test must come before the one on
    // error.
    if (status.type() == fs::file_type::not_found) {
        return built_in_values();
    }
    if (error || !fs::is_regular_file(status)) {
        throw bad_identity("is not a file that can be read");
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        throw bad_identity("cannot be opened: check that your user account may read it");
    }
    // One byte past the limit tells a file that is too large from one that
    // fills it exactly.
    std::string text(disc_identity_file_limit + 1, '\0');
    // A file shorter than the buffer ends the read with eofbit and failbit set, which is the
    // normal case here; only badbit means a real read error.
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (stream.bad()) {
        throw bad_identity("cannot be read");
    }
    // Cuts the buffer to what was read. An oversized file leaves 513 bytes, which the parser's
    // limit check refuses.
    text.resize(static_cast<std::size_t>(stream.gcount()));
    return parse_disc_identity_file(text);
}

const SupportedDiscValues& supported_disc_values() {
    struct Loaded {
        SupportedDiscValues values;
        std::string error;
    };
    // The initializer runs once, even with several threads calling. It catches failures because an
    // exception leaving it would keep the static uninitialized and make the next call read the
    // file again.
    static const Loaded loaded = [] {
        try {
            return Loaded{load_supported_disc(std::filesystem::current_path()), {}};
        } catch (const std::exception& failure) {
            // The values only fill the slot here: the message makes the check below throw before
            // they are returned.
            return Loaded{built_in_values(), failure.what()};
        }
    }();
    if (!loaded.error.empty()) {
        throw std::runtime_error(loaded.error);
    }
    return loaded.values;
}

DiscIdentity supported_disc_identity() {
    return supported_disc_values().identity;
}

DiscImageCheck parse_test_disc_identity(std::string_view text) {
    const auto bad = [] {
        return std::runtime_error(std::string(test_disc_identity_variable) +
                                  " must be a size in bytes and a SHA-256 of 64 hex digits, "
                                  "separated by one space.");
    };
    // Splits at the first space; a second one would end up in the digest part and fail its length
    // or digit check.
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) throw bad();
    const std::string_view size_text = text.substr(0, space);
    const std::string_view digest_text = text.substr(space + 1);
    DiscImageCheck check;
    const auto [end, error] =
        std::from_chars(size_text.data(), size_text.data() + size_text.size(), check.size);
    // Comparing end with the end of the text rejects trailing characters, as in "12x"; a number
    // too large for 64 bits comes back as an error code.
    if (size_text.empty() || error != std::errc{} || end != size_text.data() + size_text.size()) {
        throw bad();
    }
    if (digest_text.size() != 64) throw bad();
    for (char c : digest_text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) throw bad();
        check.digest += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    check.from_test_switch = true;
    return check;
}

DiscImageCheck disc_image_check() {
    // The variable is read anew at each call, and when it is set the identity file is not
    // consulted. Set but empty, it still counts as set and throws.
    if (const char* value = std::getenv(test_disc_identity_variable)) {
        return parse_test_disc_identity(value);
    }
    const SupportedDiscValues& values = supported_disc_values();
    return DiscImageCheck{values.image_size, values.identity.image_digest, false,
                          values.from_install_file};
}

}  // namespace tovik
