/*
 * Checks the traffic between a VQ3 card image and the folder card: imports, exports, direct folder
 * writes and replacing the image file. PcCard supplies the folder side and format_new a fresh
 * image; the tests then compare cluster chains, free counts and raw directory bytes as well as
 * file contents. Directory entries take 512 bytes, two to a 1024-byte cluster, and the first two
 * entries of a directory are not files, which is where the expected cluster counts come from.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "folder_agent_card.h"
#include "temp_dir.h"
#include "vq3_card_image.h"

namespace vq3_card_exchange_test {
namespace fs = std::filesystem;
using tovik::CardTimestamp;
using tovik::FolderAgentCard;
using tovik::Vq3CardFile;
using tovik::Vq3CardImage;
using tovik::test::error_of;

constexpr std::string_view kSave = "BAQRVM-51830";
// The two times differ in every field, so a field taken from the wrong one shows.
const CardTimestamp kFirst{1, 2, 3, 4, 5, 2026};
const CardTimestamp kLater{9, 9, 9, 9, 9, 2027};

// Equal lengths with different seeds differ in every byte, so contents from the wrong file cannot
// pass by chance.
std::vector<unsigned char> fill(std::size_t n, unsigned char seed) {
    std::vector<unsigned char> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(seed + i * 7);
    return out;
}

// Little-endian. The top byte is widened to unsigned before the shift, so it does not run into the
// sign bit of an int. The caller keeps at + 3 inside the span.
std::uint32_t u32_of(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                      (static_cast<std::uint32_t>(bytes[at + 3]) << 24));
}

std::vector<std::string> names_of(const std::vector<Vq3CardFile>& files) {
    std::vector<std::string> out;
    for (const auto& f : files)
        out.push_back(f.name);
    return out;
}

struct PcCard {
    tovik::test::TempDir dir;
    FolderAgentCard card{dir.path()};
    // With make false the save folder stays absent, for tests of whether an export creates it.
    explicit PcCard(bool make = true) {
        if (make) {
            EXPECT_TRUE(card.create_save_directory());
        }
    }
    void put(const std::string& name, const std::vector<unsigned char>& bytes) {
        ASSERT_TRUE(card.write_entry(name, bytes));
    }
    // entry_size goes by the console's match, so names used here should not match one another.
    std::vector<unsigned char> get(const std::string& name) {
        std::vector<unsigned char> out(card.entry_size(name));
        EXPECT_TRUE(card.read_entry(name, out));
        return out;
    }
};

TEST(Vq3CardExchange, ImportIntoAFreshCardTakesClustersInOrder) {
    PcCard pc;
    pc.put("0A1B2", fill(1000, 1));
    pc.put("OPTS", fill(1024, 2));
    Vq3CardImage image = Vq3CardImage::format_new(kFirst);
    const auto result = image.import_folder_card(pc.card, kSave, kFirst, {});
    EXPECT_EQ(result.imported, (std::vector<std::string>{"0A1B2", "OPTS"}));
    EXPECT_FALSE(result.unchanged);

    // The fresh root fills one cluster with its first two entries; the folder is a third and needs
    // cluster 1. The folder's four entries take clusters 2 and 3, and its files, of 1000 and 1024
    // bytes, one each.
    EXPECT_EQ(image.chain_clusters(0), (std::vector<std::uint32_t>{0, 1}));  // root grew by 42
    const std::vector<std::uint8_t> root = image.read_chain(0, 2048);
    EXPECT_EQ(u32_of(root, 4), 3u);
    EXPECT_EQ(root[1024 + 0x40], 'B');
    EXPECT_EQ(u32_of(root, 1024 + 4), 4u);  // the folder at root position 2, four entries
    const auto folder = image.list_root().front();
    EXPECT_EQ(image.chain_clusters(folder.cluster), (std::vector<std::uint32_t>{2, 3}));
    const auto files = image.list_directory(folder);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].cluster, 4u);
    EXPECT_EQ(files[1].cluster, 5u);
    // 8134 free on a fresh card, less 1 for the root, 2 for the folder and 2 for the files.
    EXPECT_EQ(image.free_clusters(), 8129u);
    EXPECT_EQ(image.ecc_mismatch_pages(), 0u);

    // The same card again: nothing to do.
    const auto before = image.bytes();
    // The later time alone does not count as a change, so nothing is written, not even a
    // timestamp.
    EXPECT_TRUE(image.import_folder_card(pc.card, kSave, kLater, {}).unchanged);
    EXPECT_EQ(image.bytes(), before);

    // A changed file rewrites the folder in place, keeping its created time.
    pc.put("OPTS", fill(3000, 3));
    EXPECT_FALSE(image.import_folder_card(pc.card, kSave, kLater, {}).unchanged);
    const std::vector<std::uint8_t> again = image.read_chain(0, 2048);
    EXPECT_EQ(u32_of(again, 4), 3u);
    EXPECT_EQ(again[1024 + 9], kFirst.seconds);   // created
    EXPECT_EQ(again[1024 + 0x19], kLater.seconds);  // modified
    const auto read = image.read_folder(kSave);
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)[1].bytes, fill(3000, 3));
    // One cluster for the root, two for the folder, one for 0A1B2 and three for the 3000 bytes of
    // OPTS. The clusters of the earlier version have been given back.
    EXPECT_EQ(image.free_clusters(), 8134u - 1u - 2u - 1u - 3u);
}

TEST(Vq3CardExchange, EveryListedEntryTravelsWithItsOwnBytes) {
    // The console's matching finds "AB" for "ABAB" (same front, same back);
    // the exchange must still copy each entry's own bytes.
    PcCard pc;
    pc.put("AB", fill(3, 1));
    pc.put("ABAB", fill(5, 2));
    std::vector<unsigned char> console_read(8);
    ASSERT_TRUE(pc.card.read_entry("ABAB", console_read));
    EXPECT_EQ(std::vector<unsigned char>(console_read.begin(), console_read.begin() + 3), fill(3, 1));

    Vq3CardImage image = Vq3CardImage::format_new(kFirst);
    image.import_folder_card(pc.card, kSave, kFirst, {});
    const auto read = image.read_folder(kSave);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (std::vector<Vq3CardFile>{{"AB", fill(3, 1)}, {"ABAB", fill(5, 2)}}));

    // Back again with replace: ABAB equals the image's and stays.
    pc.put("AB", fill(3, 9));
    // Comparing through the console's match would hold ABAB against the bytes of AB and rewrite it
    // needlessly.
    const auto result = image.export_to_folder_card(kSave, pc.card, true);
    EXPECT_EQ(result.kept, (std::vector<std::string>{"ABAB"}));
    EXPECT_EQ(result.written, (std::vector<std::string>{"AB"}));
    EXPECT_EQ(pc.card.listed_entry_size("ABAB"), 5u);
}

TEST(Vq3CardExchange, ImportMergesIconsExtrasAndThePcCard) {
    Vq3CardImage image = Vq3CardImage::format_new(kFirst);
    image.write_folder(kSave,
                       {{"icon.sys", fill(964, 4)},
                        {"junk", fill(10, 5)},
                        {"MEMCARD.ICN", fill(30, 6)},
                        {"0A1B2", fill(5, 7)}},
                       kFirst);
    image.write_folder("OTHER-GAME", {{"keep", fill(2000, 8)}}, kFirst);
    PcCard pc;
    pc.put("0A1B2", fill(40, 9));
    pc.put("OPTS", fill(0, 0));
    // The image's icon files stay and win over an extra of the same name, while its junk goes. The
    // folder card wins over the rest: 0A1B2 gets its 40 bytes, and its empty OPTS beats the 3-byte
    // extra. That leaves disc.ico as the one extra added.
    const auto result = image.import_folder_card(
        pc.card, kSave, kLater, {{"OPTS", fill(3, 1)}, {"disc.ico", fill(20, 2)}, {"icon.sys", fill(1, 1)}});
    EXPECT_EQ(result.kept, (std::vector<std::string>{"icon.sys", "MEMCARD.ICN"}));
    EXPECT_EQ(result.added, (std::vector<std::string>{"disc.ico"}));
    const auto read = image.read_folder(kSave);
    ASSERT_TRUE(read);
    EXPECT_EQ(names_of(*read),
              (std::vector<std::string>{"disc.ico", "icon.sys", "MEMCARD.ICN", "0A1B2", "OPTS"}));
    EXPECT_EQ((*read)[1].bytes, fill(964, 4));
    EXPECT_EQ((*read)[3].bytes, fill(40, 9));
    EXPECT_TRUE((*read)[4].bytes.empty());
    const auto entries = image.list_directory(image.list_root().front());
    EXPECT_EQ(entries[4].cluster, 0xFFFFFFFFu);  // an empty file has no cluster
    // The rewrite of one folder must leave another folder's clusters as they were.
    const auto other = image.read_folder("OTHER-GAME");
    ASSERT_TRUE(other);
    EXPECT_EQ((*other)[0].bytes, fill(2000, 8));
}

TEST(Vq3CardExchange, FolderWriteRefusals) {
    Vq3CardImage image = Vq3CardImage::format_new(kFirst);
    const auto fresh = image.bytes();
    struct Case {
        std::string folder;
        std::vector<Vq3CardFile> files;
        std::string error;
    };
    // The size case needs 8134 clusters for the data, 2 for a directory of three entries and 1 for
    // the root to grow: 8137. The refusal has to come before any write, since the image is
    // compared with the fresh one afterwards.
    const std::vector<Case> cases{
        {"", {}, "VQ3 card: invalid directory name "},
        {"..", {}, "VQ3 card: invalid directory name .."},
        {std::string(32, 'd'), {}, "VQ3 card: invalid directory name " + std::string(32, 'd')},
        {"OK", {{".", {}}}, "VQ3 card: invalid file name ."},
        {"OK", {{std::string(32, 'f'), {}}}, "VQ3 card: invalid file name " + std::string(32, 'f')},
        {"OK", {{"big", fill(8134u * 1024u, 1)}}, "VQ3 card: 8137 clusters needed, 8134 free"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(error_of([&] { image.write_folder(c.folder, c.files, kFirst); }), c.error);
        EXPECT_EQ(image.bytes(), fresh);
    }
    // The largest file that fits.
    image.write_folder("OK", {{"big", fill(8131u * 1024u, 1)}}, kFirst);
    // 8131 clusters of data and the same 3 for directories use up all 8134.
    EXPECT_EQ(image.free_clusters(), 0u);

    // A root entry of the folder's name that is a file.
    Vq3CardImage filed = Vq3CardImage::format_new(kFirst);
    filed.write_folder("NAME", {}, kFirst);
    // This call counts clusters from the start of the image, where 42 is number 1 of the root's
    // chain. Byte 0 is therefore the start of the root's third entry, NAME, and the two bytes set
    // below turn it from a folder into a file.
    std::vector<std::uint8_t> root = filed.read_cluster(42);
    root[1] = 0x84;
    root[0] = 0x97;
    filed.write_cluster(42, root);
    EXPECT_EQ(error_of([&] { filed.write_folder("NAME", {}, kFirst); }), "VQ3 card: NAME is a file");
}

TEST(Vq3CardExchange, DroppedSubfoldersGiveTheirClustersBack) {
    Vq3CardImage image = Vq3CardImage::format_new(kFirst);
    image.write_folder("SUB", {{"inner", fill(3000, 1)}}, kFirst);
    image.write_folder("A", {{"f1", fill(100, 2)}, {"f2", {}}}, kFirst);
    // Move SUB under A in place of the empty f2 and take it out of the root.
    const auto root_entries = image.list_root();
    const std::uint32_t sub_cluster = root_entries[0].cluster;
    const std::uint32_t a_cluster = root_entries[1].cluster;
    // 2048 bytes hold four entries, and f2 is the last, at 3 * 512. It gets a folder's mode, a
    // length of 3 entries and SUB's first cluster, stored low byte first at 0x10.
    std::vector<std::uint8_t> a_dir = image.read_chain(a_cluster, 2048);
    a_dir[3 * 512] = 0x27;
    a_dir[3 * 512 + 1] = 0x84;
    a_dir[3 * 512 + 4] = 3;
    for (int i = 0; i < 4; ++i)
        a_dir[3 * 512 + 0x10 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(sub_cluster >> (8 * i));
    image.write_chain(image.chain_clusters(a_cluster), a_dir);
    std::vector<std::uint8_t> root = image.read_cluster(42);
    // Clearing this mode byte takes the entry out of use, so SUB can be reached through A alone.
    root[1] = 0;  // SUB's entry at root position 2
    image.write_cluster(42, root);

    image.write_folder("A", {{"f1", fill(100, 2)}}, kFirst);
    Vq3CardImage plain = Vq3CardImage::format_new(kFirst);
    plain.write_folder("A", {{"f1", fill(100, 2)}}, kFirst);
    // Both roots hold two clusters; SUB's directory and its file are free again.
    EXPECT_EQ(image.free_clusters(), plain.free_clusters());
}

TEST(Vq3CardExchange, AFolderPointingAtTheRootLeavesTheRootAlone) {
    Vq3CardImage image = Vq3CardImage::format_new(kFirst);
    image.write_folder("A", {{"f", fill(10, 1)}}, kFirst);
    std::vector<std::uint8_t> root = image.read_cluster(42);
    for (int i = 0; i < 4; ++i)
        root[0x10 + static_cast<std::size_t>(i)] = 0;  // A's directory is now the root's cluster 0
    image.write_cluster(42, root);
    // Rewriting A gives back its old chain, which now starts at the root's own cluster 0. Freeing
    // that would destroy the root, so it has to be spared and A given new clusters.
    image.write_folder("A", {{"g", fill(20, 2)}}, kFirst);
    EXPECT_EQ(image.chain_clusters(0), (std::vector<std::uint32_t>{0, 1}));
    const auto files = image.read_folder("A");
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 1u);
    EXPECT_EQ((*files)[0].bytes, fill(20, 2));
}

TEST(Vq3CardExchange, ExportIntoTheFolderCard) {
    Vq3CardImage image = Vq3CardImage::format_new(kFirst);
    image.write_folder(kSave, {{"same", fill(10, 1)}, {"differs", fill(10, 2)}, {"new", fill(1500, 3)}},
                       kFirst);
    {
        PcCard pc;
        pc.put("same", fill(10, 1));
        pc.put("differs", fill(10, 9));
        pc.put("pconly", fill(4, 4));
        // Without replace, an entry already on the folder card stays even if its bytes differ, and
        // just the missing one is written.
        const auto result = image.export_to_folder_card(kSave, pc.card, false);
        EXPECT_TRUE(result.found);
        EXPECT_EQ(result.kept, (std::vector<std::string>{"same", "differs"}));
        EXPECT_EQ(result.written, (std::vector<std::string>{"new"}));
        EXPECT_EQ(pc.get("differs"), fill(10, 9));
        EXPECT_EQ(pc.get("new"), fill(1500, 3));
        EXPECT_EQ(pc.card.list_entries(), (std::vector<std::string>{"differs", "new", "pconly", "same"}));

        const auto replaced = image.export_to_folder_card(kSave, pc.card, true);
        EXPECT_EQ(replaced.kept, (std::vector<std::string>{"same", "new"}));
        EXPECT_EQ(replaced.written, (std::vector<std::string>{"differs"}));
        EXPECT_EQ(pc.get("differs"), fill(10, 2));
        // With replace, the folder card ends up with the image's set of files, so pconly is gone.
        EXPECT_EQ(pc.card.list_entries(), (std::vector<std::string>{"differs", "new", "same"}));
    }
    PcCard absent(false);
    // A folder the image lacks must not empty the card, although replace is set, nor create its
    // save folder.
    const auto none = image.export_to_folder_card("NOPE", absent.card, true);
    EXPECT_FALSE(none.found);
    EXPECT_FALSE(fs::exists(absent.card.save_directory));

    PcCard failing(false);
    // The export makes the missing save folder itself, so the simulated failure surfaces as its
    // error.
    failing.card.simulation = tovik::parse_card_simulation("mkdirfail");
    EXPECT_EQ(error_of([&] { image.export_to_folder_card(kSave, failing.card, false); }),
              "VQ3 card: cannot create " + failing.card.save_directory.string());
}

TEST(Vq3CardExchange, ReplacingTheImageFile) {
    tovik::test::TempDir dir;
    const Vq3CardImage image = Vq3CardImage::format_new(kFirst);
    const fs::path path = dir.path() / "card.vq3";
    // The bytes go to a .tmp~ file beside the target, which is then renamed over it, so a failure
    // leaves the target as it was.
    image.replace_file_atomically(path);
    EXPECT_EQ(tovik::test::read_file_bytes(path), image.bytes());

    // A folder in the way: the rename fails, the temporary goes.
    const fs::path blocked = dir.path() / "blocked.vq3";
    fs::create_directories(blocked / "inside");
    EXPECT_EQ(error_of([&] { image.replace_file_atomically(blocked); }),
              "VQ3 card: cannot replace " + blocked.string() + " (is a directory)");
    EXPECT_FALSE(fs::exists(dir.path() / "blocked.vq3.tmp~"));
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));

    // The temporary cannot be written.
    const fs::path unwritable = dir.path() / "unwritable.vq3";
    // A directory under the temporary's name stops the first step, so the error names the
    // temporary and the target is not created.
    fs::create_directories(dir.path() / "unwritable.vq3.tmp~" / "x");
    EXPECT_EQ(error_of([&] { image.replace_file_atomically(unwritable); }),
              "VQ3 card: cannot write " + (dir.path() / "unwritable.vq3.tmp~").string() +
                  " (is a directory)");
    EXPECT_FALSE(fs::exists(unwritable));
}

}  // namespace vq3_card_exchange_test
