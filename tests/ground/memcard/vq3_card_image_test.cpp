/*
 * Checks the card image code against known bytes, model images and exact error messages. The ECC
 * and directory entry tests build everywhere, while the rest need TOVIK_HAVE_CARD_IMAGES_MODEL,
 * because they compare with the images listed in card_images_model.h. Those tests go from reading
 * through formatting and writing to damage: first flipped bytes that still read, then images with
 * a changed field that must give one particular message. Images formatted here take the fixed time
 * kModelTime, so that they can be compared byte for byte with the stored ones.
 */
#include "vq3_card_image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "error_text.h"
#include "temp_dir.h"

#ifdef TOVIK_HAVE_CARD_IMAGES_MODEL
#include "card_images_model.h"
#endif

namespace vq3_card_image_test {
namespace fs = std::filesystem;
using tovik::CardTimestamp;
using tovik::Vq3CardFile;
using tovik::Vq3CardImage;
using tovik::test::error_of;

// Seconds, minutes, hours, day, month, year. The formatting and writing tests compare whole
// images, so this has to stay the time that the model images carry.
const CardTimestamp kModelTime{5, 6, 7, 8, 9, 2026};

std::vector<unsigned char> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// Stores v with its low byte first, so 200 becomes C8 00 00 00. There is no bounds check: at + 3
// must lie inside bytes. The ECC of the changed page is left stale, which the mutants below can
// afford because a mismatch is counted and does not stop a read.
void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t u32_of(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                      (static_cast<std::uint32_t>(bytes[at + 3]) << 24));
}

TEST(Vq3CardImage, EccOfTheChunksThePartNames) {
    std::array<std::uint8_t, 128> chunk{};
    EXPECT_EQ(tovik::card_ecc(chunk), (std::array<std::uint8_t, 3>{0x77, 0x7F, 0x7F}));
    // Inverting all 1024 bits of the chunk gives the same code as the zeros did, so an all-zero
    // and an all-ones chunk cannot be told apart by their ECC.
    chunk.fill(0xFF);
    EXPECT_EQ(tovik::card_ecc(chunk), (std::array<std::uint8_t, 3>{0x77, 0x7F, 0x7F}));
    chunk.fill(0);
    // One set bit in byte 5 shows how the position enters the code: the third byte changes by 0x7F
    // ^ 0x7A = 5, the index itself, and the second by 0x7F ^ 0x05 = 0x7A, its seven-bit
    // complement.
    chunk[5] = 0x01;
    EXPECT_EQ(tovik::card_ecc(chunk), (std::array<std::uint8_t, 3>{0x70, 0x05, 0x7A}));
}

TEST(Vq3CardImage, DirectoryEntriesAndTheirNames) {
    // Each argument has a distinct value, so a field written at the wrong offset shows up. The two
    // times differ as well, since they fill two separate places, at 0x08 and at 0x18.
    const auto entry = tovik::make_directory_entry(0x8497, 77, kModelTime, 12, 3,
                                                   CardTimestamp{1, 2, 3, 4, 5, 1999}, "save");
    EXPECT_EQ(entry[0], 0x97);
    EXPECT_EQ(entry[1], 0x84);
    EXPECT_EQ(entry[4], 77);
    // A time takes eight bytes: a zero, five single-byte fields, then the year with its low byte
    // first. 2026 is 0x07EA and so ends in EA 07.
    EXPECT_EQ((std::vector<int>(entry.begin() + 8, entry.begin() + 16)),
              (std::vector<int>{0, 5, 6, 7, 8, 9, 0xEA, 0x07}));
    EXPECT_EQ(entry[0x10], 12);
    EXPECT_EQ(entry[0x14], 3);
    EXPECT_EQ(entry[0x1E], 0xCF);  // 1999 low byte
    // Reading the name as a C string also checks that a zero byte follows it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.data() + 0x40)), "save");
    // 31 bytes is the longest name accepted. At 32 the entry is refused with an error, not cut
    // short.
    EXPECT_EQ(error_of([] {
                  tovik::make_directory_entry(0, 0, {}, 0, 0, {}, std::string(32, 'n'));
              }),
              "VQ3 card: a name of 32 bytes or more: " + std::string(32, 'n'));
    // The clock gives no fixed value to compare with, so only the ranges of some fields are
    // checked.
    const CardTimestamp now = tovik::card_timestamp_now();
    EXPECT_LT(now.seconds, 60);
    EXPECT_LT(now.hours, 24);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
}

#ifdef TOVIK_HAVE_CARD_IMAGES_MODEL
// The reference points into kCardImageModels and stays valid after the call. An unknown label
// throws, which fails the test that asked for it with the label in the message.
const tovik::test::CardImageModel& model(const std::string& label) {
    for (const auto& m : tovik::test::kCardImageModels)
        if (m.label == label)
            return m;
    throw std::runtime_error("no model image " + label);
}

std::vector<std::uint8_t> model_bytes(const std::string& label) {
    return tovik::test::read_file_bytes(model(label).path);
}

TEST(Vq3CardImage, ModelImagesListAndReadByteForByte) {
    for (const auto& m : tovik::test::kCardImageModels) {
        SCOPED_TRACE(m.label);
        const Vq3CardImage image = Vq3CardImage::open(m.path);
        // With ECC each 512-byte page is followed by 16 spare bytes, hence 528. The plain image
        // has no spare bytes.
        EXPECT_EQ(image.raw_page_stride(), m.label == "small_plain" ? 512u : 528u);
        EXPECT_EQ(image.ecc_mismatch_pages(), 0u);
        const auto root = image.list_root();
        // The size checks are ASSERTs because the loops below index the model's lists with the
        // image's positions; a longer list would run past their end.
        ASSERT_EQ(root.size(), m.folders.size());
        for (std::size_t i = 0; i < root.size(); ++i) {
            EXPECT_EQ(root[i].name, m.folders[i].name);
            const auto files = image.read_folder(m.folders[i].name);
            ASSERT_TRUE(files);
            ASSERT_EQ(files->size(), m.folders[i].files.size());
            for (std::size_t j = 0; j < files->size(); ++j) {
                EXPECT_EQ((*files)[j].name, m.folders[i].files[j].first);
                EXPECT_EQ((*files)[j].bytes, bytes_of(m.folders[i].files[j].second));
            }
        }
    }
    // The grown save file's chain wraps around the two later folders.
    const Vq3CardImage small = Vq3CardImage::open(model("small_ecc").path);
    const auto save = small.read_folder("BAQRVM-51830");
    ASSERT_TRUE(save);
    const auto folder = small.list_root().front();
    const auto entries = small.list_directory(folder);
    // Follows the first file of the first folder. Its five clusters must not all be neighbours,
    // otherwise a reader that ignored the FAT and read straight on would pass too.
    const auto chain = small.chain_clusters(entries.front().cluster);
    EXPECT_EQ(chain.size(), 5u);
    bool jumps = false;
    // Written as i + 1 < size because size - 1 would wrap around for an empty chain, which the
    // EXPECT above does not stop.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        jumps = jumps || chain[i + 1] != chain[i] + 1;
    EXPECT_TRUE(jumps);
    EXPECT_FALSE(small.read_folder("baqrvm-51830"));  // names compare byte for byte
    EXPECT_FALSE(small.read_folder("nothing"));
}

TEST(Vq3CardImage, FormattingMatchesTheModelsFreshCard) {
    const Vq3CardImage image = Vq3CardImage::format_new(kModelTime);
    // Compares every byte, spare bytes included, so a change to any default written by format_new
    // shows here.
    EXPECT_EQ(image.bytes(), model_bytes("standard_fresh"));
    EXPECT_EQ(image.raw_page_stride(), 528u);
    EXPECT_EQ(image.free_clusters(), 8134u);
    EXPECT_TRUE(image.list_root().empty());
    EXPECT_EQ(image.ecc_mismatch_pages(), 0u);
}

TEST(Vq3CardImage, WritingAFolderMatchesTheModel) {
    Vq3CardImage image = Vq3CardImage::format_new(kModelTime);
    std::vector<Vq3CardFile> files;
    for (const auto& [name, bytes] : tovik::test::kCardExportFiles)
        files.push_back({name, bytes_of(bytes)});
    // Starts from the same fresh card as the formatting test. If both fail, look at format_new
    // first, since this result builds on it.
    image.write_folder("BAQRVM-51830", files, kModelTime);
    EXPECT_EQ(image.bytes(), model_bytes("standard_export"));
}

TEST(Vq3CardImage, EccMismatchesAreCountedAndReadsGoOn) {
    std::vector<std::uint8_t> bytes = model_bytes("small_ecc");
    const Vq3CardImage clean = Vq3CardImage::read_superblock(bytes);
    const auto before = clean.read_folder("OTHERGAME-1");
    // One byte in each of three written pages (the superblock, a FAT page and
    // a data page); an erased page flipped and back stays uncounted.
    for (const std::size_t page : {0u, 18u, 60u})
        bytes[page * 528 + 100] ^= 0x10;
    const Vq3CardImage flipped = Vq3CardImage::read_superblock(bytes);
    // The count is of pages, not of bytes or chunks. The page numbers step by 528, so byte 100
    // falls in the data of a page and not in its spare bytes.
    EXPECT_EQ(flipped.ecc_mismatch_pages(), 3u);
    EXPECT_TRUE(flipped.read_folder("OTHERGAME-1"));
    EXPECT_EQ(flipped.list_root().size(), 3u);

    // Without ECC nothing is counted and cluster writes touch no spare bytes.
    Vq3CardImage plain = Vq3CardImage::open(model("small_plain").path);
    // Cluster 95 is the last of 96, and ten bytes are fewer than a cluster holds, which is
    // allowed. The size stays at 96 * 1024 because two pages of 512 bytes make a cluster here.
    plain.write_cluster(95, std::vector<std::uint8_t>(10, 1));
    EXPECT_EQ(plain.bytes().size(), 96u * 1024u);
    EXPECT_EQ(plain.ecc_mismatch_pages(), 0u);
}

TEST(Vq3CardImage, EveryErrorFromAOneFieldMutant) {
    const std::vector<std::uint8_t> good = model_bytes("small_ecc");
    const Vq3CardImage image = Vq3CardImage::read_superblock(good);
    // The first cluster of the first file in the first folder, whose FAT entry several mutants
    // overwrite. A page holds 128 entries, so fat_at skips 16 spare bytes from entry 128 on: entry
    // 130 is at 9504 + 528 + 8 = 10040.
    const std::uint32_t save_cluster = image.list_directory(image.list_root().front()).front().cluster;
    // Byte offset of FAT entry n of the small card (FAT cluster 9, one page of 512).
    auto fat_at = [](std::uint32_t n) { return std::size_t{9} * 2 * 528 + (n < 128 ? 4 * n : 528 + 4 * (n - 128)); };
    // mutate edits the raw bytes before they are opened, and read then makes the call that should
    // fail. Where only the argument is bad, mutate is none.
    struct Case {
        std::string name;
        std::function<void(std::vector<std::uint8_t>&)> mutate;
        std::function<void(const Vq3CardImage&)> read;
        std::string error;
    };
    auto none = [](std::vector<std::uint8_t>&) {};
    auto list = [](const Vq3CardImage& i) { (void)i.read_folder("BAQRVM-51830"); };
    // In a FAT entry the top bit marks a link to the cluster in the low bits, 0xFFFFFFFF ends a
    // chain and 0x7FFFFFFF is a free cluster. An entry that links to itself therefore makes a
    // loop. The index 32 * 256 * 256 is the first one beyond 32 indirect entries, as a 1024-byte
    // cluster holds 256 numbers. The same free entry gives different messages when a chain is read
    // for its data and when it is only listed.
    const std::vector<Case> cases{
        {"short", [](auto& b) { b.resize(511); }, list,
         "VQ3 card: no superblock (not a formatted card image)"},
        {"format text", [](auto& b) { b[27] = '_'; }, list,
         "VQ3 card: no superblock (not a formatted card image)"},
        {"page size 0", [](auto& b) { b[0x28] = 0; b[0x29] = 0; }, list,
         "VQ3 card: invalid superblock geometry"},
        {"pages per cluster 0", [](auto& b) { b[0x2A] = 0; }, list,
         "VQ3 card: invalid superblock geometry"},
        {"clusters 0", [](auto& b) { b[0x30] = 0; }, list, "VQ3 card: invalid superblock geometry"},
        {"cluster of 2 bytes", [](auto& b) { b[0x28] = 1; b[0x29] = 0; }, list,
         "VQ3 card: invalid superblock geometry"},
        {"clusters 97", [](auto& b) { b[0x30] = 97; }, list,
         "VQ3 card: the image size matches no page layout"},
        {"root past the card", [](auto& b) { put_u32(b, 0x3C, 200); }, list,
         "VQ3 card: cluster past the card"},
        {"indirect past the card", [](auto& b) { put_u32(b, 0x50, 96); }, list,
         "VQ3 card: cluster past the card"},
        {"entry past the list", none,
         [](const Vq3CardImage& i) { (void)i.fat_entry(32u * 256u * 256u); },
         "VQ3 card: FAT index past the indirect list"},
        {"loop", [&](auto& b) { put_u32(b, fat_at(save_cluster), save_cluster | 0x80000000u); },
         [&](const Vq3CardImage& i) { (void)i.chain_clusters(save_cluster); }, "VQ3 card: FAT chain loop"},
        {"loop while reading", [&](auto& b) { put_u32(b, fat_at(save_cluster), save_cluster | 0x80000000u); },
         [&](const Vq3CardImage& i) { (void)i.read_chain(save_cluster, 1u << 30); }, "VQ3 card: FAT chain loop"},
        {"chain ends early", [&](auto& b) { put_u32(b, fat_at(save_cluster), 0xFFFFFFFFu); }, list,
         "VQ3 card: FAT chain ends early"},
        {"free cluster while reading", [&](auto& b) { put_u32(b, fat_at(save_cluster), 0x7FFFFFFFu); }, list,
         "VQ3 card: FAT chain ends early"},
        {"past the allocatable", [](auto& b) { put_u32(b, 0x38, 3); },
         [&](const Vq3CardImage& i) { (void)i.chain_clusters(save_cluster); },
         "VQ3 card: FAT chain past the allocatable clusters"},
        {"free cluster", [&](auto& b) { put_u32(b, fat_at(save_cluster), 0x7FFFFFFFu); },
         [&](const Vq3CardImage& i) { (void)i.chain_clusters(save_cluster); },
         "VQ3 card: FAT chain runs into a free cluster"},
        {"cluster read past the card", none, [](const Vq3CardImage& i) { (void)i.read_cluster(96); },
         "VQ3 card: cluster past the card"},
        {"root length past its chain", [](auto& b) { put_u32(b, 10u * 2u * 528u + 4u, 5000); }, list,
         "VQ3 card: FAT chain ends early"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = good;
        c.mutate(bytes);
        // Opening is inside the guarded call because the geometry errors come from
        // read_superblock, before read gets to run.
        EXPECT_EQ(error_of([&] { c.read(Vq3CardImage::read_superblock(bytes)); }), c.error);
    }
    Vq3CardImage writable = Vq3CardImage::read_superblock(good);
    EXPECT_EQ(error_of([&] { writable.write_cluster(0, std::vector<std::uint8_t>(1025)); }),
              "VQ3 card: a cluster's data is too long");
    EXPECT_EQ(error_of([&] { writable.write_cluster(96, {}); }), "VQ3 card: cluster past the card");
    // Both refused writes, one byte over a cluster and one cluster past the last, must leave the
    // image as it was.
    EXPECT_EQ(writable.bytes(), good);
    tovik::test::TempDir dir;
    EXPECT_EQ(error_of([&] { Vq3CardImage::open(dir.path() / "missing.vq3"); }),
              "VQ3 card: cannot open " + (dir.path() / "missing.vq3").string());
}
#endif

}  // namespace vq3_card_image_test
