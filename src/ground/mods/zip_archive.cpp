/*
 * Finds, checks and reads members of zip files, and lets paths that lead into a registered archive
 * stand in for files on disk. read_zip_directory validates the whole directory up front, so later
 * reads rely on its sizes, offsets and sorted names. open_zip_archive puts the result in a
 * process-wide registry under a mutex, and locate_zip_path matches paths against it. Whole reads
 * go through member_bytes, which inflates and checks the CRC, while partial reads of stored data
 * go straight to stored_bytes. Problems with an archive are thrown as std::runtime_error.
 */
#include "zip_archive.h"

#include "binary_reader.h"
#include "crc32.h"
#include "image_files.h"
#include "inflate.h"
#include "mod_set.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace tovik::mods {

namespace {

constexpr std::uint32_t end_signature = 0x06054B50;
constexpr std::uint32_t central_signature = 0x02014B50;
constexpr std::uint32_t local_signature = 0x04034B50;
constexpr std::size_t end_record_size = 22;
// The end record closes with a comment whose length is a 16-bit field, so the record starts within
// the last 22 + 65535 = 65557 bytes.
constexpr std::size_t longest_tail = end_record_size + 65535;
constexpr std::uint32_t largest_member = 0x80000000u;  // 2 GiB

// Names the archive by its file name alone, without its folder.
[[noreturn]] void refuse(const std::filesystem::path& archive, const std::string& text) {
    throw std::runtime_error("Mod archive " + utf8_from_path(archive.filename()) + ": " + text);
}

[[noreturn]] void refuse_member(const std::filesystem::path& archive, const std::string& name,
                                const std::string& text) {
    refuse(archive, "member " + name + text);
}

// A short read counts as failure. It also leaves the stream in a failed state, so callers give up
// on the stream instead of reading on.
bool read_at(std::ifstream& in, std::uint64_t offset, std::uint8_t* out, std::size_t size) {
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(in.gcount()) == size && !in.bad();
}

// Archives by zip_path_key of their absolute path, one entry per key; the mutex guards the list.
// Entries are shared pointers, so an archive replaced here lives on for whoever still holds it.
struct Registry {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::shared_ptr<ZipArchive>>> entries;
};

Registry& zip_archive_registry() {
    static Registry registry;
    return registry;
}

// Lets lookups return before building a key or taking the mutex while nothing is registered. It is
// set after the first entry is in place and not cleared again here.
std::atomic<bool> any_registered{false};

// The archive of a member read by path: the registered one, else its directory
// read afresh.
std::shared_ptr<ZipArchive> archive_for(const std::filesystem::path& archive) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(archive, error);
    if (!error && any_registered.load()) {
        const std::string key = zip_path_key(absolute);
        Registry& registry = zip_archive_registry();
        const std::lock_guard hold(registry.mutex);
        for (const auto& [entry_key, entry] : registry.entries) {
            if (entry_key == key) {
                return entry;
            }
        }
    }
    return read_zip_directory(archive);
}

// The reference points into the archive's member list, so the caller must keep the archive alive
// while using it.
const ZipArchive::Member& member_of(const ZipArchive& archive, std::string_view name) {
    const ZipArchive::Member* member = archive.find_member(name);
    if (member == nullptr) {
        refuse(archive.path, "no member " + forward_slashes(name));
    }
    return *member;
}

// Returns up to limit bytes of the member as they lie in the file, neither inflated nor checked
// against the CRC. Each call opens its own stream, so concurrent reads share no file position.
std::vector<std::uint8_t> stored_bytes(const ZipArchive& archive, const ZipArchive::Member& member,
                                       std::uint64_t limit) {
    std::ifstream in(archive.path, std::ios::binary);
    if (!in) {
        refuse(archive.path, "cannot open");
    }
    // The fixed part of a local header is 30 bytes; the name and the extra field follow it.
    std::array<std::uint8_t, 30> header{};
    if (!read_at(in, member.header_offset, header.data(), header.size()) ||
        read_u32_at(header, 0) != local_signature) {
        refuse_member(archive.path, member.name, ": damaged local header");
    }
    // The name and extra lengths come from the local header because its extra field can differ
    // from the one in the central directory. With the header at 1000, a 9-byte name and 4 extra
    // bytes, the data starts at 1000 + 30 + 9 + 4 = 1043.
    const std::uint64_t data = std::uint64_t{member.header_offset} + 30 + read_u16_at(header, 26) +
                               read_u16_at(header, 28);
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(std::min<std::uint64_t>(member.compressed_size, limit)));
    // An empty member, or a limit of 0, needs no read and cannot be truncated.
    if (!bytes.empty() && !read_at(in, data, bytes.data(), bytes.size())) {
        refuse_member(archive.path, member.name, ": truncated data");
    }
    return bytes;
}

// The most a deflate stream can expand: four 258-byte copies for each byte
// of codes (a one-bit length and a one-bit distance), after one literal.
constexpr std::uint64_t kDeflateMostPerByte = 1032;
// With both constants, 100 compressed bytes may declare at most 100 * 1032 + 258 = 103458 inflated
// bytes.
constexpr std::uint64_t kDeflateFirstRun = 258;

// Gives the member's full content or throws. A stored member needs no size check here, since
// read_zip_directory refuses one whose two sizes differ.
std::vector<std::uint8_t> member_bytes(const ZipArchive& archive,
                                       const ZipArchive::Member& member) {
    std::vector<std::uint8_t> bytes = stored_bytes(archive, member, member.compressed_size);
    if (member.method == 8) {
        // The declared size is allocated once and inflated into: no growing
        // output with old and new copies alive. A size no deflate stream of
        // the stored length can reach is refused before the allocation; the
        // callers cap the size by use before reading at all.
        if (member.size >
            std::uint64_t{member.compressed_size} * kDeflateMostPerByte + kDeflateFirstRun) {
            refuse_member(archive.path, member.name, ": inflated size differs");
        }
        std::vector<std::uint8_t> decoded(member.size);
        std::size_t written = 0;
        // Errors from the inflater are rethrown with the archive's and the member's name, which
        // the inflater does not know.
        try {
            written = inflate_into(bytes, decoded);
        } catch (const std::exception& e) {
            refuse_member(archive.path, member.name, std::string(": ") + e.what());
        }
        // A stream that ends early would otherwise leave zeros at the end of the buffer.
        if (written != member.size) {
            refuse_member(archive.path, member.name, ": inflated size differs");
        }
        bytes = std::move(decoded);
    }
    // The CRC covers the uncompressed bytes, so it is computed after inflating and only when the
    // whole member is in hand.
    if (crc32_update(0, bytes) != member.crc32) {
        refuse_member(archive.path, member.name, ": CRC-32 mismatch (damaged archive)");
    }
    return bytes;
}

}  // namespace

std::string utf8_from_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Goes through u8string because a path built from plain char text is read in the platform's narrow
// encoding, which on Windows need not be UTF-8.
std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Does not make the path absolute; code that registers or looks up an archive does that first.
// Paths that differ only in ASCII case share a key.
std::string zip_path_key(const std::filesystem::path& path) {
    return lower_ascii(forward_slashes(utf8_from_path(path.lexically_normal())));
}

// A file named just ".zip" does not count, because std::filesystem gives such a name no extension.
bool has_zip_extension(const std::filesystem::path& path) {
    return lower_ascii(utf8_from_path(path.extension())) == ".zip";
}

// Takes everything after the last dot, so "intro.MP4" matches while "intro.mp4/readme" does not.
bool is_movie_file_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    const std::string extension = lower_ascii(name.substr(dot));
    return extension == ".mp4" || extension == ".m4v" || extension == ".mov" ||
           extension == ".m2v" || extension == ".mvx";
}

// Keeps members inside their archive's folder by refusing names that would lead elsewhere once
// joined to a path. The name is returned on failure too, for use in the error text.
std::string check_zip_member_name(std::string name, std::string& error) {
    error.clear();
    // Comes before the checks, so that "\x" and "a\..\b" are caught just like "/x" and "a/../b".
    name = forward_slashes(name);
    if (name.find('\0') != std::string::npos) {
        // A NUL would cut the name short wherever it reaches a C string (a
        // file system call, an error's text), so it is shown as "\0".
        std::string shown;
        for (const char c : name) {
            shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        }
        error = "a NUL byte in the member name";
        return shown;
    }
    // Refusing ":" anywhere covers drive prefixes such as "C:x", which do not begin with a slash.
    if (name.empty() || name.front() == '/' || name.find(':') != std::string::npos) {
        error = "an absolute or empty member name";
        return name;
    }
    std::string_view rest = name;
    // Only one slash is dropped: "tex/" passes as a folder, but "tex//" leaves "tex/", whose last
    // component is empty, and is refused.
    if (rest.back() == '/') {
        rest.remove_suffix(1);  // a folder's one trailing "/"
    }
    while (true) {
        const std::size_t slash = rest.find('/');
        // On the last component slash is npos, so substr takes all that is left, and the loop ends
        // after checking it.
        const std::string_view part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..") {
            error = "an empty, '.' or '..' path component";
            break;
        }
        if (slash == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    return name;
}

// The binary search needs members sorted by byte order. The returned pointer is valid only while
// the archive lives and its list is unchanged.
const ZipArchive::Member* ZipArchive::find_member(std::string_view name) const {
    const std::string wanted = forward_slashes(name);
    const auto found =
        std::lower_bound(members.begin(), members.end(), wanted,
                         [](const Member& m, const std::string& n) { return m.name < n; });
    if (found != members.end() && found->name == wanted) {
        return &*found;
    }
    const std::string lowered = lower_ascii(wanted);
    // Lowered names are not in sorted order, hence the linear scan. At most one member can match,
    // because read_zip_directory refuses names that differ only in case. Comparing sizes first
    // saves lowering most names.
    for (const Member& member : members) {
        if (member.name.size() == lowered.size() && lower_ascii(member.name) == lowered) {
            return &member;
        }
    }
    return nullptr;
}

// Refuses the whole archive at the first bad entry, so an archive that is returned has had each of
// its members checked.
std::shared_ptr<ZipArchive> read_zip_directory(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        refuse(path, "cannot open");
    }
    // The stream was opened at its end, so the position is the file size.
    const std::uint64_t size = static_cast<std::uint64_t>(in.tellg());
    if (size < end_record_size) {
        refuse(path, "too short for a zip archive");
    }
    // Below this limit, each position in the file fits the 32-bit fields of the classic format.
    if (size >= 0xFFFFFFFFu) {
        refuse(path, "4 GiB or larger (zip64 is not read)");
    }
    std::vector<std::uint8_t> tail(
        static_cast<std::size_t>(std::min<std::uint64_t>(size, longest_tail)));
    if (!read_at(in, size - tail.size(), tail.data(), tail.size())) {
        refuse(path, "cannot read");
    }

    const ByteSpan tail_bytes(tail);
    std::size_t end = tail.size();
    // Searches backwards for the last record. The post-decrement makes the first p tail.size() -
    // 22: in a 100-byte tail, p runs from 78 down to 0. The tail holds at least 22 bytes, so the
    // start cannot underflow.
    for (std::size_t p = tail.size() - end_record_size + 1; p-- > 0;) {
        // The signature may also occur by chance inside the comment, so a hit counts only if the
        // comment length it declares fits in the file.
        if (read_u32_at(tail_bytes, p) == end_signature &&
            p + end_record_size + read_u16_at(tail_bytes, p + 20) <= tail.size()) {
            end = p;
            break;
        }
    }
    if (end == tail.size()) {
        refuse(path, "not a zip archive (no end of central directory record)");
    }
    const std::uint16_t entries_here = read_u16_at(tail_bytes, end + 8);
    const std::uint16_t total = read_u16_at(tail_bytes, end + 10);
    const std::uint32_t directory_size = read_u32_at(tail_bytes, end + 12);
    const std::uint32_t directory_offset = read_u32_at(tail_bytes, end + 16);
    // Zip64 fills a classic field with all ones when the real value is stored elsewhere, so these
    // values cannot be used as counts or offsets.
    if (total == 0xFFFF || directory_size == 0xFFFFFFFFu || directory_offset == 0xFFFFFFFFu) {
        refuse(path, "zip64 archives are not read");
    }
    // An archive in one piece has disk number 0 in both fields and lists all its entries on this
    // disk.
    if (read_u16_at(tail_bytes, end + 4) != 0 || read_u16_at(tail_bytes, end + 6) != 0 ||
        entries_here != total) {
        refuse(path, "multi-part archives are not read");
    }
    // Checked before the directory buffer is allocated, so a false size cannot ask for more memory
    // than the file has bytes. The sum is 64-bit to avoid wrapping.
    if (std::uint64_t{directory_offset} + directory_size > size) {
        refuse(path, "central directory past the end of the file");
    }
    std::vector<std::uint8_t> directory(directory_size);
    if (!directory.empty() && !read_at(in, directory_offset, directory.data(), directory.size())) {
        refuse(path, "cannot read the central directory");
    }

    auto archive = std::make_shared<ZipArchive>();
    archive->path = path;
    archive->members.reserve(total);
    std::map<std::string, std::string, std::less<>> lowered_names;
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < total; ++i) {
        // at never passes directory.size(), because each length is checked before it is added, so
        // the subtraction cannot wrap. 46 is the fixed size of a central entry.
        if (directory.size() - at < 46 || read_u32_at(directory, at) != central_signature) {
            refuse(path, "damaged central directory");
        }
        const ByteSpan h = ByteSpan(directory).subspan(at);
        const std::size_t name_length = read_u16_at(h, 28);
        // The name, the extra field and the entry's comment follow the fixed part, and all three
        // count towards the start of the next entry.
        const std::size_t length = 46 + name_length + read_u16_at(h, 30) + read_u16_at(h, 32);
        if (length > directory.size() - at) {
            refuse(path, "damaged central directory");
        }
        std::string error;
        std::string name = check_zip_member_name(
            std::string(reinterpret_cast<const char*>(h.data() + 46), name_length), error);
        // Advances before the folder test below, whose continue would otherwise read the same
        // entry again.
        at += length;
        if (!error.empty()) {
            refuse(path, "member \"" + name + "\": " + error);
        }
        // An accepted name is never empty, so back() is valid here.
        if (name.back() == '/') {
            continue;  // a folder
        }
        ZipArchive::Member member;
        member.method = read_u16_at(h, 10);
        member.crc32 = read_u32_at(h, 16);
        member.compressed_size = read_u32_at(h, 20);
        member.size = read_u32_at(h, 24);
        member.header_offset = read_u32_at(h, 42);
        // Bit 0 of the flags marks an encrypted member.
        if ((read_u16_at(h, 8) & 1) != 0) {
            refuse_member(path, name, " is encrypted (not read)");
        }
        if (member.method != 0 && member.method != 8) {
            refuse_member(path, name,
                          " uses compression method " + std::to_string(member.method) +
                              " (only stored and deflate are read)");
        }
        if (member.size == 0xFFFFFFFFu || member.compressed_size == 0xFFFFFFFFu ||
            member.header_offset == 0xFFFFFFFFu) {
            refuse(path, "zip64 archives are not read");
        }
        if (member.size > largest_member) {
            refuse_member(path, name, " is larger than 2 GiB");
        }
        // Lets later reads take a stored member's bytes as its content without comparing sizes
        // again.
        if (member.method == 0 && member.compressed_size != member.size) {
            refuse_member(path, name, ": stored sizes differ");
        }
        // A lower bound only: the local name and extra lengths are not known until the header is
        // read, and stored_bytes reports data that turns out to be cut off.
        if (std::uint64_t{member.header_offset} + 30 + member.compressed_size > size) {
            refuse_member(path, name, " past the end of the file");
        }
        // emplace keeps the earlier entry on a clash, so the message can show both spellings, such
        // as "Tex/A.png" and "tex/a.png".
        const auto [earlier, inserted] = lowered_names.emplace(lower_ascii(name), name);
        if (!inserted) {
            refuse(path, "members " + earlier->second + " and " + name +
                             " differ only in case (or repeat)");
        }
        member.name = std::move(name);
        archive->members.push_back(std::move(member));
    }
    // find_member's binary search depends on this order.
    std::sort(
        archive->members.begin(), archive->members.end(),
        [](const ZipArchive::Member& a, const ZipArchive::Member& b) { return a.name < b.name; });
    return archive;
}

namespace {

// The image readers' view of the mounted archives: a texture path inside a
// zipped mod reads its member, so the mod draws as it would unpacked.
class ZipArchiveImageReader final : public ImageArchiveHost {
public:
    std::optional<std::vector<std::uint8_t>> read_member(
        const std::filesystem::path& path) override {
        return read_zip_member(path);
    }
    Prefix read_member_prefix(const std::filesystem::path& path, std::uint64_t count) override {
        std::string name;
        const std::shared_ptr<ZipArchive> archive = locate_zip_path(path, name, false);
        // An empty result means that the path lies in no registered archive, while true without
        // bytes means that the archive is there but the member is not.
        if (!archive) return {};
        const ZipArchive::Member* member = archive->find_member(name);
        if (member == nullptr) return {true, std::nullopt};
        // A stored member's head is read alone; a deflated one is inflated
        // whole and checked, then cut.
        if (member->method == 0) return {true, stored_bytes(*archive, *member, count)};
        std::vector<std::uint8_t> bytes = member_bytes(*archive, *member);
        if (bytes.size() > count) bytes.resize(static_cast<std::size_t>(count));
        return {true, std::move(bytes)};
    }
};

// Never destroyed: an image read on another thread at exit still finds it.
ImageArchiveHost& zip_archive_image_reader() {
    static ZipArchiveImageReader* const reader = new ZipArchiveImageReader;
    return *reader;
}

}  // namespace

// The directory is read before the mutex is taken, so a slow or failing read neither blocks
// lookups nor changes the registry.
std::shared_ptr<ZipArchive> open_zip_archive(const std::filesystem::path& path) {
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    std::shared_ptr<ZipArchive> archive = read_zip_directory(absolute);
    const std::string key = zip_path_key(absolute);
    Registry& registry = zip_archive_registry();
    const std::lock_guard hold(registry.mutex);
    bool replaced = false;
    for (auto& [entry_key, entry] : registry.entries) {
        if (entry_key == key) {
            entry = archive;
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        registry.entries.emplace_back(key, archive);
    }
    any_registered.store(true);
    // Mounting an archive mounts it for the image readers too.
    set_image_archive_host(&zip_archive_image_reader());
    return archive;
}

// Normalises the path but does not make it absolute, while the keys come from absolute paths, so
// pass an absolute path to get a match.
std::shared_ptr<ZipArchive> locate_zip_path(const std::filesystem::path& path, std::string& member,
                                            bool whole_archive) {
    member.clear();
    if (!any_registered.load()) {
        return nullptr;
    }
    // Matching uses the lowered key, but the member is cut from the unlowered text to keep its
    // spelling for messages. Both have the same length, so one index serves for both.
    const std::string unlowered = forward_slashes(utf8_from_path(path.lexically_normal()));
    const std::string key = lower_ascii(unlowered);
    Registry& registry = zip_archive_registry();
    const std::lock_guard hold(registry.mutex);
    for (const auto& [entry_key, archive] : registry.entries) {
        if (key.size() < entry_key.size() || key.compare(0, entry_key.size(), entry_key) != 0) {
            continue;
        }
        if (key.size() == entry_key.size()) {
            if (whole_archive) {
                return archive;
            }
            continue;
        }
        // The slash test keeps a prefix from matching part of a name: the key "/mods/a.zip" leads
        // "/mods/a.zip/x.png" but not "/mods/a.zipped/x.png".
        if (key[entry_key.size()] == '/') {
            member = unlowered.substr(entry_key.size() + 1);
            while (!member.empty() && member.back() == '/') {
                member.pop_back();
            }
            return archive;
        }
    }
    return nullptr;
}

// Once a path leads into a registered archive, the archive alone decides and the disk is not
// asked.
bool mod_path_is_file(const std::filesystem::path& path) {
    std::string member;
    if (const std::shared_ptr<ZipArchive> archive = locate_zip_path(path, member, false)) {
        return archive->find_member(member) != nullptr;
    }
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::vector<std::filesystem::path> list_mod_files(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::string member;
    if (const std::shared_ptr<ZipArchive> archive = locate_zip_path(folder, member, true)) {
        // The closing slash limits the match to the folder itself: "tex/" takes "tex/a.png" but
        // not "textures/b.png". An empty prefix takes every member.
        const std::string prefix = member.empty() ? std::string() : lower_ascii(member) + "/";
        for (const ZipArchive::Member& m : archive->members) {
            if (m.name.size() > prefix.size() &&
                lower_ascii(m.name.substr(0, prefix.size())) == prefix) {
                // The result is built on the folder as the caller spelled it, so it can be passed
                // back to read_zip_member.
                files.push_back(
                    (folder / path_from_utf8(m.name.substr(prefix.size()))).make_preferred());
            }
        }
    } else {
        std::error_code error;
        if (std::filesystem::is_directory(folder, error)) {
            // The error_code forms keep the walk from throwing: a missing folder gives an empty
            // list, and a failed step ends the walk with the files found so far.
            for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
                 !error && it != std::filesystem::recursive_directory_iterator();
                 it.increment(error)) {
                // is_regular_file follows links, so links to files need the second test to be left
                // out.
                if (it->is_regular_file(error) && !it->is_symlink(error)) {
                    files.push_back(it->path());
                }
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<std::vector<std::uint8_t>> read_zip_member(
    const std::filesystem::path& path, const std::function<void(std::uint64_t)>& check_size) {
    std::string member;
    const std::shared_ptr<ZipArchive> archive = locate_zip_path(path, member, false);
    if (!archive) {
        return std::nullopt;
    }
    const ZipArchive::Member* found = archive->find_member(member);
    // A missing member throws instead of returning none, because none tells the caller to read the
    // disk.
    if (found == nullptr) {
        throw std::runtime_error("Cannot open " + utf8_from_path(path) + " (no such member in " +
                                 utf8_from_path(archive->path.filename()) + ")");
    }
    // Runs ahead of member_bytes, so a refusal by exception costs neither the read nor the
    // allocation.
    if (check_size) check_size(found->size);
    return member_bytes(*archive, *found);
}

std::vector<std::uint8_t> read_zip_member_bytes(const std::filesystem::path& archive,
                                                std::string_view member) {
    const std::shared_ptr<ZipArchive> zip = archive_for(archive);
    return member_bytes(*zip, member_of(*zip, member));
}

// A deflated member is inflated whole and passes the CRC check before it is cut, so a small limit
// saves no work there.
std::vector<std::uint8_t> read_zip_member_prefix(const std::filesystem::path& archive,
                                                 std::string_view member, std::uint64_t limit) {
    const std::shared_ptr<ZipArchive> zip = archive_for(archive);
    const ZipArchive::Member& found = member_of(*zip, member);
    if (found.method == 0) {
        return stored_bytes(*zip, found, limit);
    }
    std::vector<std::uint8_t> bytes = member_bytes(*zip, found);
    if (bytes.size() > limit) {
        bytes.resize(static_cast<std::size_t>(limit));
    }
    return bytes;
}

// Skips inflation and the CRC check for both methods, so a deflated member comes back as raw
// deflate data.
std::vector<std::uint8_t> read_zip_stored_bytes(const std::filesystem::path& archive,
                                                std::string_view member, std::uint64_t limit) {
    const std::shared_ptr<ZipArchive> zip = archive_for(archive);
    return stored_bytes(*zip, member_of(*zip, member), limit);
}

std::vector<std::uint8_t> read_member_bytes(const ZipArchive& archive,
                                            const ZipArchive::Member& member) {
    return member_bytes(archive, member);
}

std::vector<std::uint8_t> read_member_stored_bytes(const ZipArchive& archive,
                                                   const ZipArchive::Member& member,
                                                   std::uint64_t limit) {
    return stored_bytes(archive, member, limit);
}

}  // namespace tovik::mods
