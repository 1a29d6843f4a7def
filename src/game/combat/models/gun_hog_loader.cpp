/*
 * Turns the members of a HOG into a filled model record plus the chunks that the LOD1 bounds step
 * returns. read_gun_hog drives everything: it lists the members, lets .SKL and .SKM members fill a
 * scratch ReaderStruct and .GUN members go straight to the model, then joins parts to meshes by
 * name. Parts can be matched only after the whole member loop, because the members may come in any
 * order. Bytes carry a written flag from scratch to model, so a later step can refuse a value that
 * was never stored.
 */
#include "gun_hog_loader.h"

#include <bit>
#include <cfloat>
#include <stdexcept>

#include "lod1_bounds.h"

namespace tovik {

namespace {

constexpr std::string_view kLoader = "0038cd90";
constexpr std::string_view kMembersTag = "0038cd90 (HOG reader 0036d200 / 0036d380 / 0036d4e0)";
constexpr std::string_view kSklTag = "00406570";
constexpr std::string_view kDescriptorTag = "00400090";
constexpr std::string_view kNameStoreTag = "00407ec0";

// Layout of the scratch struct: text lines from 0, part records of 32 bytes from 0x40, then
// sixteen mesh descriptors and sixteen mesh names of 16 bytes each. The names end at 0x540 + 256 =
// 0x640, which is exactly kReaderStructSize, and kSklLimit (1088 = 0x440) is where the descriptors
// start. Move one of these and the others must follow.
constexpr std::size_t kPartRecords = 0x040;
constexpr std::size_t kSkmDescriptors = 0x440;
constexpr std::size_t kSkmNames = 0x540;
constexpr std::size_t kSklLimit = 1088;

[[noreturn]] void refuse(std::string_view tag, std::string_view text) {
    throw std::runtime_error(std::string(tag) + ": " + std::string(text));
}

[[noreturn]] void writes_past(std::string_view tag) {
    refuse(tag, "writes past the loader's stack buffers (reader struct)");
}

using Line = std::array<std::uint8_t, 16>;

// Sixteen model bytes with their flags.
void model_line(const GunModel& model, std::size_t offset, Line& bytes, Line& written) {
    for (std::size_t i = 0; i < 16; ++i) {
        bytes[i] = gun_raw_byte(model, offset + i);
        written[i] = gun_byte_written(model, offset + i) ? 1 : 0;
    }
}

// Copies reader bytes with their flags into the model.
void reader_to_model(GunModel& model, std::size_t to, const ReaderStruct& reader, std::size_t from,
                     std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        gun_store_byte(model, to + i, reader.bytes[from + i]);
        // The flag is cleared after the store, so a byte that was unwritten in the reader is also
        // unwritten in the model, whatever value was copied.
        if (reader.written[from + i] == 0) gun_clear_written(model, to + i, 1);
    }
}

// Compares name bytes 0.. with `text` while they match; reaching an unwritten
// byte while every earlier byte matched is a stale read.
bool name_begins(const Line& name, const Line& written, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (written[i] == 0) refuse(kLoader, "a name compare reads stale bytes");
        if (name[i] != static_cast<std::uint8_t>(text[i])) return false;
    }
    return true;
}

// Records the part's index in the model byte for its role, chosen by name prefix. When two parts
// share a prefix the later one wins, and a role that no part has leaves its byte untouched. Only
// the first 14 name bytes are looked at, so the '1' that the caller has put at index 14 does not
// matter.
void store_part_roles(GunModel& model, std::size_t part, const Line& name, const Line& written) {
    if (written[0] == 0) refuse(kLoader, "a name compare reads stale bytes");
    const auto f = static_cast<std::uint8_t>(part);
    if (name_begins(name, written, "_HOLS")) gun_store_byte(model, 0x410, f);
    if (name_begins(name, written, "_LIGH")) gun_store_byte(model, 0x412, f);
    if (name_begins(name, written, "1BODY")) gun_store_byte(model, 0x413, f);
    if (name_begins(name, written, "2BODY")) gun_store_byte(model, 0x414, f);
    if (name_begins(name, written, "_FLAR")) {
        gun_store_byte(model, 0x411, f);
        constexpr std::string_view kOther = "_FLAR_STU_OTHE";
        // Unlike name_begins, this wants all 14 bytes written before it compares, so a stale byte
        // is refused even when an earlier one already differs.
        for (std::size_t i = 0; i < kOther.size(); ++i) {
            if (written[i] == 0) refuse(kLoader, "a name compare reads stale bytes");
        }
        if (std::equal(kOther.begin(), kOther.end(), name.begin(),
                       [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; })) {
            gun_store_byte(model, 0x415, 1);
            // Replaces the index stored just above, so this must stay after it; 0xFF cannot be a
            // part index, since those end at 7.
            gun_store_byte(model, 0x411, 0xFF);
        }
    }
}

// Fills the twelve 32-byte bone records at 0x140 to 0x2BF from the member, starting at its offset
// rounded down to 16. A member shorter than 384 bytes is copied in whole 16-byte blocks, at least
// one, over a zeroed area: 100 bytes give 6 blocks, and the last 4 bytes are dropped.
void copy_gun_member(GunModel& model, const HogView& hog, const HogMember& member) {
    const std::int64_t f = static_cast<std::int64_t>(member.offset & ~std::uint64_t{15});
    std::int64_t blocks = 24;
    if (member.size < 384) {
        for (std::size_t at = 0x140; at < 0x2C0; ++at) gun_store_byte(model, at, 0);
        blocks = std::max<std::int64_t>(1, member.size / 16);
    }
    for (std::int64_t h = 0; h < blocks; ++h) {
        for (std::int64_t o = 0; o < 16; ++o) {
            const std::int64_t p = f + 16 * h + o;
            const auto at = static_cast<std::size_t>(0x140 + 16 * h + o);
            // Bytes past the HOG are taken as unwritten zeros, as the console
            // copied whatever followed the member.
            if (hog_readable(hog, p)) {
                gun_store_byte(model, at, hog.bytes[p]);
            } else {
                gun_store_byte(model, at, 0);
                gun_clear_written(model, at, 1);
            }
        }
    }
}

// Registers one mesh under `index`, with name and descriptor in slots of the same number, so that
// a name match also finds the descriptor.
void add_skm_member(ReaderStruct& reader, const HogView& hog, const HogMember& member,
                    std::size_t index) {
    if (index > 15) {
        refuse(kLoader,
               "more than sixteen SKM members (the seventeenth overwrites the loader's reader "
               "struct)");
    }
    const std::size_t at = kSkmNames + 16 * index;
    // The name stops at its first '.' or after 15 characters and is padded with NULs to 16:
    // "1BODY.SKM" becomes "1BODY" and eleven NULs. Case is kept, while the part names from the SKL
    // text are upper case, so a mesh name in lower case matches no part.
    std::size_t length = 0;
    while (length < member.name.size() && length < 15 && member.name[length] != '.') ++length;
    for (std::size_t i = 0; i < 15; ++i) {
        reader_store_byte(reader, at + i,
                          i < length ? static_cast<std::uint8_t>(member.name[i]) : 0,
                          kNameStoreTag);
    }
    reader_store_byte(reader, at + 15, 0, kNameStoreTag);
    make_skm_descriptor(reader, kSkmDescriptors + 16 * index, hog,
                        static_cast<std::int64_t>(member.offset), member.size);
}

}  // namespace

// Reads the directory: the count at +4, the offset table at +8, the start of the names at +12 and
// the data base at +16. Names lie one after another, each ended by a NUL. A zero or negative count
// gives an empty list.
std::vector<HogMember> read_gun_hog_members(const HogView& hog) {
    const auto count = static_cast<std::int32_t>(hog_word_checked(hog, 4, kMembersTag));
    const std::int64_t table = hog_word_checked(hog, 8, kMembersTag);
    std::int64_t cursor = hog_word_checked(hog, 12, kMembersTag);
    const std::uint64_t base = hog_word_checked(hog, 16, kMembersTag);
    std::vector<HogMember> members;
    for (std::int32_t j = 0; j < count; ++j) {
        HogMember member;
        member.name = hog_string_checked(hog, cursor, kMembersTag);
        cursor += static_cast<std::int64_t>(member.name.size()) + 1;
        const std::uint32_t lo = hog_word_checked(hog, table + 4 * std::int64_t{j}, kMembersTag);
        // The table holds one offset more than there are members, as a size is the gap to the next
        // offset: entries 0, 0x200 and 0x500 describe members of 512 and 768 bytes.
        const std::uint32_t hi =
            hog_word_checked(hog, table + 4 * std::int64_t{j} + 4, kMembersTag);
        member.offset = base + lo;
        member.size = static_cast<std::int32_t>(hi - lo);
        members.push_back(std::move(member));
    }
    return members;
}

std::string member_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(dot));
}

void reader_store_byte(ReaderStruct& reader, std::size_t position, std::uint8_t value,
                       std::string_view tag) {
    if (position >= kReaderStructSize) writes_past(tag);
    reader.bytes[position] = value;
    reader.written[position] = 1;
}

void reader_store_word(ReaderStruct& reader, std::size_t position, std::uint32_t value,
                       std::string_view tag) {
    // Lowest byte first: 0x830 is stored as 30 08 00 00.
    for (std::size_t i = 0; i < 4; ++i) {
        reader_store_byte(reader, position + i, static_cast<std::uint8_t>(value >> (8 * i)), tag);
    }
}

bool is_zero8(const std::uint8_t* bytes, const std::uint8_t* written, std::string_view tag) {
    bool stale = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (written[i] == 0) {
            // Only noted here, because a written nonzero byte further on still settles the answer
            // without the stale one.
            stale = true;
        } else if (bytes[i] != 0) {
            return false;
        }
    }
    if (stale) refuse(tag, "a zero test reads stale bytes");
    return true;
}

std::size_t find_skm_by_part_name(const Line& name, const Line& written, const ReaderStruct& reader,
                                  std::size_t skm_count) {
    // 16 can stand for "none", since add_skm_member allows no index above 15.
    std::size_t found = 16;
    for (std::size_t i = 0; i < skm_count; ++i) {
        const std::size_t at = kSkmNames + 16 * i;
        bool match = true;
        bool stale = false;
        for (std::size_t k = 0; k < 16 && match; ++k) {
            if (written[k] == 0) {
                stale = true;
            } else if (name[k] != reader.bytes[at + k]) {
                match = false;
            }
        }
        if (!match) continue;
        // Refused only when all the written bytes agree, as the unwritten one would then decide
        // the match.
        if (stale) refuse(kLoader, "a part name compare reads stale bytes");
        found = i;
    }
    return found;
}

// Lays the text out in upper case as 16-byte lines padded with NULs, then closes the part list.
// "ab\r\n" becomes 'A', 'B' and fourteen NULs, and the next line starts at 16. A line longer than
// 15 characters runs on into the following 16 bytes.
void read_skl_text(ReaderStruct& reader, const HogView& hog, std::int64_t start,
                   std::int64_t size) {
    std::size_t pos = 0;
    std::size_t end = 0;
    bool stopped = false;
    for (std::int64_t n = 0; n < size; ++n) {
        std::uint8_t byte = hog_byte_checked(hog, start + n, kSklTag);
        if (byte >= 'a' && byte <= 'z') byte = static_cast<std::uint8_t>(byte - 'a' + 'A');
        reader_store_byte(reader, pos, byte, kSklTag);
        // The text may fill the bytes up to the first descriptor and no further; the rest of the
        // member is ignored.
        if (pos + 1 >= kSklLimit) {
            end = pos + 1;
            stopped = true;
            break;
        }
        if (byte == '\r') {
            // The line ends: NULs from the CR up to the next 16-byte line.
            do {
                reader_store_byte(reader, pos, 0, kSklTag);
                ++pos;
            } while (pos % 16 != 0);
            if (pos == 0 || pos > kReaderStructSize) writes_past(kSklTag);
            continue;
        }
        // These characters are stored but the position stays, so the next byte replaces them. This
        // drops blanks and the line feed after each CR.
        const bool overwritten = byte == 0 || byte == '\t' || byte == '\n' || byte == ' ' ||
                                 byte == '#' || byte == '$' || byte == '*';
        if (!overwritten) ++pos;
    }
    if (!stopped) end = pos;
    std::size_t at = end;
    // Writes NULs up to and including the next multiple of 16: an end at 20 clears 20 to 32, an
    // end at 32 clears only 32.
    do {
        reader_store_byte(reader, at, 0, kSklTag);
    } while (at++ % 16 != 0);
    // Finds the first record whose name starts with eight zero bytes and copies its first line
    // over both lines of the next record, so that one reads as empty too. The size test before the
    // copy matters, because these stores bypass reader_store_byte.
    for (std::size_t k = 0; kPartRecords + 32 * k + 16 < kReaderStructSize; ++k) {
        const std::size_t record = kPartRecords + 32 * k;
        if (!is_zero8(&reader.bytes[record], &reader.written[record], kSklTag)) continue;
        if (record + 32 + 16 + 16 > kReaderStructSize) break;
        for (std::size_t line : {record + 32, record + 48}) {
            for (std::size_t i = 0; i < 16; ++i) {
                reader.bytes[line + i] = reader.bytes[record + i];
                reader.written[line + i] = reader.written[record + i];
            }
        }
        return;
    }
    refuse(kSklTag, "reads past the loader's stack buffers (reader struct)");
}

// Describes a mesh by its data start, its length in 16-byte blocks, its first byte and its member
// offset. The length leaves out the header and the zero blocks at the end. With a = 0x800, b =
// 0x200, a first byte of 16 and one zero block at the end, shift is 2, the start is 0x800 + 32 +
// 16 = 0x830 and the length is 32 - 2 - 1 - 1 = 28.
void make_skm_descriptor(ReaderStruct& reader, std::size_t at, const HogView& hog, std::int64_t a,
                         std::int32_t b) {
    const auto c = static_cast<std::int8_t>(hog_byte_checked(hog, a, kDescriptorTag));
    const std::int64_t last = a + b - 16;
    // Rounds down to a multiple of 16 for negative values as well (-1 gives -16), where plain
    // division would give 0 and get past the check below.
    std::int64_t n = last >= 0 ? last / 16 * 16 : -((-last + 15) / 16 * 16);
    std::int64_t z = 0;
    for (;;) {
        if (n < 0) refuse(kDescriptorTag, "the trailing-zero scan runs before the HOG");
        bool marked = false;
        bool nonzero = false;
        for (std::int64_t p = n; p < n + 16 && !nonzero; ++p) {
            if (p >= hog.length)
                refuse(kDescriptorTag, "the trailing-zero scan reads outside the HOG");
            if (!hog_readable(hog, p)) {
                marked = true;
            } else if (hog.bytes[p] != 0) {
                nonzero = true;
            }
        }
        // A nonzero byte ends the scan even if undefined bytes came before it in the block, since
        // the block then counts as data either way.
        if (nonzero) break;
        if (marked) refuse(kDescriptorTag, "the trailing-zero scan reads undefined HOG bytes");
        ++z;
        n -= 16;
    }
    const std::int32_t shift = c >> 3;
    reader_store_word(reader, at, static_cast<std::uint32_t>(a + 16 * shift + 16), kDescriptorTag);
    const auto blocks = static_cast<std::uint16_t>((b >> 4) - shift - z - 1);
    reader_store_byte(reader, at + 4, static_cast<std::uint8_t>(blocks), kDescriptorTag);
    reader_store_byte(reader, at + 5, static_cast<std::uint8_t>(blocks >> 8), kDescriptorTag);
    reader_store_byte(reader, at + 6, 0, kDescriptorTag);
    reader_store_byte(reader, at + 7, static_cast<std::uint8_t>(c), kDescriptorTag);
    reader_store_word(reader, at + 8, static_cast<std::uint32_t>(a), kDescriptorTag);
    reader_store_word(reader, at + 12, 0, kDescriptorTag);
}

std::vector<Lod1Chunk> read_gun_hog(GunModel& model, const HogView& hog, GunTextureHost* host) {
    ReaderStruct reader;
    gun_store_u32(model, 0x400, 0);
    gun_store_byte(model, 0x417, 0);
    for (std::size_t s = 0; s < 3; ++s) {
        // The box starts inside out, with its minimum at FLT_MAX and its maximum at -FLT_MAX, so
        // that any real point lies beyond both.
        gun_store_float(model, 0x3E0 + 4 * s, FLT_MAX);
        gun_store_float(model, 0x3F0 + 4 * s, -FLT_MAX);
    }
    gun_store_float(model, 0x3EC, 1.0f);
    gun_store_float(model, 0x3FC, 1.0f);
    // Without a .GUN member the bones stay zero, and the bone chain below then ends after its
    // first step.
    for (std::size_t at = 0x140; at < 0x2C0; ++at) gun_store_byte(model, at, 0);

    const std::vector<HogMember> members = read_gun_hog_members(hog);
    bool skeleton = false;
    std::size_t skm_count = 0;
    for (const HogMember& member : members) {
        // The match is exact and includes the dot, so ".skl" or a bare "SKL" is passed over.
        const std::string extension = member_extension(member.name);
        if (extension == ".SKL") {
            read_skl_text(reader, hog, static_cast<std::int64_t>(member.offset), member.size);
            // Takes eight 32-byte part records; the four text lines before 0x40 are not copied.
            reader_to_model(model, 0x020, reader, kPartRecords, 256);
            skeleton = true;
        } else if (extension == ".GUN") {
            copy_gun_member(model, hog, member);
        } else if (extension == ".SKM") {
            add_skm_member(reader, hog, member, skm_count);
            ++skm_count;
        }
    }
    // A HOG with no .SKL ends here with zero parts, 0xFE at 0x417 and no call to the texture host.
    if (!skeleton) {
        gun_store_byte(model, 0x40C, 0);
        gun_store_byte(model, 0x417, 0xFE);
        return {};
    }

    // Counts records up to the first whose name starts with eight zero bytes. With eight parts,
    // that end has to be the line at 0x120, just past the copied records.
    std::size_t parts = 0;
    for (;; ++parts) {
        const std::size_t record = 0x020 + 32 * parts;
        if (32 * parts + 48 > 1055) refuse(kLoader, "part count scan runs past the model");
        Line bytes{}, written{};
        model_line(model, record, bytes, written);
        if (is_zero8(bytes.data(), written.data(), kLoader)) break;
    }
    // The tables have room for eight: a ninth LOD0 record would land at 0x2C0 + 128 = 0x340, on
    // the first LOD1 record.
    if (parts > 8) refuse(kLoader, "more than eight SKL parts (records overlap; not ported)");
    gun_store_byte(model, 0x40C, static_cast<std::uint8_t>(parts));

    for (std::size_t f = 0; f < parts; ++f) {
        Line name{}, written{};
        model_line(model, 0x020 + 32 * f, name, written);
        const std::size_t lod0 = 0x2C0 + 16 * f;
        const std::size_t lod1 = 0x340 + 16 * f;
        const std::size_t g = find_skm_by_part_name(name, written, reader, skm_count);
        if (g == 16) {
            for (std::size_t i = 0; i < 6; ++i) gun_store_byte(model, lod0 + i, 0);
        } else {
            reader_to_model(model, lod0, reader, kSkmDescriptors + 16 * g, 16);
        }
        // The LOD1 mesh carries the part name with '1' as its fifteenth character:
        // "_FLAR_STU_OTHE" looks for "_FLAR_STU_OTHE1". If there is none, LOD1 takes over the LOD0
        // record, an emptied one included.
        name[14] = '1';
        written[14] = 1;
        const std::size_t h = find_skm_by_part_name(name, written, reader, skm_count);
        if (h == 16) {
            gun_copy_bytes(model, lod1, model, lod0, 16);
        } else {
            reader_to_model(model, lod1, reader, kSkmDescriptors + 16 * h, 16);
        }
        store_part_roles(model, f, name, written);
    }

    if (host != nullptr) {
        host->begin_textures();
        host->member_list(members);
    }
    for (std::size_t f = 0; f < parts; ++f) {
        const std::size_t lod0 = 0x3C0 + 2 * f;
        const std::size_t lod1 = 0x3D0 + 2 * f;
        if (host == nullptr) {
            // With no host the ids count as never stored, so a checked read can tell them from a
            // real id.
            gun_clear_written(model, lod0, 2);
            gun_clear_written(model, lod1, 2);
            continue;
        }
        // The second line of the part record names the texture, and LOD1 again puts '1' at index
        // 14.
        Line line{}, written{};
        model_line(model, 0x030 + 32 * f, line, written);
        gun_store_u16(model, lod0, host->texture_id(line, written));
        line[14] = '1';
        written[14] = 1;
        gun_store_u16(model, lod1, host->texture_id(line, written));
        const auto id0 =
            static_cast<std::uint16_t>(model_byte_checked(model, lod0, kLoader) |
                                       model_byte_checked(model, lod0 + 1, kLoader) << 8);
        // LOD0 must be settled before LOD1 is tested, because a missing LOD1 texture copies the
        // LOD0 id, which by then may be the fallback.
        if (id0 == kTextureNotFound)
            gun_store_u16(model, lod0, host->fallback_texture_id(lod0 + 1, kLoader));
        const auto id1 =
            static_cast<std::uint16_t>(model_byte_checked(model, lod1, kLoader) |
                                       model_byte_checked(model, lod1 + 1, kLoader) << 8);
        if (id1 == kTextureNotFound) gun_copy_bytes(model, lod1, model, lod0, 2);
    }

    // Starts the attach point as a copy of bone 3 (0x140 + 32 * 3 = 0x1A0), both of its lines.
    gun_copy_bytes(model, 0x120, model, 0x1A0, 16);
    gun_copy_bytes(model, 0x130, model, 0x1B0, 16);
    for (;;) {
        // The word at 0x13C is the index of the next bone to add. It has to be read before the
        // lanes are summed, as lane 3 overwrites it and the bits of that sum are the next index.
        // Bone 0 is added too before the loop ends.
        const auto o = static_cast<std::int32_t>(model_word_checked(model, 0x13C, kLoader));
        if (o < 0 || o > 11) {
            refuse(kLoader, "+13c chain index outside the 12 GUN bones (reads the LOD records)");
        }
        for (std::size_t t = 0; t < 4; ++t) {
            const std::size_t lane = 0x130 + 4 * t;
            const float bone = std::bit_cast<float>(model_word_checked(
                model, 0x150 + 32 * static_cast<std::size_t>(o) + 4 * t, kLoader));
            const float sum = wx_add(std::bit_cast<float>(model_word_checked(model, lane, kLoader)),
                                     bone, kLoader);
            gun_store_float(model, lane, sum);
        }
        if (o == 0) break;
    }
    // The index has done its work, and the fourth lane becomes 1.0 like those of the box corners.
    gun_store_float(model, 0x13C, 1.0f);

    std::vector<Lod1Chunk> chunks = compute_lod1_bounds(model, hog);
    if (host != nullptr) host->end_textures();
    return chunks;
}

}  // namespace tovik
