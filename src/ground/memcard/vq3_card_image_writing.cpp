// Changing card images: formatting a standard card, replacing one save
// folder, the exchange with the folder card and the write-back of the file.

#include <algorithm>
#include <set>
#include <stdexcept>

#include "binary_reader.h"
#include "binary_writer.h"

#include "card_backups.h"
#include "card_file_replace.h"
#include "file_operations.h"
#include "folder_agent_card.h"
#include "vq3_card_image.h"

namespace tovik {
namespace {

// Contains the in-use and directory bits that list_directory and read_folder test.
constexpr std::uint16_t kModeDirectory = 0x8427;
constexpr std::uint16_t kModeRootParent = 0xA426;
// Contains the in-use bit and the file bit but not the directory bit, which is how the readers
// tell files from folders.
constexpr std::uint16_t kModeFile = 0x8497;
// 8192 clusters of two pages. Multiplied by the stride this is 8650752 bytes, the size
// read_superblock needs to recognise a standard card with ECC.
constexpr std::size_t kStandardPages = 16384;
constexpr std::size_t kStandardStride = 528;

[[noreturn]] void vq3_card_image_writing_fail(const std::string& what) {
    throw std::runtime_error("VQ3 card: " + what);
}

// Reads what put_timestamp wrote, skipping its zero first byte; write_folder uses it to carry over
// a folder's creation time.
CardTimestamp timestamp_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
    CardTimestamp t;
    t.seconds = bytes[offset + 1];
    t.minutes = bytes[offset + 2];
    t.hours = bytes[offset + 3];
    t.day = bytes[offset + 4];
    t.month = bytes[offset + 5];
    t.year = static_cast<std::uint16_t>(bytes[offset + 6] | (bytes[offset + 7] << 8));
    return t;
}

// Rounds up: with 1024-byte clusters, 1025 bytes take 2 and 0 bytes take none.
std::uint64_t clusters_for(std::uint64_t bytes, std::uint64_t cluster_size) {
    return (bytes + cluster_size - 1) / cluster_size;
}

// list_directory drops the two dot names, so a file called that could not be found again. The
// length limit is the one in make_directory_entry, tested here so that write_folder can refuse a
// name before it changes the image.
bool is_bad_name(std::string_view name) {
    return name.empty() || name == "." || name == ".." || name.size() >= 32;
}

// read_superblock takes the geometry from these offsets, so the numbers must agree with what
// format_new lays out: the indirect cluster at 8, the FAT in clusters 9 to 40 and the root
// directory at 41.
std::array<std::uint8_t, 512> standard_superblock() {
    std::array<std::uint8_t, 512> sb{};
    std::fill(sb.begin() + 0x150, sb.end(), std::uint8_t{0xFF});
    // Must begin with kFormatText, or read_superblock refuses the new image.
    constexpr std::string_view kText = "Zent VQ3 Memory Card Format 1.2.0.0";
    std::copy(kText.begin(), kText.end(), sb.begin());
    sb[kText.size()] = 0;
    put_u16_at(sb, 0x28, 512);
    put_u16_at(sb, 0x2A, 2);
    put_u16_at(sb, 0x2C, 16);
    put_u16_at(sb, 0x2E, 0xFF00);
    put_u32_at(sb, 0x30, 8192);
    // Relative cluster numbers count from here, the first cluster after the 32 that hold the FAT.
    put_u32_at(sb, 0x34, 41);
    // format_new uses the same number as the limit for free FAT entries; changing one means
    // changing the other.
    put_u32_at(sb, 0x38, 8135);
    // A relative number, so the root starts at absolute cluster 41.
    put_u32_at(sb, 0x3C, 0);
    put_u32_at(sb, 0x40, 1023);
    put_u32_at(sb, 0x44, 1022);
    // One indirect cluster is enough: its 256 words could name FAT clusters for 65536 entries, and
    // the card needs 8192.
    put_u32_at(sb, 0x50, 8);
    for (std::size_t i = 0; i < 32; ++i)
        put_u32_at(sb, 0xD0 + 4 * i, 0xFFFFFFFFu);
    sb[0x150] = 2;
    sb[0x151] = 0x2B;
    put_u16_at(sb, 0x152, 0xFFFF);
    put_u32_at(sb, 0x154, 1024);
    put_u32_at(sb, 0x158, 256);
    put_u32_at(sb, 0x15C, 8);
    put_u32_at(sb, 0x160, 0xFFFFFFFFu);
    std::fill(sb.begin() + 0x164, sb.begin() + 0x170, std::uint8_t{0});
    put_u32_at(sb, 0x170, 8001);
    return sb;
}

}  // namespace

// A taken cluster is marked in the table and the cursor does not move back, so successive calls
// return different clusters. Clusters to be freed must therefore be cleared in the table before
// the first call. The image's own FAT is not touched; the caller links the clusters.
std::vector<std::uint32_t> ClusterAllocator::take(std::uint64_t count) {
    std::vector<std::uint32_t> out;
    for (std::uint64_t i = 0; i < count; ++i) {
        while (cursor < table.size() && (table[cursor] & kCardFatInUse) != 0)
            ++cursor;
        if (cursor >= table.size()) vq3_card_image_writing_fail("no free cluster is left");
        table[cursor] = kCardFatLast;
        out.push_back(cursor++);
    }
    return out;
}

Vq3CardImage Vq3CardImage::format_new(const CardTimestamp& time) {
    // Pages that are not written below stay 0xFF, spare bytes included, and page_ecc_bad accepts
    // them as erased.
    std::vector<std::uint8_t> bytes(kStandardPages * kStandardStride, 0xFF);
    const std::array<std::uint8_t, 512> sb = standard_superblock();
    // read_superblock needs the raw fields to learn the geometry, before write_cluster can be used
    // at all.
    std::copy(sb.begin(), sb.end(), bytes.begin());
    Vq3CardImage image = read_superblock(std::move(bytes));
    // Writes the superblock again, this time with its ECC.
    image.write_cluster(0, sb);
    // write_cluster has filled the cluster's second page with zeros, so that page is put back to
    // the erased state.
    std::fill(image.image_.begin() + kStandardStride, image.image_.begin() + 2 * kStandardStride,
              std::uint8_t{0xFF});

    std::vector<std::uint8_t> cluster(1024, 0xFF);
    // Lists the 32 FAT clusters, from 9 in word 0 to 40 in word 31; the words after them stay
    // 0xFFFFFFFF.
    for (std::uint32_t w = 0; w < 32; ++w)
        put_u32_at(cluster, 4 * w, 9 + w);
    image.write_cluster(8, cluster);
    for (std::uint32_t i = 0; i < 32; ++i) {
        for (std::uint32_t j = 0; j < 256; ++j) {
            const std::uint32_t n = 256 * i + j;
            // Entry 0 is the root's one cluster and ends its chain. Entries from 8135 on lie past
            // the allocatable clusters and are marked as used, so that they do not look free.
            put_u32_at(cluster, 4 * j, n == 0 || n >= 8135 ? kCardFatLast : kCardFatFree);
        }
        image.write_cluster(9 + i, cluster);
    }
    std::vector<std::uint8_t> root(1024, 0);
    // The length 2 counts the two dot entries. This field is the root's entry count, which
    // list_root and write_folder read from here.
    const auto self = make_directory_entry(kModeDirectory, 2, time, 0, 0, time, ".");
    const auto parent = make_directory_entry(kModeRootParent, 0, time, 0, 0, time, "..");
    std::copy(self.begin(), self.end(), root.begin());
    std::copy(parent.begin(), parent.end(), root.begin() + kCardEntrySize);
    image.write_cluster(41, root);
    return image;
}

// Works in two stages. The first reads the root, collects the old folder's clusters and checks
// names and space while the image is still unchanged. The second frees the old clusters, writes
// files and directory, and ends with the root. This changes the image in memory;
// replace_file_atomically writes it to disk.
void Vq3CardImage::write_folder(std::string_view name, const std::vector<Vq3CardFile>& files,
                                const CardTimestamp& time) {
    if (is_bad_name(name))
        vq3_card_image_writing_fail("invalid directory name " + std::string(name));
    const std::uint64_t m = cluster_size();
    const std::vector<std::uint32_t> root_chain = chain_clusters(root_cluster_);
    // Reads the whole chain and not just the counted entries, because the count is itself inside
    // it and a new entry may use the space after the last one.
    std::vector<std::uint8_t> root = read_chain(root_cluster_, m * root_chain.size());
    // A root cluster of kCardFatLast gives an empty chain, which has no length field to read.
    if (root.size() < 8) vq3_card_image_writing_fail("read past a block");
    const std::uint32_t count = read_u32_at(root, 4);
    // The root's "." length is trusted only as far as its chain reaches.
    if (std::uint64_t{count} * kCardEntrySize > root.size())
        vq3_card_image_writing_fail("FAT chain ends early");

    std::optional<std::uint32_t> slot;
    std::optional<std::uint32_t> first_free;
    CardTimestamp created = time;
    std::vector<std::uint32_t> old_clusters;
    // Slots 0 and 1 are the root's dot entries.
    for (std::uint32_t i = 2; i < count; ++i) {
        const auto entry = std::span<const std::uint8_t>(root).subspan(i * kCardEntrySize,
                                                                      kCardEntrySize);
        const auto mode = static_cast<std::uint16_t>(entry[0] | (entry[1] << 8));
        // The first unused slot is remembered, so that a new folder fills a gap before the root is
        // made longer.
        if ((mode & kCardModeInUse) == 0) {
            if (!first_free)
                first_free = i;
            continue;
        }
        const auto name_begin = entry.begin() + 0x40;
        const std::string entry_name(name_begin, std::find(name_begin, name_begin + 32, 0));
        if (entry_name != name)
            continue;
        if ((mode & kCardModeDirectory) == 0)
            vq3_card_image_writing_fail(std::string(name) + " is a file");
        slot = i;
        // A replaced folder keeps its creation time; a new one gets the time passed in.
        created = timestamp_at(entry, 8);
        // The folder's files, its subfolders (with what they hold) and its own
        // directory chain all become free; a later match of the same name wins.
        old_clusters.clear();
        std::set<std::uint32_t> seen_directories;
        std::vector<CardDirEntry> directories{{mode, read_u32_at(entry, 4), read_u32_at(entry, 0x10), ""}};
        while (!directories.empty()) {
            const CardDirEntry directory = directories.back();
            directories.pop_back();
            // Folders are known by their first cluster, so a folder that leads back to itself in a
            // broken image is walked once and the loop ends.
            if (!seen_directories.insert(directory.cluster).second)
                continue;
            for (const CardDirEntry& child : list_directory(directory)) {
                if ((child.mode & kCardModeFile) != 0) {
                    // An empty file owns no clusters, so its cluster field is not followed.
                    if (child.length != 0) {
                        const auto chain = chain_clusters(child.cluster);
                        old_clusters.insert(old_clusters.end(), chain.begin(), chain.end());
                    }
                } else if ((child.mode & kCardModeDirectory) != 0) {
                    directories.push_back(child);
                }
            }
            const auto chain = chain_clusters(directory.cluster);
            old_clusters.insert(old_clusters.end(), chain.begin(), chain.end());
        }
    }
    // A broken image may point the folder at the root's own clusters; those
    // stay the root's.
    std::erase_if(old_clusters, [&](std::uint32_t c) {
        return std::find(root_chain.begin(), root_chain.end(), c) != root_chain.end();
    });
    const std::uint32_t folder_slot = slot ? *slot : (first_free ? *first_free : count);

    // Reusing a slot leaves the count as it is; appending raises it by one. On a new card the
    // count is 2, so the folder takes slot 2, and three entries are 1536 bytes or two clusters,
    // which makes growth 1.
    const std::uint64_t new_count = std::max<std::uint64_t>(count, std::uint64_t{folder_slot} + 1);
    const std::uint64_t root_needed = clusters_for(new_count * kCardEntrySize, m);
    // The minimum keeps the unsigned subtraction from wrapping when the chain is longer than
    // needed.
    const std::uint64_t growth = root_needed - std::min<std::uint64_t>(root_chain.size(), root_needed);

    ClusterAllocator allocator;
    allocator.table.reserve(allocatable_count_);
    // The old clusters are freed in this copy first, so their space counts as available while the
    // image can still be left alone.
    for (std::uint32_t n = 0; n < allocatable_count_; ++n)
        allocator.table.push_back(fat_entry(n));
    // chain_clusters returns numbers below allocatable_count_, so the index fits the table. A
    // cluster listed twice does no harm, as clearing the bit again changes nothing.
    for (const std::uint32_t c : old_clusters)
        allocator.table[c] &= ~kCardFatInUse;

    // The 2 stands for the dot entries, which even a folder without files has.
    const std::uint64_t directory_clusters = clusters_for((files.size() + 2) * kCardEntrySize, m);
    std::uint64_t needed = directory_clusters + growth;
    for (const Vq3CardFile& file : files) {
        if (is_bad_name(file.name)) vq3_card_image_writing_fail("invalid file name " + file.name);
        needed += clusters_for(file.bytes.size(), m);
    }
    const auto free = static_cast<std::uint64_t>(std::count_if(
        allocator.table.begin(), allocator.table.end(),
        [](std::uint32_t v) { return (v & kCardFatInUse) == 0; }));
    // needed is the sum of the three kinds of take below, so once this passes the allocator cannot
    // run out halfway through the changes.
    if (needed > free)
        vq3_card_image_writing_fail(std::to_string(needed) + " clusters needed, " +
                                    std::to_string(free) + " free");

    // Clears just the in-use bit and leaves the link: 0x80000012 becomes 0x00000012, and the end
    // mark 0xFFFFFFFF becomes 0x7FFFFFFF, which is kCardFatFree.
    for (const std::uint32_t c : old_clusters)
        set_fat_entry(c, fat_entry(c) & ~kCardFatInUse);

    if (growth > 0) {
        const std::vector<std::uint32_t> grown = allocator.take(growth);
        // The added bytes are zero, so the new slots lack the in-use bit and read as free.
        root.resize(static_cast<std::size_t>(m * (root_chain.size() + growth)), 0);
        // Replaces the old end mark with a link to the first new cluster. The new clusters get
        // their contents when the whole root is written at the end.
        set_fat_entry(root_chain.back(), grown.front() | kCardFatInUse);
        for (std::size_t i = 0; i < grown.size(); ++i)
            set_fat_entry(grown[i], i + 1 < grown.size() ? (grown[i + 1] | kCardFatInUse) : kCardFatLast);
    }

    // Taken ahead of the files' clusters but written after them, because the entries must hold the
    // first cluster of each file.
    const std::vector<std::uint32_t> directory_chain = allocator.take(directory_clusters);
    std::vector<std::uint8_t> directory(static_cast<std::size_t>(directory_clusters * m), 0);
    auto put_entry = [](std::vector<std::uint8_t>& data, std::size_t position,
                        const std::array<std::uint8_t, kCardEntrySize>& entry) {
        std::copy(entry.begin(), entry.end(), data.begin() + static_cast<std::ptrdiff_t>(position * kCardEntrySize));
    };
    // Records the folder's slot in the root. The length stays 0 here, since the folder's entry
    // count is kept in its root entry.
    put_entry(directory, 0, make_directory_entry(kModeDirectory, 0, created, 0, folder_slot, time, "."));
    put_entry(directory, 1, make_directory_entry(kModeDirectory, 0, created, 0, 0, time, ".."));
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Vq3CardFile& file = files[i];
        // An empty file gets an empty chain; write_chain then does nothing, and its entry stores
        // kCardFatLast as the cluster.
        const std::vector<std::uint32_t> chain = allocator.take(clusters_for(file.bytes.size(), m));
        write_chain(chain, file.bytes);
        put_entry(directory, 2 + i,
                  make_directory_entry(kModeFile, static_cast<std::uint32_t>(file.bytes.size()), time,
                                       chain.empty() ? kCardFatLast : chain.front(), 0, time,
                                       file.name));
    }
    write_chain(directory_chain, directory);

    put_entry(root, folder_slot,
              make_directory_entry(kModeDirectory, static_cast<std::uint32_t>(files.size() + 2),
                                   created, directory_chain.front(), 0, time, name));
    // Offset 4 is the length field of the root's first entry, the count that the next reading
    // starts from.
    put_u32_at(root, 4, static_cast<std::uint32_t>(new_count));
    // The chain is walked again because it may have grown. root was resized along with it, so
    // there is one full piece for each cluster.
    const std::vector<std::uint32_t> chain = chain_clusters(root_cluster_);
    for (std::size_t i = 0; i < chain.size(); ++i)
        write_cluster(chain[i] + first_allocatable_,
                      std::span(root).subspan(static_cast<std::size_t>(i * m), static_cast<std::size_t>(m)));
}

// Reads the whole folder card before touching the image, so an unreadable entry stops the import
// with the image as it was. The merged list is then handed to write_folder, which replaces the
// folder as a whole.
CardImportResult Vq3CardImage::import_folder_card(FolderAgentCard& card, std::string_view name,
                                                  const CardTimestamp& time,
                                                  const std::vector<Vq3CardFile>& extra_files) {
    CardImportResult result;
    std::vector<Vq3CardFile> pc;
    for (const std::string& entry : card.list_entries_checked()) {
        std::vector<unsigned char> bytes(card.listed_entry_size(entry));
        if (!card.read_listed_entry(entry, bytes))
            vq3_card_image_writing_fail("cannot read the PC card's " + entry);
        pc.push_back({entry, std::move(bytes)});
        result.imported.push_back(entry);
    }
    auto find = [](const std::vector<Vq3CardFile>& list, std::string_view file_name) {
        return std::find_if(list.begin(), list.end(),
                            [&](const Vq3CardFile& f) { return f.name == file_name; });
    };
    const std::optional<std::vector<Vq3CardFile>> current = read_folder(name);
    std::vector<Vq3CardFile> merged;
    if (current) {
        // Keeps the image's file order but takes the folder card's bytes where both have a name. A
        // file that the folder card lacks is dropped from the folder, apart from the three names
        // tested below.
        for (const Vq3CardFile& file : *current) {
            if (const auto it = find(pc, file.name); it != pc.end()) {
                merged.push_back(*it);
            } else if (file.name == "icon.sys" || file.name == "MEMCARD.ICN" || file.name == name) {
                merged.push_back(file);
                result.kept.push_back(file.name);
            }
        }
    }
    for (const Vq3CardFile& file : pc)
        if (find(merged, file.name) == merged.end())
            merged.push_back(file);
    std::vector<Vq3CardFile> added;
    // Extra files fill gaps and do not replace anything; when two of them share a name, the first
    // is used.
    for (const Vq3CardFile& file : extra_files)
        if (find(merged, file.name) == merged.end() && find(added, file.name) == added.end()) {
            added.push_back(file);
            result.added.push_back(file.name);
        }
    merged.insert(merged.begin(), added.begin(), added.end());
    // The comparison covers order, names and bytes. Skipping the write on a match also leaves the
    // folder's timestamps and clusters as they are.
    if (current && merged == *current) {
        result.unchanged = true;
        return result;
    }
    write_folder(name, merged, time);
    return result;
}

CardExportResult Vq3CardImage::export_to_folder_card(std::string_view name, FolderAgentCard& card,
                                                     bool replace) const {
    CardExportResult result;
    for (const CardDirEntry& folder : list_root()) {
        if ((folder.mode & kCardModeDirectory) == 0 || folder.name != name)
            continue;
        result.found = true;
        // Every file is read and checked before the card changes at all.
        std::vector<Vq3CardFile> files;
        for (const CardDirEntry& entry : list_directory(folder)) {
            if ((entry.mode & kCardModeFile) == 0)
                continue;
            // For an image without ECC this is 0, so such an image passes without any check of its
            // data.
            const std::uint32_t bad = chain_ecc_mismatch_pages(entry.cluster, entry.length);
            if (bad != 0)
                vq3_card_image_writing_fail(
                    "the image's " + entry.name + " has " + std::to_string(bad) +
                    " page(s) whose ECC does not match their data, so the save is damaged; "
                    "nothing was imported");
            const std::vector<std::uint8_t> data = read_chain(entry.cluster, entry.length);
            files.push_back({entry.name, {data.begin(), data.end()}});
        }
        if (!card.create_save_directory())
            vq3_card_image_writing_fail("cannot create " + card.save_directory.string());
        const std::vector<std::string> pc_names = card.list_entries_checked();
        const auto on_pc = [&](std::string_view file_name) {
            return std::find(pc_names.begin(), pc_names.end(), file_name) != pc_names.end();
        };
        // Compares the size before the contents, so a file of another length is not read.
        const auto held_as_is = [&](const Vq3CardFile& file) {
            if (!on_pc(file.name) || card.listed_entry_size(file.name) != file.bytes.size())
                return false;
            std::vector<unsigned char> held(file.bytes.size());
            return card.read_listed_entry(file.name, held) && held == file.bytes;
        };
        // Without replace, a name that the folder card already has is kept even if its bytes
        // differ, and just the names it lacks are written.
        if (!replace) {
            for (const Vq3CardFile& file : files) {
                if (on_pc(file.name)) {
                    result.kept.push_back(file.name);
                    continue;
                }
                if (!card.write_entry(file.name, file.bytes))
                    vq3_card_image_writing_fail("cannot write " + file.name);
                result.written.push_back(file.name);
            }
            continue;
        }
        bool changes = false;
        for (const Vq3CardFile& file : files) {
            if (held_as_is(file)) {
                result.kept.push_back(file.name);
            } else {
                result.written.push_back(file.name);
                changes = true;
            }
        }
        // An entry that the image's folder lacks would disappear in the switch, so it counts as a
        // change even when every file of the image is already held.
        for (const std::string& pc_name : pc_names)
            if (std::none_of(files.begin(), files.end(),
                             [&](const Vq3CardFile& file) { return file.name == pc_name; }))
                changes = true;
        // With nothing to change the directory is not rebuilt, and the result lists all files as
        // kept.
        if (!changes) continue;
        // The new directory: the image's files, and whatever the folder holds
        // that is no card entry (left as the walk of entries leaves it).
        std::vector<Vq3CardFile> host_files;
        // Card names are turned into host file names here; the files added by the next loop
        // already carry host names and must not be escaped again.
        for (const Vq3CardFile& file : files)
            host_files.push_back({escape_card_entry_name(file.name), file.bytes});
        for (Vq3CardFile& other : read_card_files(card.save_directory))
            if (!decode_card_entry_file_name(other.name)) host_files.push_back(std::move(other));
        card.replace_save_directory(host_files);
    }
    return result;
}

void Vq3CardImage::replace_file_atomically(const std::filesystem::path& path) const {
    std::error_code cause;
    // Both failures throw with the cause that replace_card_file filled in, so a normal return
    // means the replacement was reported as done.
    switch (replace_card_file(path, image_, &cause)) {
        case CardFileReplace::Done:
            return;
        case CardFileReplace::WriteFailed:
            vq3_card_image_writing_fail("cannot write " + card_temporary_path(path).string() +
                                        " (" + file_error_cause(cause) + ")");
        case CardFileReplace::RenameFailed:
            vq3_card_image_writing_fail("cannot replace " + path.string() + " (" +
                                        file_error_cause(cause) + ")");
    }
}

}  // namespace tovik
