/*
 * Builds ZIP archives in memory and swaps them in for the file on disk. pack_zip and
 * replace_zip_member turn their input into ZipEntry values that hold data in its stored form;
 * check_build_and_write checks the names, has build_zip lay out members and directory, and hands
 * the bytes to the temporary-then-rename writer. deflate_fixed finds repeats through hash chains
 * and sends codes from the shared FixedCodes tables through a BitWriter. Names must be checked
 * before build_zip, because the check rewrites them and the sort and headers use the result.
 */
#include "zip_writer.h"

#include "binary_writer.h"
#include "crc32.h"
#include "deflate_tables.h"
#include "mod_set.h"
#include "zip_archive.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

namespace tovik::mods {

namespace {

constexpr std::size_t window = 32768;
// Works as a modulo because the window is a power of two, which lets the chain array serve as a
// ring.
constexpr std::size_t window_mask = window - 1;
constexpr int max_chain = 64;
constexpr std::size_t max_match = 258;

using deflate_tables::distance_base;
using deflate_tables::distance_extra;
using deflate_tables::length_base;
using deflate_tables::length_extra;

// Huffman codes are sent from their top bit but BitWriter sends the low bit first, so 6 in 3 bits
// (110) becomes 3 (011). Extra bits go out low bit first and must not pass through here.
std::uint32_t reverse_bits(std::uint32_t code, int length) {
    std::uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) {
        reversed = (reversed << 1) | ((code >> i) & 1);
    }
    return reversed;
}

// The fixed codes, bit-reversed for the stream, with their extra bits folded
// in where a table entry stands for one length or distance.
struct FixedCodes {
    std::array<std::uint32_t, 288> literal{};
    std::array<std::uint8_t, 288> literal_bits{};
    // By match length 3..258: symbol code and extra bits together.
    std::array<std::uint32_t, 259> length{};
    std::array<std::uint8_t, 259> length_bits{};
    // Distance code of distances 1..256 by distance - 1, and of larger ones
    // by 256 + ((distance - 1) >> 7).
    std::array<std::uint8_t, 512> distance_code{};

    FixedCodes() {
        for (std::uint32_t v = 0; v < 288; ++v) {
            std::uint32_t code = 0;
            int bits = 0;
            if (v < 144) {
                code = 0x30 + v, bits = 8;
            } else if (v < 256) {
                code = 0x190 + (v - 144), bits = 9;
            } else if (v < 280) {
                code = v - 256, bits = 7;
            } else {
                code = 0xC0 + (v - 280), bits = 8;
            }
            literal[v] = reverse_bits(code, bits);
            literal_bits[v] = static_cast<std::uint8_t>(bits);
        }
        // Needs the literal table filled first. Length 12 has base 11, so symbol 265: its 7-bit
        // code 9 reverses to 72, and the extra bit 1 above it gives 72 | 1 << 7 = 200 in 8 bits.
        for (std::uint32_t len = 3; len <= 258; ++len) {
            // Searching from the top gives length 258 its own symbol, 285, and not 284, whose
            // extra bits could reach it too.
            std::size_t i = length_base.size() - 1;
            while (length_base[i] > len) {
                --i;
            }
            const std::uint32_t symbol = 257 + static_cast<std::uint32_t>(i);
            length[len] = literal[symbol] | ((len - length_base[i]) << literal_bits[symbol]);
            length_bits[len] = static_cast<std::uint8_t>(literal_bits[symbol] + length_extra[i]);
        }
        const auto code_of = [](std::uint32_t distance) {
            std::size_t j = distance_base.size() - 1;
            while (distance_base[j] > distance) {
                --j;
            }
            return static_cast<std::uint8_t>(j);
        };
        for (std::uint32_t d = 1; d <= 256; ++d) {
            distance_code[d - 1] = code_of(d);
        }
        // Past 256 a distance code starts at a multiple of 128 plus 1 and spans at least 128
        // distances, so one probe per block of 128 is exact. Blocks 0 and 1 are covered by the
        // direct entries.
        for (std::uint32_t k = 2; k < 256; ++k) {
            distance_code[256 + k] = code_of((k << 7) + 1);
        }
    }

    // Takes distances 1 to 32768. Distance 300 reads slot 256 + (299 >> 7) = 258, filled from
    // distance 257.
    std::uint8_t distance_of(std::uint32_t distance) const {
        return distance <= 256 ? distance_code[distance - 1]
                               : distance_code[256 + ((distance - 1) >> 7)];
    }
};

const FixedCodes& fixed_codes() {
    static const FixedCodes codes;
    return codes;
}

// Packs bit fields into bytes, the first field lowest. It holds raw pointers and no end of buffer,
// so the caller must size the buffer beforehand and keep it in place until finish returns.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : out_(out), start_(out) {}

    // Bits above count must be clear, or they would leak into the next field. Fewer than 32 bits
    // wait between calls, so a count up to 32 fits: 30 waiting and a 9-bit code make 39, of which
    // 32 are written and 7 stay.
    void put(std::uint32_t bits, int count) {
        acc_ |= static_cast<std::uint64_t>(bits) << used_;
        used_ += count;
        if (used_ >= 32) {
            store_le(out_, acc_, 4);
            out_ += 4;
            acc_ >>= 32;
            used_ -= 32;
        }
    }

    // Writes the waiting bits, at most 31, padding the last byte with zeros. Call it after the
    // last put.
    std::size_t finish() {
        while (used_ > 0) {
            *out_++ = static_cast<std::uint8_t>(acc_);
            acc_ >>= 8;
            used_ = used_ > 8 ? used_ - 8 : 0;
        }
        return static_cast<std::size_t>(out_ - start_);
    }

private:
    std::uint8_t* out_;
    std::uint8_t* start_;
    std::uint64_t acc_ = 0;
    int used_ = 0;
};

// Reads three bytes, so that many must remain at p. The result is below 32768, which lets head
// have window entries. Triples can collide (0, 32, 0 and 1, 0, 0 both give 1024), so a hit still
// has to be compared.
std::uint32_t hash_at(const std::uint8_t* p) {
    return ((static_cast<std::uint32_t>(p[0]) << 10) ^ (static_cast<std::uint32_t>(p[1]) << 5) ^
            p[2]) &
           0x7FFF;
}

// Both pointers need limit readable bytes. The ranges may overlap: in a run of one byte, b can be
// a - 1, and deflate allows such a match to copy its own output.
std::size_t match_length(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    std::size_t n = 0;
    while (n + 8 <= limit) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) {
            // In little-endian order the lowest differing bit lies in the first differing byte: x
            // ^ y = 0x50000 has 16 zero bits below it, so 2 more bytes match. Other machines leave
            // it to the byte loop.
            if constexpr (std::endian::native == std::endian::little) {
                return n + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8);
            }
            break;
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n]) {
        ++n;
    }
    return n;
}

// The fields a local header and its central directory entry share, from the
// version needed to the extra field's length (none): stored with no date
// (1980-01-01, 00:00).
void append_entry_fields(std::vector<std::uint8_t>& out, std::uint32_t flags,
                         const ZipEntry& entry, std::uint32_t stored, std::uint32_t name_length) {
    // These fields take 26 bytes in all, which build_zip's 30 and 46 bytes per member count on.
    append_u16(out, 20);
    append_u16(out, flags);
    append_u16(out, entry.method);
    append_u16(out, 0);
    append_u16(out, 0x0021);
    append_u32(out, entry.crc32);
    append_u32(out, stored);
    append_u32(out, entry.size);
    append_u16(out, name_length);
    append_u16(out, 0);
}

bool has_high_byte(const std::string& name) {
    // Where char is signed, a byte such as 0xC3 would be negative and miss the test without the
    // cast.
    return std::any_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

std::vector<std::uint8_t> deflate_fixed(std::span<const std::uint8_t> bytes) {
    const FixedCodes& codes = fixed_codes();
    const std::size_t size = bytes.size();
    // At most 9 bits a byte (a match is never longer than its literals).
    std::vector<std::uint8_t> out((3 + 9 * size + 7) / 8 + 16);
    // The writer relies on the size reserved above. Even a three-byte match at the farthest
    // distance takes 7 + 5 + 13 = 25 bits, within the 27 allowed for it.
    BitWriter writer(out.data());
    writer.put(0b011, 3);  // final block, fixed codes

    // head has the newest position for each hash, chain the previous one with the same hash for
    // each position in the window; -1 ends a chain.
    std::vector<std::int64_t> head(window, -1);
    std::vector<std::int64_t> chain(window, -1);
    const std::uint8_t* data = bytes.data();
    const auto insert = [&](std::size_t p) {
        const std::uint32_t h = hash_at(data + p);
        chain[p & window_mask] = head[h];
        head[h] = static_cast<std::int64_t>(p);
    };

    std::size_t p = 0;
    while (p < size) {
        // hash_at needs three bytes, so the last one or two go out as literals.
        if (p + 3 > size) {
            writer.put(codes.literal[data[p]], codes.literal_bits[data[p]]);
            ++p;
            continue;
        }
        const std::size_t limit = std::min(max_match, size - p);
        std::size_t best = 0;
        std::size_t best_distance = 0;
        std::int64_t c = head[hash_at(data + p)];
        for (int step = 0; step < max_chain && c >= 0; ++step) {
            const std::size_t candidate = static_cast<std::size_t>(c);
            const std::size_t distance = p - candidate;
            if (distance > window) {
                break;
            }
            const std::size_t length = match_length(data + p, data + candidate, limit);
            // Strictly longer, so among equal lengths the nearest candidate wins and the distance
            // needs no more extra bits than it must.
            if (length > best) {
                best = length;
                best_distance = distance;
                if (length == limit) {
                    break;
                }
            }
            const std::int64_t next = chain[candidate & window_mask];
            if (next >= c) {
                break;  // a stale entry of the ring
            }
            c = next;
        }
        // Has to follow the search: before it, p would find itself at distance 0, and its ring
        // slot would replace that of the candidate exactly 32768 back.
        insert(p);
        // Hash collisions can yield matches of fewer than three bytes, which deflate cannot
        // express.
        if (best < 3) {
            writer.put(codes.literal[data[p]], codes.literal_bits[data[p]]);
            ++p;
            continue;
        }
        writer.put(codes.length[best], codes.length_bits[best]);
        const std::uint32_t d = codes.distance_of(static_cast<std::uint32_t>(best_distance));
        // The 5-bit code is reversed, the extra bits above it are not. Distance 300 has code 16,
        // reversed 1, and 300 - 257 = 43 in 7 extra bits: 1 | 43 << 5 = 1377 in 12 bits.
        writer.put(reverse_bits(d, 5) |
                       ((static_cast<std::uint32_t>(best_distance) - distance_base[d]) << 5),
                   5 + distance_extra[d]);
        const std::size_t end = p + best;
        // Positions inside the match join the chains too, so that later data can refer to them.
        for (std::size_t q = p + 1; q < end && q + 3 <= size; ++q) {
            insert(q);
        }
        p = end;
    }
    writer.put(0, 7);  // end of block
    out.resize(writer.finish());
    return out;
}

ZipEntry make_zip_entry(std::string name, std::vector<std::uint8_t> bytes) {
    ZipEntry entry;
    // Checksum and size describe the uncompressed bytes, so they are taken before bytes can be
    // moved away.
    entry.crc32 = crc32_update(0, bytes);
    entry.size = static_cast<std::uint32_t>(bytes.size());
    if (!is_movie_file_name(name)) {
        std::vector<std::uint8_t> compressed = deflate_fixed(bytes);
        // A tie keeps the plain bytes. Empty input deflates to 3 + 7 = 10 bits, so 2 bytes, and is
        // therefore stored.
        if (compressed.size() < bytes.size()) {
            entry.method = 8;
            entry.data = std::move(compressed);
        }
    }
    if (entry.method == 0) {
        entry.data = std::move(bytes);
    }
    entry.name = std::move(name);
    return entry;
}

void check_zip_entry_names(const std::vector<ZipEntry*>& entries) {
    std::map<std::string, std::string, std::less<>> lowered;
    for (ZipEntry* entry : entries) {
        std::string error;
        // The name is rewritten through the pointer, so after a throw the caller's earlier entries
        // already carry their changed names.
        entry->name = check_zip_member_name(std::move(entry->name), error);
        if (error.empty() && !entry->name.empty() && entry->name.back() == '/') {
            error = "a folder name";
        }
        if (!error.empty()) {
            throw std::runtime_error("Cannot pack \"" + entry->name + "\": " + error);
        }
        // Keyed by the lower-case name, with the name as written for the message: "A.txt" followed
        // by "a.TXT" is refused at the second.
        const auto [earlier, inserted] = lowered.emplace(lower_ascii(entry->name), entry->name);
        if (!inserted) {
            throw std::runtime_error("Cannot pack " + entry->name + " beside " + earlier->second +
                                     ": names differ only in case");
        }
    }
}

std::vector<std::uint8_t> build_zip(std::vector<ZipEntry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const ZipEntry& a, const ZipEntry& b) { return a.name < b.name; });
    // Summed in 64 bits and checked before any layout, so the 32-bit casts of offsets and sizes
    // below lose nothing.
    std::uint64_t total = 0;
    for (const ZipEntry& entry : entries) {
        total += 30 + entry.name.size() + entry.data.size();
        if (total >= 0xFFFFFFFFu) {
            throw std::runtime_error(
                "Cannot pack: the archive would reach 4 GiB (zip64 is not written)");
        }
    }
    std::uint64_t directory_size = 0;
    for (const ZipEntry& entry : entries) {
        directory_size += 46 + entry.name.size();
    }
    // 65535 and 0xFFFFFFFF themselves are refused because the format uses them as zip64 markers.
    if (entries.size() >= 65535 || total + directory_size >= 0xFFFFFFFFu) {
        throw std::runtime_error("Cannot pack: too many members or too large for a classic zip");
    }

    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(total + directory_size + 22));
    std::vector<std::uint8_t> directory;
    directory.reserve(static_cast<std::size_t>(directory_size));
    for (const ZipEntry& entry : entries) {
        // Taken before the header is appended, because the directory entry must point at the
        // member's signature.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        // This bit tells readers that the name is UTF-8.
        const std::uint32_t flags = has_high_byte(entry.name) ? 0x0800 : 0;
        const auto name_length = static_cast<std::uint32_t>(entry.name.size());
        const auto stored = static_cast<std::uint32_t>(entry.data.size());
        append_u32(out, 0x04034B50);
        append_entry_fields(out, flags, entry, stored, name_length);
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        out.insert(out.end(), entry.data.begin(), entry.data.end());

        // 4 bytes of signature, 2 of version, the 26 shared ones and 14 more after them make the
        // 46 counted above.
        append_u32(directory, 0x02014B50);
        append_u16(directory, 20);
        append_entry_fields(directory, flags, entry, stored, name_length);
        append_u16(directory, 0);
        append_u16(directory, 0);
        append_u16(directory, 0);
        append_u32(directory, 0);
        append_u32(directory, offset);
        directory.insert(directory.end(), entry.name.begin(), entry.name.end());
    }
    const auto directory_offset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    const auto count = static_cast<std::uint32_t>(entries.size());
    append_u32(out, 0x06054B50);
    append_u16(out, 0);
    append_u16(out, 0);
    append_u16(out, count);
    append_u16(out, count);
    append_u32(out, static_cast<std::uint32_t>(directory.size()));
    append_u32(out, directory_offset);
    append_u16(out, 0);
    return out;
}

void write_zip_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    write_file_replacing(path, bytes);
}

std::filesystem::path write_temporary_file(const std::filesystem::path& path,
                                           std::span<const std::uint8_t> bytes) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffered rest and sets the fail state if that goes wrong, so the
        // test must come after it.
        out.close();
    }
    if (out.fail()) {
        // A partial temporary file is of no use to anyone.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw std::runtime_error("Cannot write " + utf8_from_path(temporary));
    }
    return temporary;
}

void replace_with_temporary(const std::filesystem::path& temporary,
                            const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        // A separate code, so that the clean-up does not overwrite the reason reported below.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw std::runtime_error("Cannot replace " + utf8_from_path(path) + ": " + error.message());
    }
}

void write_file_replacing(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // The argument is evaluated first, so the temporary is written and closed before path is
    // touched.
    replace_with_temporary(write_temporary_file(path, bytes), path);
}

namespace {

// Every check before anything is written, so a refused archive leaves the
// target untouched.
void check_build_and_write(const std::filesystem::path& path, std::vector<ZipEntry> entries) {
    std::vector<ZipEntry*> pointers;
    for (ZipEntry& entry : entries) {
        pointers.push_back(&entry);
    }
    check_zip_entry_names(pointers);
    write_zip_file(path, build_zip(std::move(entries)));
}

}  // namespace

void pack_zip(const std::filesystem::path& path,
              std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files) {
    std::vector<ZipEntry> entries;
    entries.reserve(files.size());
    for (auto& [name, bytes] : files) {
        entries.push_back(make_zip_entry(std::move(name), std::move(bytes)));
    }
    check_build_and_write(path, std::move(entries));
}

void replace_zip_member(const std::filesystem::path& archive, std::string_view member,
                        std::vector<std::uint8_t> bytes) {
    // Source and target are the same path, so the members to keep are read into memory before the
    // write.
    const std::shared_ptr<ZipArchive> old = read_zip_directory(archive);
    const ZipArchive::Member* found = old->find_member(member);
    std::vector<ZipEntry> entries;
    entries.reserve(old->members.size() + 1);
    for (const ZipArchive::Member& m : old->members) {
        // Compared by address: when found is null nothing is skipped, and the new member is an
        // addition.
        if (&m == found) {
            continue;
        }
        // Method, checksum and size travel with the stored bytes, so nothing is decompressed or
        // compressed again.
        ZipEntry copy;
        copy.name = m.name;
        copy.method = m.method;
        copy.crc32 = m.crc32;
        copy.size = m.size;
        copy.data = read_member_stored_bytes(*old, m, m.compressed_size);
        entries.push_back(std::move(copy));
    }
    entries.push_back(
        make_zip_entry(found != nullptr ? found->name : std::string(member), std::move(bytes)));
    check_build_and_write(archive, std::move(entries));
    // Comes last so that it opens the new file; a throw above skips it.
    open_zip_archive(archive);
}

}  // namespace tovik::mods
