/*
 * Turns the disc's executable and animation archives into four texts, stores them in a folder and
 * later tells whether that folder still fits the disc. The build reads everything with the
 * disc-only switch on and finishes all texts in memory before write_derived_data touches the
 * folder. The stamp acts as the commit mark: it is removed first and written last, with folder
 * syncs in between, and derived_data_current compares it byte for byte. The functions at the end
 * fix the exact form of strings, numbers and line ends in the output.
 */
#include "derived_data.h"

#include "derived_tuning.h"
#include "disc_image.h"
#include "elf_image.h"
#include "file_operations.h"
#include "graph_manifest_writer.h"
#include "sha256.h"

#include <charconv>
#include <fstream>
#include <span>
#include <stdexcept>
#include <system_error>

namespace tovik::derived {

namespace fs = std::filesystem;

namespace {

const char* const stamp_name = "derived.stamp";

// Flushing a file does not by itself make its name, or the removal of a name, durable; that takes
// a sync of the folder.
void sync_derived_folder(const fs::path& folder) {
    if (const std::error_code error = file_operations().sync_folder(folder))
        throw std::runtime_error("Write failed: " + folder.string() + ": " + file_error_cause(error));
}

// Serves the disc's own files for the length of a build, whatever way it ends.
class DiscOnlyScope {
public:
    // exchange sets the switch and fetches its old value in one step. Restoring that value instead
    // of false keeps the switch on when it was already on before the scope.
    explicit DiscOnlyScope(DiscImage& disc) : disc_(disc), saved_(disc.disc_only.exchange(true)) {}
    ~DiscOnlyScope() { disc_.disc_only.store(saved_); }
    // A copy would restore the switch a second time, at the end of its own life.
    DiscOnlyScope(const DiscOnlyScope&) = delete;
    DiscOnlyScope& operator=(const DiscOnlyScope&) = delete;

private:
    DiscImage& disc_;
    bool saved_;
};

// The size is compared first, so a file of the wrong length is refused without hashing it. Both
// must match before the bytes are parsed as an image.
std::vector<std::uint8_t> read_boot_executable(DiscImage& disc, const DiscIdentity& identity) {
    std::vector<std::uint8_t> bytes = disc.read(disc.file({identity.boot_executable}));
    if (bytes.size() != identity.executable_size ||
        sha256_of_bytes(bytes) != identity.executable_digest) {
        throw std::runtime_error("Unsupported embedded executable fingerprint");
    }
    return bytes;
}

const DiscPath clip_archive = {"GAMEDATA", "COMMON", "SKA.HOG"};
const DiscPath motion_archive = {"GAMEDATA", "COMMON", "SKAS.HOG"};

// Every clip header of the clip archive, in archive order.
std::vector<ClipInfo> read_clip_table(DiscImage& disc) {
    std::vector<ClipInfo> clips;
    for (const HogEntry& member : disc.hog_entries(clip_archive)) {
        // Only the 20 header bytes of each member are read, not the clip itself. For a shorter
        // member that fixed read would run past its end.
        if (member.extent.size < 20) {
            throw std::runtime_error("Truncated animation clip header");
        }
        const std::vector<std::uint8_t> header = disc.read(Extent{member.extent.offset, 20});
        clips.push_back(read_clip_header(member.name, header));
    }
    return clips;
}

DerivedTexts build_texts(DiscImage& disc, const DiscIdentity& identity, const ElfImage& image) {
    const std::vector<ClipInfo> clips = read_clip_table(disc);
    const std::vector<std::uint8_t> male = disc.read_hog_member(motion_archive, "MALE.SKAS");
    const std::vector<std::uint8_t> female = disc.read_hog_member(motion_archive, "FEMALE.SKAS");
    return build_derived_texts(image, clips, male, female, identity);
}

}  // namespace

DerivedTexts build_derived_texts(const ElfImage& image, const std::vector<ClipInfo>& clips,
                                 std::span<const std::uint8_t> male_motions,
                                 std::span<const std::uint8_t> female_motions,
                                 const DiscIdentity& identity) {
    DerivedTexts texts;
    // The three arrays run in parallel: index 0 is male and 1 female in each, so a change of order
    // must be made in all of them.
    std::string* const graphs[] = {&texts.graph, &texts.female_graph};
    const std::span<const std::uint8_t> lists[] = {male_motions, female_motions};
    const char* const sources[] = {"MALE.SKAS", "FEMALE.SKAS"};
    for (int i = 0; i < 2; ++i) {
        // The first two digests are the same for both manifests; the third belongs to the list
        // this graph is made from.
        const ManifestProvenance provenance{identity.image_digest, identity.executable_digest,
                                            sha256_of_bytes(lists[i])};
        *graphs[i] =
            graph_manifest_text(image, parse_skas(lists[i]), clips, provenance, sources[i]);
    }
    texts.actor_tuning = actor_tuning_text(image);
    texts.navigation_tuning = navigation_tuning_text(image);
    return texts;
}

// Only joins names and touches no disk, so it also serves for a folder that does not exist yet.
DerivedDataPaths derived_data_paths(const fs::path& folder) {
    return DerivedDataPaths{folder / "graph.manifest", folder / "female.manifest",
                            folder / "actor.tuning", folder / "navigation.tuning"};
}

DerivedDataPaths build_derived_data(DiscImage& disc, const DiscIdentity& identity,
                                    const fs::path& folder) {
    // Declared outside the block so that the texts outlive it. At the closing brace the image and
    // the executable are released and the disc's switch is restored, before any writing starts.
    DerivedTexts texts;
    {
        DiscOnlyScope disc_only(disc);
        const std::vector<std::uint8_t> executable = read_boot_executable(disc, identity);
        const ElfImage image{std::vector<std::uint8_t>(executable)};
        texts = build_texts(disc, identity, image);
    }
    return write_derived_data(folder, texts, identity);
}

DerivedDataPaths write_derived_data(const fs::path& folder, const DerivedTexts& texts,
                                    const DiscIdentity& identity) {
    std::error_code error;
    // A folder that already exists is not an error.
    fs::create_directories(folder, error);
    if (error) {
        throw fs::filesystem_error("create_directories", folder, error);
    }
    const DerivedDataPaths paths = derived_data_paths(folder);
    const fs::path stamp = folder / stamp_name;
    // A missing stamp is not an error either, so a first build passes. From here until the stamp
    // is written again, a failure leaves the folder without one, and the next check finds it
    // stale.
    fs::remove(stamp, error);
    if (error) {
        throw fs::filesystem_error("remove", stamp, error);
    }
    // The old stamp is gone from the disk before any file it vouched for
    // is cut short.
    sync_derived_folder(folder);
    write_derived_file(paths.graph, to_crlf(texts.graph));
    write_derived_file(paths.female_graph, to_crlf(texts.female_graph));
    write_derived_file(paths.actor_tuning, to_crlf(texts.actor_tuning));
    write_derived_file(paths.navigation_tuning, to_crlf(texts.navigation_tuning));
    // The files' names reach the disk before the stamp that vouches for
    // them, and the stamp's own name after it.
    sync_derived_folder(folder);
    // Written without to_crlf, because derived_data_current compares the raw bytes with the same
    // derived_stamp_text; converted line ends would never match.
    write_derived_file(stamp, derived_stamp_text(identity));
    sync_derived_folder(folder);
    return paths;
}

// The four files are checked for presence and type, not content, so one edited by hand still
// counts as current while the stamp matches.
bool derived_data_current(const DerivedDataPaths& paths, const DiscIdentity& identity) {
    for (const fs::path* path :
         {&paths.graph, &paths.female_graph, &paths.actor_tuning, &paths.navigation_tuning}) {
        std::error_code error;
        const fs::file_status status = fs::status(*path, error);
        // Tested before error, because the library may set error for a missing file too, and that
        // has to answer false instead of throwing. Other failures, such as a denied permission, do
        // throw.
        if (status.type() == fs::file_type::not_found) {
            return false;
        }
        if (error) {
            throw fs::filesystem_error("status", *path, error);
        }
        if (status.type() != fs::file_type::regular) {
            return false;
        }
    }
    // Unbuffered: the stamp is read with one call, and the check runs on
    // every start.
    std::ifstream stamp;
    // Comes before open because a buffer request on a file that is already open may be ignored.
    stamp.rdbuf()->pubsetbuf(nullptr, 0);
    stamp.open(paths.graph.parent_path() / stamp_name, std::ios::binary);
    if (!stamp) {
        return false;
    }
    // A stamp that opens but cannot be read (a folder of that name, a read
    // error) is stale like a missing one.
    const std::string expected = derived_stamp_text(identity);
    // One byte longer than expected, so that a stamp with trailing data shows up: it fills the
    // extra byte and the strings differ in length. A correct stamp stops one byte short.
    std::string content(expected.size() + 1, '\0');
    try {
        stamp.read(content.data(), static_cast<std::streamsize>(content.size()));
    } catch (const std::ios_base::failure&) {
        return false;
    }
    // Asks for bad and not for fail, since reading a correct stamp also hits the end of the file
    // and sets the fail bit.
    if (stamp.bad()) {
        return false;
    }
    // Cuts off the zero padding, leaving just the bytes that were read.
    content.resize(static_cast<std::size_t>(stamp.gcount()));
    return content == expected;
}

// The first line takes part in the comparison, so changing its number makes every existing cache
// stale.
std::string derived_stamp_text(const DiscIdentity& identity) {
    return "TOVIK_DERIVED_DATA 1\n" + identity.image_digest + "\n" + identity.executable_digest +
           "\n";
}

namespace {

// The errors an open answers before a byte is written: the file was never
// opened. Any other one (no space, an input/output error) came while the
// bytes went out or were flushed.
bool is_open_failure(const std::error_code& error) {
    for (const std::errc code :
         {std::errc::is_a_directory, std::errc::no_such_file_or_directory, std::errc::not_a_directory,
          std::errc::permission_denied, std::errc::operation_not_permitted, std::errc::read_only_file_system,
          std::errc::too_many_symbolic_link_levels, std::errc::filename_too_long,
          std::errc::invalid_argument}) {
        // Comparing with std::errc goes through the error's category, so a system-specific code
        // matches its portable meaning.
        if (error == code) return true;
    }
    return false;
}

}  // namespace

// The bytes go out as given; a caller that wants CR LF line ends converts the text first.
void write_derived_file(const fs::path& path, std::string_view text) {
    // Flushed to the disk before it closes: the stamp written after the
    // files must never reach the disk before them.
    const std::error_code error = file_operations().write_file(
        path, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    if (!error) return;
    throw std::runtime_error((is_open_failure(error) ? "Cannot write " : "Write failed: ") + path.string() +
                             ": " + file_error_cause(error));
}

// Expects bare line feeds: "a\nb\n" grows from 4 to 6 bytes, but an existing "\r\n" would become
// "\r\r\n".
std::string to_crlf(std::string_view text) {
    std::string result;
    // The extra sixteenth is an estimate that saves reallocations; text with shorter lines still
    // works, as the string grows.
    result.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') {
            result.push_back('\r');
        }
        result.push_back(c);
    }
    return result;
}

std::string quote_manifest_string(std::string_view bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string result = "\"";
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xE9 would be negative and slip past the test for
        // 0x80 and above.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '"':
                result += "\\\"";
                break;
            case '\\':
                result += "\\\\";
                break;
            case '\n':
                result += "\\n";
                break;
            case '\r':
                result += "\\r";
                break;
            case '\t':
                result += "\\t";
                break;
            case '\b':
                result += "\\b";
                break;
            case '\f':
                result += "\\f";
                break;
            default:
                if (byte >= 0x80) {
                    throw std::runtime_error("Derived data: non-ASCII name");
                }
                if (byte < 0x20) {
                    result += "\\u00";
                    result.push_back(hex[byte >> 4]);
                    result.push_back(hex[byte & 15]);
                } else {
                    result.push_back(c);
                }
        }
    }
    result.push_back('"');
    return result;
}

// Nine significant digits are enough to tell any two floats apart. 0.1 prints as 0.100000001,
// because it is rounded to a float first, and 1.0 prints as 1.
std::string format_real(double value) {
    // The general form with a precision is specified to equal printf's %.9g.
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, static_cast<double>(static_cast<float>(value)),
                      std::chars_format::general, 9);
    // to_chars writes no terminating zero, so the length comes from result.ptr.
    return std::string(text, result.ptr);
}

// There is no padding: 0x00100000 prints as 0x100000. Zero needs its own branch because it carries
// no prefix. The longest result is 10 characters, which fits the buffer.
std::string format_address(std::uint32_t value) {
    if (value == 0) {
        return "0";
    }
    char text[16] = {'0', 'x'};
    const auto result = std::to_chars(text + 2, text + sizeof text, value, 16);
    return std::string(text, result.ptr);
}

std::string sha256_of_bytes(std::span<const std::uint8_t> bytes) {
    return sha256_hex(bytes);
}

}  // namespace tovik::derived
