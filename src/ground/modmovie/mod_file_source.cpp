/*
 * Turns a movie's path into callables that read its bytes, whether the file is loose or a member
 * of a ZIP archive. Both public functions first resolve the path with member_at, then pick one of
 * three backings: an open file stream, the archive's stream placed at a stored member's data, or a
 * buffer holding the inflated member. The returned callable owns its backing through a shared_ptr,
 * so it outlives the call that made it. Nothing locks that shared state, so copies of one callable
 * must not run at the same time.
 */
#include "mod_file_source.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "zip_archive.h"

namespace tovik::mods {

namespace {

constexpr std::array<std::uint8_t, 4> kLocalSignature = {0x50, 0x4B, 0x03, 0x04};
// The fixed part of a local header; the name and extra field follow it, then the data.
constexpr std::size_t kLocalHeaderSize = 30;

// The archive member a path names, or none for a loose file.
struct MemberAt {
    std::shared_ptr<ZipArchive> archive;
    std::string name;  // as the path gave it
    // Null only for a loose file, as member_at throws when the lookup fails.
    const ZipArchive::Member* member = nullptr;
};

MemberAt member_at(const std::filesystem::path& path) {
    MemberAt at;
    at.archive = locate_zip_path(path, at.name, false);
    if (!at.archive) {
        return at;
    }
    at.member = at.archive->find_member(at.name);
    if (at.member == nullptr) {
        throw std::runtime_error("no member " + at.name + " in " +
                                 utf8_from_path(at.archive->path));
    }
    return at;
}

// At the end of the file the stream fails but gcount still holds the bytes that arrived, so a
// short count is returned. Until the stream is cleared, further calls return 0.
std::uint64_t read_into(std::ifstream& in, std::span<std::uint8_t> out) {
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<std::uint64_t>(std::max<std::streamsize>(in.gcount(), 0));
}

// The archive opened at a stored member's data, whose offset the member's
// local header gives: its name and extra field lengths may differ from the
// central directory's.
struct StoredData {
    std::ifstream in;
    std::uint64_t offset = 0;
};

std::shared_ptr<StoredData> open_stored(const MemberAt& at) {
    auto data = std::make_shared<StoredData>();
    data->in.open(at.archive->path, std::ios::binary);
    std::array<std::uint8_t, kLocalHeaderSize> header{};
    data->in.seekg(static_cast<std::streamoff>(at.member->header_offset));
    if (!data->in || read_into(data->in, header) != header.size() ||
        !std::equal(kLocalSignature.begin(), kLocalSignature.end(), header.begin())) {
        throw std::runtime_error("bad local header of " + at.name + " in " +
                                 utf8_from_path(at.archive->path));
    }
    // Little-endian: bytes 0x0C 0x01 give 12 + 256 = 268.
    const auto u16 = [&](std::size_t i) {
        return static_cast<std::uint64_t>(header[i] | (header[i + 1] << 8));
    };
    // With a header at 1000, a 12-byte name and a 4-byte extra field, the data starts at 1000 + 30
    // + 12 + 4 = 1046.
    data->offset = std::uint64_t{at.member->header_offset} + kLocalHeaderSize + u16(26) + u16(28);
    data->in.seekg(static_cast<std::streamoff>(data->offset));
    return data;
}

std::shared_ptr<std::ifstream> open_loose(const std::filesystem::path& path) {
    auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
    if (!*in) {
        throw std::runtime_error("cannot open " + utf8_from_path(path));
    }
    return in;
}

// Copies what the span takes of bytes from offset on.
std::uint64_t copy_from(const std::vector<std::uint8_t>& bytes, std::uint64_t offset,
                        std::span<std::uint8_t> out) {
    // Must come before the subtraction below, which would wrap around for an offset past the end.
    // With 100 bytes, offset 90 and a span of 32, 10 bytes are copied.
    if (offset >= bytes.size()) {
        return 0;
    }
    const std::uint64_t n = std::min<std::uint64_t>(bytes.size() - offset, out.size());
    std::memcpy(out.data(), bytes.data() + offset, static_cast<std::size_t>(n));
    return n;
}

std::string last_component(const std::string& member) {
    const std::size_t slash = member.find_last_of('/');
    return slash == std::string::npos ? member : member.substr(slash + 1);
}

}  // namespace

ModFileSource mod_file_source(const std::filesystem::path& path) {
    const MemberAt at = member_at(path);
    if (!at.archive) {
        std::shared_ptr<std::ifstream> in = open_loose(path);
        return [in](std::span<std::uint8_t> out) { return read_into(*in, out); };
    }
    // Method 0 is ZIP's stored, uncompressed form; any other method is left to read_member_bytes.
    if (at.member->method != 0) {
        struct Inflated {
            std::vector<std::uint8_t> bytes;
            std::uint64_t position = 0;
        };
        auto state = std::make_shared<Inflated>();
        state->bytes = read_member_bytes(*at.archive, *at.member);
        return [state](std::span<std::uint8_t> out) {
            const std::uint64_t n = copy_from(state->bytes, state->position, out);
            state->position += n;
            return n;
        };
    }
    struct Stored {
        std::shared_ptr<StoredData> data;
        // Bytes of the member not yet handed out; this keeps reads from running into whatever
        // follows it in the archive.
        std::uint64_t left = 0;
    };
    auto state = std::make_shared<Stored>();
    state->data = open_stored(at);
    state->left = at.member->size;
    return [state](std::span<std::uint8_t> out) -> std::uint64_t {
        const std::uint64_t want = std::min<std::uint64_t>(state->left, out.size());
        if (want == 0) {
            return 0;
        }
        const std::uint64_t n =
            read_into(state->data->in, out.first(static_cast<std::size_t>(want)));
        // Subtracts what arrived, not what was asked for, so the count stays true after a short
        // read.
        state->left -= n;
        return n;
    };
}

movie::MovieFile mod_movie_file(const std::filesystem::path& path) {
    movie::MovieFile file;
    file.name = utf8_from_path(path.filename());
    const MemberAt at = member_at(path);
    if (!at.archive) {
        std::shared_ptr<std::ifstream> in = open_loose(path);
        file.size = std::filesystem::file_size(path);
        file.read = [in](std::uint64_t offset, std::span<std::uint8_t> out) {
            // An earlier read that hit the end leaves the stream failed, and seekg would then do
            // nothing.
            in->clear();
            in->seekg(static_cast<std::streamoff>(offset));
            return read_into(*in, out);
        };
        return file;
    }
    file.name = last_component(at.member->name);
    if (at.member->method != 0) {
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
            read_member_bytes(*at.archive, *at.member));
        file.size = bytes->size();
        file.read = [bytes](std::uint64_t offset, std::span<std::uint8_t> out) {
            return copy_from(*bytes, offset, out);
        };
        return file;
    }
    std::shared_ptr<StoredData> data = open_stored(at);
    // Copied so that the callable needs neither the archive nor its member entry.
    const std::uint64_t size = at.member->size;
    file.size = size;
    file.read = [data, size](std::uint64_t offset, std::span<std::uint8_t> out) -> std::uint64_t {
        if (offset >= size) {
            return 0;
        }
        const std::uint64_t n = std::min<std::uint64_t>(size - offset, out.size());
        data->in.clear();
        // Member offsets become archive offsets: data at 1046 and offset 500 seek to 1546.
        data->in.seekg(static_cast<std::streamoff>(data->offset + offset));
        return read_into(data->in, out.first(static_cast<std::size_t>(n)));
    };
    return file;
}

}  // namespace tovik::mods
