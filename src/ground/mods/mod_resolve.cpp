/*
 * Finds the bytes that mods supply for a file and merges single replaced members into HOG
 * archives. resolve_bytes starts from a mod's whole file or, failing that, from the source reader.
 * If mods also have files below the key, it lists them with replaced_members, calls itself for
 * each one and passes the results to rebuild_hog. Reads go through read_mod_file, which handles
 * both zipped and plain files and applies the size limit. Errors are thrown, except that a base
 * which is no HOG, or a name it does not contain, is logged and skipped.
 */
#include "mod_resolve.h"

#include "binary_writer.h"
#include "zip_archive.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>

namespace tovik::mods {

namespace {

// Room for five 4-byte words; the layout is read from those at 4, 8, 12 and 16.
constexpr std::uint64_t hog_header_size = 20;
// Bounds the count read from the file before memory is reserved for it.
constexpr std::uint32_t max_hog_members = 100000;
// Offsets are stored as 32-bit words, so this is the largest that can be written.
constexpr std::uint64_t max_relative_offset = 0xFFFFFFFFu;

[[noreturn]] void mod_resolve_fail(const std::string& message) {
    throw std::runtime_error(message);
}

std::uint32_t hog_word(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    // Testing the position first keeps the subtraction from wrapping below zero.
    if (at > bytes.size() || bytes.size() - at < 4) {
        mod_resolve_fail("HOG read past its end");
    }
    // Lowest byte first: 10 08 00 00 in hexadecimal gives 0x0810, or 2064. Each byte is widened
    // before its shift so the top one cannot overflow a signed int.
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

// Positions in a HOG, held in 64 bits although the file stores 32, so that sums such as data plus
// an offset cannot wrap.
struct HogLayout {
    std::uint64_t count = 0;
    // Start of count + 1 offsets, the last one marking the end of the final member.
    std::uint64_t table = 0;
    // Start of the member names, one after another, each ended by a zero byte.
    std::uint64_t names = 0;
    // Start of the member data; the offsets in the table count from here.
    std::uint64_t data = 0;
};

HogLayout read_hog_layout(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < hog_header_size) {
        mod_resolve_fail("Truncated HOG header");
    }
    HogLayout layout{hog_word(bytes, 4), hog_word(bytes, 8), hog_word(bytes, 12),
                     hog_word(bytes, 16)};
    // The parts must follow one another as header, table, names, data. With two members and a
    // table at 20, the three offsets take 12 bytes, so the names may start at 32 at the earliest.
    // A count of at least one lets rebuild_hog use the last member freely.
    if (layout.count == 0 || layout.count > max_hog_members || layout.table < hog_header_size ||
        layout.table >= layout.names || layout.names > layout.data || layout.data > bytes.size() ||
        layout.table + 4 * (layout.count + 1) > layout.names) {
        mod_resolve_fail("Invalid HOG index bounds");
    }
    return layout;
}

std::string mod_name(const FileEntry& entry) {
    return entry.mod != nullptr ? entry.mod->name : std::string();
}

}  // namespace

// Walks the offset table and the name list side by side, so the nth name belongs to the nth
// offset.
std::vector<HogMember> read_hog_index(std::span<const std::uint8_t> bytes) {
    const HogLayout layout = read_hog_layout(bytes);
    if (hog_word(bytes, layout.table) != 0) {
        mod_resolve_fail("HOG first offset is not zero");
    }
    std::vector<HogMember> members;
    members.reserve(layout.count);
    std::uint64_t cursor = layout.names;
    for (std::uint64_t i = 0; i < layout.count; ++i) {
        const std::uint64_t start = hog_word(bytes, layout.table + 4 * i);
        const std::uint64_t end = hog_word(bytes, layout.table + 4 * (i + 1));
        // A member ends where the next one starts, so its size includes any padding between them:
        // offsets 0, 2048 and 3000 give sizes 2048 and 952. Equal offsets make an empty member.
        if (start > end || layout.data + end > bytes.size()) {
            mod_resolve_fail("HOG member outside archive");
        }
        std::string name;
        while (cursor < layout.data && bytes[cursor] != 0) {
            const std::uint8_t c = bytes[cursor];
            if (c < 0x20 || c > 0x7E) {
                mod_resolve_fail("Invalid HOG member name");
            }
            name += static_cast<char>(c);
            ++cursor;
        }
        // The second test catches a name that runs up to the data without its zero byte.
        if (name.empty() || cursor >= layout.data) {
            mod_resolve_fail("Unterminated HOG member name");
        }
        ++cursor;
        members.push_back({std::move(name), layout.data + start, end - start});
    }
    return members;
}

// Replacements are looked up by the exact member name, and one that matches no member has no
// effect. Names and member order stay the same, so the data still starts at the same position.
std::vector<std::uint8_t> rebuild_hog(
    std::span<const std::uint8_t> bytes,
    const std::map<std::string, std::vector<std::uint8_t>>& replacements) {
    const std::vector<HogMember> members = read_hog_index(bytes);
    const HogLayout layout = read_hog_layout(bytes);

    // The largest power of two up to 2048 dividing every relative offset.
    std::uint64_t alignment = 2048;
    for (const HogMember& member : members) {
        // For example, relative offsets 0, 2048 and 5120 give 1024, since 5120 is not a multiple
        // of 2048.
        while (alignment > 1 && (member.offset - layout.data) % alignment != 0) {
            alignment /= 2;
        }
    }

    // An upper bound used for the reservation: a full alignment step is counted for each member,
    // more than the padding can take.
    std::uint64_t total =
        layout.data + (bytes.size() - (members.back().offset + members.back().size));
    for (const HogMember& member : members) {
        const auto found = replacements.find(member.name);
        total += (found != replacements.end() ? found->second.size() : member.size) + alignment;
    }
    std::vector<std::uint8_t> out;
    out.reserve(total);
    // Copies the header, table and names as they are; the offsets in the table are overwritten one
    // by one below.
    out.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(layout.data));
    // Measures what has been written so far, so it must be called before a member's bytes are
    // added to get the start of that member.
    const auto relative_length = [&] {
        const std::uint64_t length = out.size() - layout.data;
        if (length > max_relative_offset) {
            mod_resolve_fail("Rebuilt HOG exceeds 4 GiB");
        }
        return static_cast<std::uint32_t>(length);
    };
    for (std::size_t i = 0; i < members.size(); ++i) {
        const HogMember& member = members[i];
        put_u32_at(out, layout.table + 4 * i, relative_length());
        const auto found = replacements.find(member.name);
        if (found != replacements.end()) {
            out.insert(out.end(), found->second.begin(), found->second.end());
        } else {
            const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(member.offset);
            out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(member.size));
        }
        if (i + 1 < members.size()) {
            const std::uint64_t length = out.size() - layout.data;
            // Pads with zeros to the next boundary: at alignment 2048, a length of 3000 has
            // remainder 952 and gets 1096 bytes, reaching 4096. The outer remainder turns a full
            // step into 0 when the length already fits. The last member gets no padding, so the
            // closing offset is its true end.
            out.resize(out.size() + (alignment - length % alignment) % alignment, 0);
        }
    }
    put_u32_at(out, layout.table + 4 * members.size(), relative_length());
    // Bytes that followed the last member in the old archive are carried over behind the new one.
    const std::uint64_t end = layout.data + hog_word(bytes, layout.table + 4 * layout.count);
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end());
    return out;
}

std::vector<std::string> replaced_members(const ModSet& set, const std::string& key) {
    const std::string prefix = key + "/";
    std::vector<std::string> names;
    // The names below a key share its prefix and so stand together in the sorted map; the walk
    // stops at the first entry without it.
    for (auto it = set.file_entries.lower_bound(prefix);
         it != set.file_entries.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        const std::string_view rest = std::string_view(it->first).substr(prefix.size());
        const std::string_view name = rest.substr(0, rest.find('/'));
        // For the key "A.HOG", the neighbours "A.HOG/B.HOG/X" and "A.HOG/B.HOG/Y" give "B.HOG"
        // once.
        if (names.empty() || names.back() != name) {
            names.emplace_back(name);
        }
    }
    return names;
}

void check_mod_file_size(std::uint64_t size, const std::filesystem::path& path, std::uint64_t cap) {
    // The general limit holds even when a caller asks for more. A size equal to the limit is
    // accepted.
    const std::uint64_t limit = std::min(cap, kModFileCap);
    if (size <= limit) return;
    std::string message = "Mod file too large: " + utf8_from_path(path);
    // The longer text is for a caller's tighter cap, where the file would have been fine for
    // another use.
    if (limit < kModFileCap) {
        message += " (" + std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
                   " its use reads)";
    }
    mod_resolve_fail(message);
}

std::vector<std::uint8_t> read_mod_file(const std::filesystem::path& path, std::uint64_t cap) {
    // Archives are tried first; without a result from there, the path is read from disk. The same
    // size check serves both ways.
    if (std::optional<std::vector<std::uint8_t>> member = read_zip_member(
            path, [&](std::uint64_t size) { check_mod_file_size(size, path, cap); })) {
        return std::move(*member);
    }
    const std::string shown = utf8_from_path(path);
    // Passing an error code keeps is_directory from throwing, so a path that cannot be examined is
    // judged by the stream alone.
    std::error_code ignored;
    std::ifstream in(path, std::ios::binary);
    // A folder opens as a stream on some systems but is no file to read.
    if (!in.is_open() || std::filesystem::is_directory(path, ignored)) {
        mod_resolve_fail("Cannot open " + shown);
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) {
        mod_resolve_fail("Cannot size " + shown);
    }
    // Comes before the vector is made, so an oversized file costs no memory.
    check_mod_file_size(static_cast<std::uint64_t>(size), path, cap);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0, std::ios::beg);
    // Fails when fewer bytes arrive than were measured, for instance when the file shrank
    // meanwhile. An empty file passes and gives an empty vector.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        mod_resolve_fail("Cannot read " + shown);
    }
    return bytes;
}

// An empty result means no mod touches the key and the caller should use its own bytes.
// read_source runs only when mods have files below the key but none for the key itself.
std::optional<std::vector<std::uint8_t>> resolve_bytes(const ModSet& set, const std::string& key,
                                                       const DiscBytesReader& read_source) {
    const auto entry = set.file_entries.find(key);
    const bool whole = entry != set.file_entries.end();
    const bool below = set.has_files_below(key);
    if (!whole && !below) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> base;
    if (whole) {
        base = read_mod_file(entry->second.source, kModFileCap);
        mods_log("files/" + key + " <- " + mod_name(entry->second));
    } else {
        base = read_source();
    }
    if (!below) {
        return base;
    }

    std::vector<HogMember> members;
    try {
        members = read_hog_index(base);
    } catch (const std::exception& error) {
        mods_log("files below " + key + " ignored: it is not a HOG archive (" + error.what() + ")");
        // A failed parse costs only the files below the key; the base is still returned as it was
        // read.
        return base;
    }
    std::map<std::string, std::vector<std::uint8_t>> replacements;
    for (const std::string& name : replaced_members(set, key)) {
        const HogMember* member = nullptr;
        for (const HogMember& candidate : members) {
            // Names taken from the keys are compared with the member's name in upper case, and the
            // first match is used.
            if (upper_ascii(candidate.name) == name) {
                member = &candidate;
                break;
            }
        }
        if (member == nullptr) {
            mods_log("files/" + key + "/" + name + " ignored: " + key + " has no member " + name);
            continue;
        }
        // Refers to base and member instead of copying, which works because it is called, if at
        // all, before this round of the loop ends.
        const auto member_bytes = [&] {
            const auto from = base.begin() + static_cast<std::ptrdiff_t>(member->offset);
            return std::vector<std::uint8_t>(from,
                                             from + static_cast<std::ptrdiff_t>(member->size));
        };
        // The recursion lets archives nest: for "A.HOG/B.HOG/C", the call for "A.HOG" makes one
        // for "A.HOG/B.HOG", which rebuilds the inner archive with C and returns it as a member of
        // the outer.
        if (std::optional<std::vector<std::uint8_t>> bytes =
                resolve_bytes(set, key + "/" + name, member_bytes)) {
            // Stored under the archive's own spelling, because rebuild_hog looks for the exact
            // name.
            replacements[member->name] = std::move(*bytes);
        }
    }
    // When every name was ignored, the base goes back byte for byte without a rebuild.
    if (replacements.empty()) {
        return base;
    }
    return rebuild_hog(base, replacements);
}

}  // namespace tovik::mods
