/*
 * Holds a memory-card image as one block of bytes and works on it as raw pages, clusters, FAT
 * chains and directory entries. open loads the bytes and read_superblock takes the geometry from
 * them, with which the other methods turn a cluster number into a byte offset. Chains and
 * directory entries use relative cluster numbers, counted from first_allocatable_, while
 * read_cluster and write_cluster take absolute ones. Reading goes from list_root through
 * list_directory to read_chain; changes go through write_cluster, which renews the ECC. The
 * reading methods do not check the ECC, so a caller that cares about damage must ask for it
 * separately.
 */
#include "vq3_card_image.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "binary_reader.h"
#include "binary_writer.h"

namespace tovik {
namespace {

// Just this prefix is compared, so an image whose text goes on with another version number is
// accepted too.
constexpr std::string_view kFormatText = "Zent VQ3 Memory Card Format ";
constexpr std::size_t kSuperblockSize = 512;
// Three ECC bytes cover this many data bytes; a 512-byte page has four such chunks.
constexpr std::size_t kEccChunk = 128;

[[noreturn]] void vq3_card_image_fail(const std::string& what) {
    throw std::runtime_error("VQ3 card: " + what);
}

// Fills eight bytes from offset: a zero, the five small fields, then the year in two bytes.
// timestamp_at reads the same layout back.
void put_timestamp(std::span<std::uint8_t> bytes, std::size_t offset, const CardTimestamp& t) {
    bytes[offset] = 0;
    bytes[offset + 1] = t.seconds;
    bytes[offset + 2] = t.minutes;
    bytes[offset + 3] = t.hours;
    bytes[offset + 4] = t.day;
    bytes[offset + 5] = t.month;
    put_u16_at(bytes, offset + 6, t.year);
}

// a x b x c when it fits in 64 bits.
std::optional<std::uint64_t> product(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Dividing first finds the overflow without causing it, and the test for 0 keeps the division
    // defined. The factors come from the image, and large ones can pass 64 bits.
    if (a != 0 && b > max / a)
        return std::nullopt;
    const std::uint64_t ab = a * b;
    if (ab != 0 && c > max / ab)
        return std::nullopt;
    return ab * c;
}

// Folds the low eight bits onto bit 0, so the argument must be a byte value. 0x07 turns into 0x06
// and then 0x05, which gives 1 for its three set bits.
std::uint8_t parity(std::uint32_t v) {
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return static_cast<std::uint8_t>(v & 1u);
}

// Bit j of the result is the parity of the bits of b that mask j selects. The zero mask keeps bit
// 3 clear. For example, 0x01 is covered by the first three masks and gives 0x07.
std::uint8_t column_mask(std::uint8_t b) {
    static constexpr std::array<std::uint8_t, 7> kMasks{0x55, 0x33, 0x0F, 0x00, 0xAA, 0xCC, 0xF0};
    std::uint8_t mask = 0;
    for (std::size_t j = 0; j < kMasks.size(); ++j)
        mask = static_cast<std::uint8_t>(mask | (parity(b & kMasks[j]) << j));
    return mask;
}

// Whether every raw byte of a page is 0xFF, a word at a time.
bool is_erased(std::span<const std::uint8_t> page) {
    std::size_t i = 0;
    for (; i + 8 <= page.size(); i += 8) {
        std::uint64_t word = 0;
        // The copy avoids an unaligned 64-bit load, since a page may start at any offset.
        std::memcpy(&word, page.data() + i, 8);
        if (word != ~std::uint64_t{0})
            return false;
    }
    // Takes the bytes left over when the size is no multiple of 8; a 528-byte raw page is 66 words
    // and leaves none.
    for (; i < page.size(); ++i)
        if (page[i] != 0xFF)
            return false;
    return true;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(std::int64_t z, std::int64_t& year, unsigned& month, unsigned& day) {
    // Moves the origin to 0000-03-01, so that a leap day is the last day of its counted year. Day
    // 0 then gives era 4, yoe 369, doy 306 and mp 10, which comes out as 1970-01-01.
    z += 719468;
    // Integer division rounds toward zero, so a negative z is shifted first to round down.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the counted year that began the March before, hence the added
    // 1.
    year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

Vq3CardImage Vq3CardImage::open(const std::filesystem::path& path) {
    // Opening at the end makes tellg return the file's size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) vq3_card_image_fail("cannot open " + path.string());
    const std::streamoff size = in.tellg();
    if (size < 0) vq3_card_image_fail("cannot open " + path.string());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // A short read sets the stream's fail state, so a partly read image is not passed on.
    if (!in) vq3_card_image_fail("cannot open " + path.string());
    return read_superblock(std::move(bytes));
}

Vq3CardImage Vq3CardImage::read_superblock(std::vector<std::uint8_t> bytes) {
    // The size test must come first: it covers the comparison and the fixed offsets read below,
    // which end at 0xD0.
    if (bytes.size() < kSuperblockSize ||
        std::memcmp(bytes.data(), kFormatText.data(), kFormatText.size()) != 0)
        vq3_card_image_fail("no superblock (not a formatted card image)");
    Vq3CardImage image;
    image.page_size_ = read_u16_at(bytes, 0x28);
    image.pages_per_cluster_ = read_u16_at(bytes, 0x2A);
    image.clusters_per_card_ = read_u32_at(bytes, 0x30);
    image.first_allocatable_ = read_u32_at(bytes, 0x34);
    image.allocatable_count_ = read_u32_at(bytes, 0x38);
    image.root_cluster_ = read_u32_at(bytes, 0x3C);
    // A cluster under 4 bytes holds no FAT entry.
    if (image.page_size_ == 0 || image.pages_per_cluster_ == 0 || image.clusters_per_card_ == 0 ||
        image.cluster_size() < 4)
        vq3_card_image_fail("invalid superblock geometry");
    // The file's size decides whether spare areas are present. With 512-byte pages, 2 pages per
    // cluster and 8192 clusters, it is 8650752 with them and 8388608 without. The exact match also
    // puts every cluster below clusters_per_card_ inside image_, which the later bounds checks
    // rely on.
    const auto with_ecc = product(image.page_size_ + kCardSpareSize, image.pages_per_cluster_,
                                  image.clusters_per_card_);
    const auto without_ecc =
        product(image.page_size_, image.pages_per_cluster_, image.clusters_per_card_);
    if (with_ecc && *with_ecc == bytes.size())
        image.stride_ = image.page_size_ + static_cast<std::uint32_t>(kCardSpareSize);
    else if (without_ecc && *without_ecc == bytes.size())
        image.stride_ = image.page_size_;
    else
        vq3_card_image_fail("the image size matches no page layout");
    for (std::size_t i = 0; i < image.indirect_.size(); ++i)
        image.indirect_[i] = read_u32_at(bytes, 0x50 + 4 * i);
    // Moved last, because the indirect list is still read from bytes above.
    image.image_ = std::move(bytes);
    return image;
}

std::vector<std::uint8_t> Vq3CardImage::read_cluster(std::uint32_t cluster) const {
    if (cluster >= clusters_per_card_) vq3_card_image_fail("cluster past the card");
    std::vector<std::uint8_t> data;
    data.reserve(cluster_size());
    for (std::uint32_t i = 0; i < pages_per_cluster_; ++i) {
        // Computed in 64 bits, as cluster times pages can exceed 32.
        const std::uint64_t page = std::uint64_t{cluster} * pages_per_cluster_ + i;
        const auto begin = image_.begin() + static_cast<std::ptrdiff_t>(page * stride_);
        data.insert(data.end(), begin, begin + page_size_);
    }
    return data;
}

// The callers keep word below cluster_size() / 4 by taking it modulo that number.
std::uint32_t Vq3CardImage::cluster_word(std::uint32_t cluster, std::uint32_t word) const {
    if (cluster >= clusters_per_card_) vq3_card_image_fail("cluster past the card");
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::uint64_t at = std::uint64_t{word} * 4 + i;  // within the cluster's data
        // Offsets count data bytes, so the page is worked out for each byte and the spare areas
        // are stepped over. With 512-byte pages, word 200 starts at data byte 800, which is offset
        // 288 of the cluster's second page.
        const std::uint64_t page = std::uint64_t{cluster} * pages_per_cluster_ + at / page_size_;
        value |= static_cast<std::uint32_t>(image_[static_cast<std::size_t>(page * stride_ + at % page_size_)])
                 << (8 * i);
    }
    return value;
}

// A two-level lookup with k entries to a cluster: the list names an indirect cluster, whose words
// name FAT clusters. On a card from format_new k is 256, so entry 300 has f = 1; word 1 of cluster
// 8 gives FAT cluster 10, where the entry is word 44.
std::uint32_t Vq3CardImage::fat_cluster_of(std::uint32_t n) const {
    const std::uint32_t k = cluster_size() / 4;
    const std::uint32_t f = n / k;
    if (f / k >= indirect_.size()) vq3_card_image_fail("FAT index past the indirect list");
    return cluster_word(indirect_[f / k], f % k);
}

std::uint32_t Vq3CardImage::fat_entry(std::uint32_t n) const {
    const std::uint32_t k = cluster_size() / 4;
    return cluster_word(fat_cluster_of(n), n % k);
}

// Writes the whole FAT cluster back through write_cluster, so that its ECC matches the changed
// entry.
void Vq3CardImage::set_fat_entry(std::uint32_t n, std::uint32_t value) {
    const std::uint32_t k = cluster_size() / 4;
    const std::uint32_t fat_cluster = fat_cluster_of(n);
    std::vector<std::uint8_t> data = read_cluster(fat_cluster);
    put_u32_at(data, 4 * (n % k), value);
    write_cluster(fat_cluster, data);
}

// Returns exactly count bytes or fails; first is a relative cluster number.
std::vector<std::uint8_t> Vq3CardImage::read_chain(std::uint32_t first, std::uint64_t count) const {
    std::vector<std::uint8_t> out;
    // An empty file's entry holds kCardFatLast as its cluster, so first must not be followed in
    // that case.
    if (count == 0)
        return out;
    for (std::uint64_t i = 0;; ++i) {
        // A looping chain could satisfy a length of any size, so the walk is cut off by the card's
        // cluster count.
        if (i > clusters_per_card_) vq3_card_image_fail("FAT chain loop");
        const std::uint64_t absolute = std::uint64_t{first} + first_allocatable_;
        if (absolute >= clusters_per_card_) vq3_card_image_fail("cluster past the card");
        const std::vector<std::uint8_t> data = read_cluster(static_cast<std::uint32_t>(absolute));
        out.insert(out.end(), data.begin(), data.end());
        // Tested before the FAT is read, since the last cluster needed may end its chain. With
        // 1024-byte clusters, 1500 bytes take two clusters, and the 2048 bytes are cut to 1500.
        if (out.size() >= count) {
            out.resize(static_cast<std::size_t>(count));
            return out;
        }
        const std::uint32_t next = fat_entry(first);
        if (next == kCardFatLast || (next & kCardFatInUse) == 0)
            vq3_card_image_fail("FAT chain ends early");
        first = next & ~kCardFatInUse;
    }
}

// Follows the chain to its end mark, whatever length the directory entry gives. The numbers
// returned are below allocatable_count_, so write_folder can index its copy of the FAT with them.
std::vector<std::uint32_t> Vq3CardImage::chain_clusters(std::uint32_t first) const {
    std::vector<std::uint32_t> out;
    if (first == kCardFatLast)
        return out;
    for (;;) {
        if (first >= allocatable_count_)
            vq3_card_image_fail("FAT chain past the allocatable clusters");
        out.push_back(first);
        const std::uint32_t next = fat_entry(first);
        if (next == kCardFatLast)
            return out;
        if ((next & kCardFatInUse) == 0) vq3_card_image_fail("FAT chain runs into a free cluster");
        // The low 31 bits are the next relative cluster: 0x80000006 leads to 6.
        first = next & ~kCardFatInUse;
        if (out.size() > clusters_per_card_) vq3_card_image_fail("FAT chain loop");
    }
}

std::vector<CardDirEntry> Vq3CardImage::read_entries(std::uint32_t first, std::uint32_t count) const {
    const std::vector<std::uint8_t> data = read_chain(first, std::uint64_t{count} * kCardEntrySize);
    std::vector<CardDirEntry> out;
    for (std::size_t at = 0; at + kCardEntrySize <= data.size(); at += kCardEntrySize) {
        CardDirEntry entry;
        entry.mode = read_u16_at(data, at);
        entry.length = read_u32_at(data, at + 4);
        entry.cluster = read_u32_at(data, at + 0x10);
        const auto name = data.begin() + static_cast<std::ptrdiff_t>(at + 0x40);
        // The name ends at the first zero byte, or after 32 bytes when there is none.
        entry.name.assign(name, std::find(name, name + 32, std::uint8_t{0}));
        out.push_back(std::move(entry));
    }
    return out;
}

std::vector<CardDirEntry> Vq3CardImage::list_directory(const CardDirEntry& directory) const {
    std::uint32_t n = directory.length;
    // A length of 0 means that the count is taken from the directory's own first entry.
    if (n == 0)
        n = read_entries(directory.cluster, 1).front().length;
    std::vector<CardDirEntry> out;
    // Unused slots still count toward the length, so they are read and then dropped here along
    // with the two dot entries.
    for (CardDirEntry& entry : read_entries(directory.cluster, n))
        if ((entry.mode & kCardModeInUse) != 0 && entry.name != "." && entry.name != "..")
            out.push_back(std::move(entry));
    return out;
}

std::vector<CardDirEntry> Vq3CardImage::list_root() const {
    CardDirEntry root = read_entries(root_cluster_, 1).front();
    // format_new stores 0 as the cluster of this entry, so the superblock's value replaces it. The
    // length stays, as it is the number of entries in the root.
    root.cluster = root_cluster_;
    return list_directory(root);
}

// A folder that does not exist gives nullopt and one without files gives an empty list;
// import_folder_card treats the two differently.
std::optional<std::vector<Vq3CardFile>> Vq3CardImage::read_folder(std::string_view name) const {
    for (const CardDirEntry& entry : list_root()) {
        if ((entry.mode & kCardModeDirectory) == 0 || entry.name != name)
            continue;
        std::vector<Vq3CardFile> files;
        for (const CardDirEntry& file : list_directory(entry)) {
            if ((file.mode & kCardModeFile) == 0)
                continue;
            const std::vector<std::uint8_t> data = read_chain(file.cluster, file.length);
            files.push_back({file.name, {data.begin(), data.end()}});
        }
        return files;
    }
    return std::nullopt;
}

std::uint32_t Vq3CardImage::free_clusters() const {
    std::uint32_t free = 0;
    for (std::uint32_t n = 0; n < allocatable_count_; ++n)
        if ((fat_entry(n) & kCardFatInUse) == 0)
            ++free;
    return free;
}

bool Vq3CardImage::page_ecc_bad(std::size_t page) const {
    // Four triples take 12 of the 16 spare bytes, so larger pages have no more than their first
    // four chunks checked.
    const std::size_t chunks = std::min<std::size_t>(page_size_ / kEccChunk, 4);
    const auto raw = std::span(image_).subspan(page * stride_, stride_);
    // An erased page carries no computed ECC. A chunk of 0xFF bytes would need 0x77, 0x7F, 0x7F,
    // so without this test an unused page would count as damaged.
    if (is_erased(raw)) return false;
    for (std::size_t j = 0; j < chunks; ++j) {
        const auto ecc = card_ecc(raw.subspan(j * kEccChunk).first<kEccChunk>());
        if (!std::equal(ecc.begin(), ecc.end(), raw.begin() + page_size_ + 3 * j)) return true;
    }
    return false;
}

std::uint32_t Vq3CardImage::ecc_mismatch_pages() const {
    if (!has_ecc()) return 0;
    std::uint32_t mismatches = 0;
    for (std::size_t page = 0; (page + 1) * stride_ <= image_.size(); ++page)
        if (page_ecc_bad(page)) ++mismatches;
    return mismatches;
}

std::uint32_t Vq3CardImage::chain_ecc_mismatch_pages(std::uint32_t first,
                                                     std::uint64_t count) const {
    if (!has_ecc() || count == 0) return 0;
    // Rounds up to whole clusters, and all pages of those are checked: 1500 bytes on a standard
    // card mean two clusters and four pages.
    const std::uint64_t clusters = (count + cluster_size() - 1) / cluster_size();
    std::uint32_t mismatches = 0;
    std::uint64_t seen = 0;
    for (const std::uint32_t cluster : chain_clusters(first)) {
        // The chain may go on past the length; clusters beyond it do not matter to the data.
        if (seen++ == clusters) break;
        const std::uint64_t absolute = std::uint64_t{cluster} + first_allocatable_;
        if (absolute >= clusters_per_card_) vq3_card_image_fail("cluster past the card");
        for (std::uint32_t i = 0; i < pages_per_cluster_; ++i)
            if (page_ecc_bad(static_cast<std::size_t>(absolute * pages_per_cluster_ + i)))
                ++mismatches;
    }
    return mismatches;
}

// Data shorter than the cluster is filled up with zeros, so this replaces the whole cluster and
// cannot patch a part of it.
void Vq3CardImage::write_cluster(std::uint32_t cluster, std::span<const std::uint8_t> data) {
    if (cluster >= clusters_per_card_) vq3_card_image_fail("cluster past the card");
    if (data.size() > cluster_size()) vq3_card_image_fail("a cluster's data is too long");
    const std::size_t chunks = std::min<std::size_t>(page_size_ / kEccChunk, 4);
    for (std::uint32_t i = 0; i < pages_per_cluster_; ++i) {
        const std::uint64_t page = std::uint64_t{cluster} * pages_per_cluster_ + i;
        const auto raw = std::span(image_).subspan(static_cast<std::size_t>(page * stride_), stride_);
        for (std::size_t j = 0; j < page_size_; ++j) {
            const std::size_t from = std::size_t{i} * page_size_ + j;
            raw[j] = from < data.size() ? data[from] : 0;
        }
        if (!has_ecc())
            continue;
        // Spare bytes that hold no ECC stay 0xFF. The ECC is taken from the raw page, so the data
        // must already be in place.
        std::fill(raw.begin() + page_size_, raw.end(), std::uint8_t{0xFF});
        for (std::size_t j = 0; j < chunks; ++j) {
            const auto ecc = card_ecc(raw.subspan(j * kEccChunk).first<kEccChunk>());
            std::copy(ecc.begin(), ecc.end(), raw.begin() + page_size_ + 3 * j);
        }
    }
}

// Links the clusters in the order given and fills them. For clusters 5 and 6, entry 5 becomes
// 0x80000006 and entry 6 becomes 0xFFFFFFFF. The caller must pass enough clusters for the data; an
// empty list writes nothing.
void Vq3CardImage::write_chain(std::span<const std::uint32_t> clusters,
                               std::span<const std::uint8_t> data) {
    const std::size_t m = cluster_size();
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        set_fat_entry(clusters[i],
                      i + 1 < clusters.size() ? (clusters[i + 1] | kCardFatInUse) : kCardFatLast);
        const std::uint64_t absolute = std::uint64_t{clusters[i]} + first_allocatable_;
        if (absolute >= clusters_per_card_) vq3_card_image_fail("cluster past the card");
        // Keeps the offset inside data if the chain has clusters to spare, which are then filled
        // with zeros.
        const std::size_t from = std::min(data.size(), i * m);
        write_cluster(static_cast<std::uint32_t>(absolute),
                      data.subspan(from, std::min(m, data.size() - from)));
    }
}

// Returns the column part, line0 and line1, in that order. A chunk that is zero except for 0x01 at
// position 5 gives 0x70, 0x05, 0x7A: position 5 has bits 0 and 2 set, which flips those bits in
// line1 and the other five in line0.
std::array<std::uint8_t, 3> card_ecc(std::span<const std::uint8_t, 128> data) {
    // Both parts are linear in the bytes: the column part is the column mask
    // of all bytes XORed together, and bit k of a line part is the parity of
    // the bytes whose position has bit k set (line1) or clear (line0). So the
    // chunk is folded as sixteen 64-bit words instead of byte by byte.
    std::array<std::uint64_t, 16> words{};
    std::memcpy(words.data(), data.data(), data.size());
    std::uint64_t all = 0;
    std::array<std::uint64_t, 4> high{};  // position bits 3-6: the word number
    for (std::size_t w = 0; w < words.size(); ++w) {
        all ^= words[w];
        // Word w starts at byte 8 * w, so bit k of w is bit k + 3 of the byte position.
        for (std::size_t k = 0; k < high.size(); ++k)
            if ((w >> k) & 1u)
                high[k] ^= words[w];
    }
    auto fold = [](std::uint64_t v) {
        v ^= v >> 32;
        v ^= v >> 16;
        v ^= v >> 8;
        return static_cast<std::uint8_t>(v);
    };
    // Position bits 0-2: the byte lanes of a little-endian word.
    static constexpr std::array<std::uint64_t, 3> kLanes{0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull,
                                                         0xFFFFFFFF00000000ull};
    const std::uint8_t all_bytes = fold(all);
    // Starting from 0x7F stores the seven parities inverted, as the 0x77 below does for the column
    // part.
    std::uint8_t line0 = 0x7F;
    std::uint8_t line1 = 0x7F;
    for (std::size_t k = 0; k < 7; ++k) {
        const std::uint8_t set = k < 3 ? fold(all & kLanes[k]) : fold(high[k - 3]);
        line1 ^= static_cast<std::uint8_t>(parity(set) << k);
        // XORing the set group out of all bytes leaves the bytes whose position bit is clear.
        line0 ^= static_cast<std::uint8_t>(parity(static_cast<std::uint8_t>(all_bytes ^ set)) << k);
    }
    const auto column = static_cast<std::uint8_t>(0x77 ^ column_mask(all_bytes));
    return {column, static_cast<std::uint8_t>(line0 & 0x7F), static_cast<std::uint8_t>(line1 & 0x7F)};
}

std::array<std::uint8_t, kCardEntrySize> make_directory_entry(
    std::uint16_t mode, std::uint32_t length, const CardTimestamp& created, std::uint32_t cluster,
    std::uint32_t position, const CardTimestamp& modified, std::string_view name) {
    // Leaves at least one zero byte in the 32-byte name field, where read_entries stops.
    if (name.size() >= 32) vq3_card_image_fail("a name of 32 bytes or more: " + std::string(name));
    std::array<std::uint8_t, kCardEntrySize> entry{};
    put_u16_at(entry, 0, mode);
    put_u32_at(entry, 4, length);
    put_timestamp(entry, 8, created);
    put_u32_at(entry, 0x10, cluster);
    put_u32_at(entry, 0x14, position);
    put_timestamp(entry, 0x18, modified);
    std::copy(name.begin(), name.end(), entry.begin() + 0x40);
    return entry;
}

CardTimestamp card_timestamp_now() {
    using namespace std::chrono;
    const auto ticks = duration_cast<duration<std::int64_t, std::ratio<1, 10000000>>>(
                           system_clock::now().time_since_epoch())
                           .count();
    // Adds the nine hours by which card time is ahead of UTC.
    const std::int64_t seconds = ticks / 10000000 + 32400;
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division rounds toward zero, so a time before 1970 leaves a negative rest; borrowing a day
    // brings it back into 0 to 86399.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civil_from_days(days, year, month, day);
    CardTimestamp t;
    // For 98765 seconds, days is 1 and rest is 12365, which gives 03:26:05.
    t.seconds = static_cast<std::uint8_t>(rest % 60);
    t.minutes = static_cast<std::uint8_t>(rest / 60 % 60);
    t.hours = static_cast<std::uint8_t>(rest / 3600);
    t.day = static_cast<std::uint8_t>(day);
    t.month = static_cast<std::uint8_t>(month);
    t.year = static_cast<std::uint16_t>(year);
    return t;
}

}  // namespace tovik
