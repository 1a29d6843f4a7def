#pragma once
// Console memory-card images: the flash layout (pages with an optional
// 16-byte spare area holding ECC, clusters, a FAT reached through an
// indirect list, 512-byte directory entries), read whole into memory and
// written back whole. Every failure is a runtime error beginning "VQ3 card: ".

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vq3_card_file.h"

namespace tovik {

class FolderAgentCard;

inline constexpr std::uint32_t kCardFatLast = 0xFFFFFFFFu;
inline constexpr std::uint32_t kCardFatFree = 0x7FFFFFFFu;
inline constexpr std::uint32_t kCardFatInUse = 0x80000000u;
inline constexpr std::uint16_t kCardModeInUse = 0x8000;
inline constexpr std::uint16_t kCardModeDirectory = 0x0020;
inline constexpr std::uint16_t kCardModeFile = 0x0010;
inline constexpr std::size_t kCardEntrySize = 512;
inline constexpr std::size_t kCardSpareSize = 16;
inline constexpr std::size_t kStandardCardImageSize = 8650752;

// Card time (UTC + 9 hours).
struct CardTimestamp {
    std::uint8_t seconds = 0;
    std::uint8_t minutes = 0;
    std::uint8_t hours = 0;
    std::uint8_t day = 1;
    std::uint8_t month = 1;
    std::uint16_t year = 2000;
    bool operator==(const CardTimestamp&) const = default;
};

struct CardDirEntry {
    std::uint16_t mode = 0;
    std::uint32_t length = 0;
    std::uint32_t cluster = 0;
    std::string name;
};

struct CardImportResult {
    std::vector<std::string> imported;
    std::vector<std::string> kept;
    std::vector<std::string> added;
    bool unchanged = false;
};

struct CardExportResult {
    std::vector<std::string> written;
    std::vector<std::string> kept;
    bool found = false;
};

class Vq3CardImage {
public:
    static Vq3CardImage open(const std::filesystem::path& path);
    static Vq3CardImage read_superblock(std::vector<std::uint8_t> bytes);
    // A new standard card (8192 clusters of two 512-byte pages, with ECC).
    static Vq3CardImage format_new(const CardTimestamp& time);

    std::vector<std::uint8_t> read_cluster(std::uint32_t cluster) const;
    std::uint32_t fat_entry(std::uint32_t n) const;
    void set_fat_entry(std::uint32_t n, std::uint32_t value);
    std::vector<std::uint8_t> read_chain(std::uint32_t first, std::uint64_t count) const;
    std::vector<std::uint32_t> chain_clusters(std::uint32_t first) const;
    std::vector<CardDirEntry> read_entries(std::uint32_t first, std::uint32_t count) const;
    std::vector<CardDirEntry> list_directory(const CardDirEntry& directory) const;
    std::vector<CardDirEntry> list_root() const;
    std::optional<std::vector<Vq3CardFile>> read_folder(std::string_view name) const;
    std::uint32_t free_clusters() const;
    std::uint32_t ecc_mismatch_pages() const;
    // The pages with a bad ECC among those holding the first `count` bytes
    // of the chain; 0 for an image without ECC.
    std::uint32_t chain_ecc_mismatch_pages(std::uint32_t first, std::uint64_t count) const;
    void write_cluster(std::uint32_t cluster, std::span<const std::uint8_t> data);
    void write_chain(std::span<const std::uint32_t> clusters, std::span<const std::uint8_t> data);

    // The root folder `name` holds exactly `files` afterwards.
    void write_folder(std::string_view name, const std::vector<Vq3CardFile>& files,
                      const CardTimestamp& time);
    // Merges the folder card's entries into the folder (the PC card wins).
    CardImportResult import_folder_card(FolderAgentCard& card, std::string_view name,
                                        const CardTimestamp& time,
                                        const std::vector<Vq3CardFile>& extra_files);
    // Copies the folder's files into the folder card. A file whose pages
    // fail their ECC refuses the whole import before anything changes; with
    // replace, the card's save directory takes the folder's files in one
    // switch (FolderAgentCard::replace_save_directory).
    CardExportResult export_to_folder_card(std::string_view name, FolderAgentCard& card,
                                           bool replace) const;
    // Writes "<path>.tmp~" (flushed to the disk) and moves it over `path`;
    // a failure names the cause.
    void replace_file_atomically(const std::filesystem::path& path) const;

    const std::vector<std::uint8_t>& bytes() const { return image_; }
    std::uint32_t page_size() const { return page_size_; }
    std::uint32_t raw_page_stride() const { return stride_; }
    std::uint32_t pages_per_cluster() const { return pages_per_cluster_; }
    std::uint32_t first_allocatable_cluster() const { return first_allocatable_; }
    std::uint32_t cluster_size() const { return page_size_ * pages_per_cluster_; }
    bool has_ecc() const { return stride_ == page_size_ + kCardSpareSize; }

private:
    Vq3CardImage() = default;
    // Word w of a cluster's data, read in place.
    std::uint32_t cluster_word(std::uint32_t cluster, std::uint32_t word) const;
    // Whether a raw page (absolute index) holds data its ECC bytes do not match.
    bool page_ecc_bad(std::size_t page) const;
    // The FAT cluster (absolute) holding entry n.
    std::uint32_t fat_cluster_of(std::uint32_t n) const;

    std::vector<std::uint8_t> image_;
    std::uint32_t page_size_ = 0;
    std::uint32_t stride_ = 0;
    std::uint32_t pages_per_cluster_ = 0;
    std::uint32_t clusters_per_card_ = 0;
    std::uint32_t first_allocatable_ = 0;
    std::uint32_t allocatable_count_ = 0;
    std::uint32_t root_cluster_ = 0;
    std::array<std::uint32_t, 32> indirect_{};
};

// Hands out free relative clusters in ascending order from a copy of the FAT.
struct ClusterAllocator {
    std::vector<std::uint32_t> table;
    std::uint32_t cursor = 0;
    std::vector<std::uint32_t> take(std::uint64_t count);
};

std::array<std::uint8_t, 3> card_ecc(std::span<const std::uint8_t, 128> data);
std::array<std::uint8_t, kCardEntrySize> make_directory_entry(
    std::uint16_t mode, std::uint32_t length, const CardTimestamp& created, std::uint32_t cluster,
    std::uint32_t position, const CardTimestamp& modified, std::string_view name);
CardTimestamp card_timestamp_now();

}  // namespace tovik
