/*
 * Exercises a save card whose entries are files in a folder: how names map to files, how lookups
 * match, the limits on names and counts, and what simulated card states do to the calls. The
 * FolderAgentCard tests build a Card, a temporary directory with the save folder already made, and
 * compare what the card reports with what lies on disk. Where a simulated state is tested against
 * entries, they are written first and the state is set afterwards.
 */
#include "folder_agent_card.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "file_operations.h"
#include "temp_dir.h"

namespace folder_agent_card_test {
namespace fs = std::filesystem;
using tovik::AgentCardSimulation;
using tovik::FolderAgentCard;
using tovik::test::error_of;

std::vector<unsigned char> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// Writes past the card's own checks, so a test can plant file names that write_entry would not
// produce. The stream closes on return, so the bytes are on disk before the caller looks.
void put_file(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string file_text(const fs::path& path) {
    const auto bytes = tovik::test::read_file_bytes(path);
    return {bytes.begin(), bytes.end()};
}

// dir is declared before card because members are built in that order: the temporary directory
// must exist when card takes its path, and it is removed after card is destroyed.
struct Card {
    tovik::test::TempDir dir;
    FolderAgentCard card{dir.path()};
    Card() { EXPECT_TRUE(card.create_save_directory()); }
    bool write(std::string_view name, std::string_view text) {
        return card.write_entry(name, bytes_of(text));
    }
    // The 0xEE fill makes a byte the card left unwritten visible. The buffer is then cut to
    // entry_size(name), which has to match the same entry as the read: read("AB") on a card
    // holding ABAB needs 4. A failed read gives "<false>", distinct from an empty entry's "".
    std::string read(std::string_view name, std::size_t capacity = 64) {
        std::vector<unsigned char> out(capacity, 0xEE);
        if (!card.read_entry(name, out)) return "<false>";
        return {out.begin(), out.begin() + card.entry_size(name)};
    }
};

TEST(FolderAgentCard, EscapesNamesAndListsOnlyExactlyEscapedFiles) {
    struct Case {
        std::string name;
        std::string file;
    };
    // Capitals, '_', '~', space and bytes past ASCII become % and two upper-case hex digits, so A
    // (0x41) is %41. A dot is escaped at the end of a name but not inside it.
    const Case cases[] = {{"Agent", "%41gent"},       {"a.", "a%2E"},     {"a.b", "a.b"},
                          {"A_~ z", "%41%5F%7E%20z"}, {"#12-x", "#12-x"}, {"\xC3\xA9", "%C3%A9"}};
    for (const auto& c : cases) {
        EXPECT_EQ(tovik::escape_card_entry_name(c.name), c.file) << c.name;
        EXPECT_EQ(tovik::decode_card_entry_file_name(c.file), c.name) << c.file;
    }
    Card card;
    // A file counts if escaping its decoded name gives the same file name back. %41Gent decodes to
    // AGent, which escapes to %41%47ent; %4fk has a lower-case hex digit; the tmp~ names hold a
    // bare '~', which keeps leftover temporary files out of the list.
    for (const char* file :
         {"%41gent", "%41Gent", "%4fk", "x.", "%4", "%", "b.tmp~", "%41gent.tmp~"}) {
        put_file(card.card.save_directory / file, "data");
    }
    // The name is correctly escaped, so being a directory is what must keep it out.
    fs::create_directory(card.card.save_directory / "sub");
    // Windows drops a file name's final dot: "x." is then the entry x.
    std::vector<std::string> expected{"Agent"};
    if (fs::exists(card.card.save_directory / "x")) {
        expected.push_back("x");
    }
    EXPECT_EQ(card.card.list_entries(), expected);
    EXPECT_EQ(card.read("agent"), "data");
}

TEST(FolderAgentCard, MatchesFromBothEndsForReadsButChangesOnlyTheEqualEntry) {
    Card card;
    ASSERT_TRUE(card.write("ABAB", "abab"));
    EXPECT_EQ(card.read("AB"), "abab");  // the console's match: AB selects ABAB
    EXPECT_EQ(card.read("A?A*"), "abab");
    // ABB fits from neither end: its third letter meets an A from the front, its second an A from
    // the back.
    EXPECT_EQ(card.read("ABB"), "<false>");

    ASSERT_TRUE(card.write("AB", "ab"));  // a new entry, not an overwrite of ABAB
    EXPECT_EQ(file_text(card.card.save_directory / "%41%42%41%42"), "abab");
    EXPECT_EQ(card.card.list_entries(), (std::vector<std::string>{"AB", "ABAB"}));
    EXPECT_EQ(card.read("AB"), "ab");
    EXPECT_EQ(card.read("ab"), "ab");

    EXPECT_FALSE(card.card.remove_entry("A"));  // A matches ABA-style entries but equals none
    EXPECT_FALSE(card.card.rename_entry("A", "C"));
    EXPECT_TRUE(card.card.rename_entry("ab", "C"));
    EXPECT_EQ(card.card.list_entries(), (std::vector<std::string>{"ABAB", "C"}));
    EXPECT_FALSE(card.card.rename_entry("C", "abab"));  // the new name is taken
    EXPECT_FALSE(card.card.rename_entry("C", ""));
    // Rename returns false for a 32-byte name, while write_entry throws for the same length.
    EXPECT_FALSE(card.card.rename_entry("C", std::string(32, 'c')));
    EXPECT_TRUE(card.card.remove_entry("C"));
    EXPECT_EQ(card.card.list_entries(), std::vector<std::string>{"ABAB"});

    EXPECT_EQ(error_of([&] { card.card.find_entry_path(""); }),
              "Agent card: an empty name matches the card's first entry");
    EXPECT_EQ(error_of([&] { card.card.find_entry_path("\xC3"); }),
              "Agent card: a name byte >= 0x80 reaches the case fold");
}

// A file put into the save folder by hand whose name decodes past ASCII is
// no entry: it is not listed, and no lookup or change reaches it.
TEST(FolderAgentCard, AnEntryPastAsciiIsNoEntry) {
    Card card;
    ASSERT_TRUE(card.write("AB", "ab"));
    put_file(card.card.save_directory / "%C3%A9", "stray");
    EXPECT_EQ(card.card.list_entries(), std::vector<std::string>{"AB"});
    EXPECT_EQ(card.card.list_entries_checked(), std::vector<std::string>{"AB"});
    // The stray must neither match nor set off the error about name bytes >= 0x80 while a lookup
    // passes over it.
    EXPECT_EQ(card.read("ZZ"), "<false>");
    EXPECT_EQ(card.read("?B"), "ab");
    EXPECT_EQ(card.read("*"), "ab");
    EXPECT_TRUE(card.write("ZZ", "zz"));
    EXPECT_TRUE(card.card.rename_entry("ZZ", "YY"));
    EXPECT_TRUE(card.card.remove_entry("YY"));
    EXPECT_EQ(card.card.list_entries(), std::vector<std::string>{"AB"});
    EXPECT_EQ(file_text(card.card.save_directory / "%C3%A9"), "stray");
}

TEST(FolderAgentCard, NameLengthEntryCountAndBufferLimits) {
    Card card;
    EXPECT_TRUE(card.write(std::string(31, 'n'), "x"));
    EXPECT_EQ(error_of([&] { card.write(std::string(32, 'm'), "x"); }),
              "Agent card: a name of 0x20 bytes or more");
    // i runs from 1 to 17, which with the 31-byte name above makes 18 entries. A full card still
    // rewrites an existing name but refuses another new one.
    for (int i = 1; i < 18; ++i) ASSERT_TRUE(card.write("e" + std::to_string(i) + "z", "x")) << i;
    EXPECT_EQ(card.card.list_entries().size(), 18u);
    EXPECT_TRUE(card.write("e1z", "rewritten"));
    EXPECT_FALSE(card.write("new", "x"));
    EXPECT_EQ(card.card.list_entries().size(), 18u);

    Card big;
    ASSERT_TRUE(big.card.write_entry("ok", std::vector<unsigned char>(20000, 7)));
    // Writing does not apply the reader's limit: 20001 bytes are stored and entry_size reports
    // them, but the reader returns false for them instead of cutting them to its buffer.
    ASSERT_TRUE(big.card.write_entry("over", std::vector<unsigned char>(20001, 7)));
    auto buffer = std::make_unique<std::array<unsigned char, tovik::kAgentBufferSize>>();
    const auto read = big.card.reader();
    EXPECT_TRUE(read("ok", *buffer));
    EXPECT_EQ((*buffer)[19999], 7);
    EXPECT_FALSE(read("over", *buffer));
    EXPECT_EQ(big.card.entry_size("over"), 20001u);
    EXPECT_EQ(big.card.entry_size("none"), 0u);
}

TEST(FolderAgentCard, FailedWriteKeepsTheOldEntryAndBeforeChangeRunsFirst) {
    Card card;
    ASSERT_TRUE(card.write("keep", "old"));
    int changes = 0;
    // Runs before the entry is touched, so it finds "old" on both writes, and it is counted for
    // the one that fails too.
    card.card.before_change = [&] {
        ++changes;
        EXPECT_EQ(file_text(card.card.save_directory / "keep"), "old");
        return true;
    };
    // A directory where the temporary file goes makes the write fail.
    fs::create_directory(card.card.save_directory / "keep.tmp~");
    // The new bytes go to keep.tmp~ before they replace keep, so a failure there leaves the old
    // entry whole.
    EXPECT_FALSE(card.write("keep", "new"));
    EXPECT_EQ(file_text(card.card.save_directory / "keep"), "old");
    fs::remove(card.card.save_directory / "keep.tmp~");
    EXPECT_TRUE(card.write("keep", "new"));
    EXPECT_EQ(file_text(card.card.save_directory / "keep"), "new");
    EXPECT_FALSE(fs::exists(card.card.save_directory / "keep.tmp~"));
    EXPECT_EQ(changes, 2);
    // writefail refuses a change before the hook runs. If the hook did run, the count would pass 2
    // and its own check would fail, since keep now holds "new".
    card.card.simulation = tovik::parse_card_simulation("writefail");
    EXPECT_FALSE(card.write("keep", "x"));
    EXPECT_FALSE(card.card.remove_entry("keep"));
    EXPECT_FALSE(card.card.rename_entry("keep", "k2"));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(file_text(card.card.save_directory / "keep"), "new");
}

// The card's free space is the disk's as the file operations in force see
// it, so a disk that has filled (here a stand-in answering 5 KB, then an
// error) is what the save flow's space check reads.
TEST(FolderAgentCard, FreeSpaceIsTheDisksAsTheFileOperationsSeeIt) {
    // Overrides the free-space query alone. With an error it still sets bytes to 99, so a caller
    // that ignored the error would report 99 instead of 0.
    struct Disk final : tovik::FileOperations {
        std::error_code answer;
        std::filesystem::path asked;
        std::error_code available_space(const std::filesystem::path& path,
                                        std::uint64_t& bytes) override {
            asked = path;
            bytes = answer ? 99 : 5 * 1024;
            return answer;
        }
    } disk;
    Card card;
    ASSERT_TRUE(card.write("ten", "0123456789"));
    // Takes effect until the end of the scope and refers to disk, which therefore has to be
    // declared first and outlive it.
    const tovik::FileOperationsOverride in_force(disk);
    EXPECT_EQ(card.card.free_bytes(), 5u * 1024);
    EXPECT_EQ(disk.asked, card.card.save_directory);
    disk.answer = std::make_error_code(std::errc::io_error);
    EXPECT_EQ(card.card.free_bytes(), 0u);
}

TEST(FolderAgentCard, SimulatedCardStates) {
    struct Case {
        std::string spec;
        std::string read_ten;  // reading the 10-byte entry "ten": byte 5 inverted when corrupt
        std::uint64_t free;
        std::uint32_t identity;
        bool formatted;
        std::size_t listed;
    };
    // free=4 is in KB, hence 4096. Identity 12 comes from the entry #12, although #7 is on the
    // card too, and wrongcard reports one more. A missing or unformatted card gives 0xFFFFFFFF.
    // The four listed entries are ten, one, #12 and #7.
    const Case cases[] = {
        {"corrupt+free=4", std::string("01234") + char(~'5') + "6789", 4096, 12, true, 4},
        {"readfail+free=4", "<false>", 4096, 12, true, 4},
        {"nocard", "<false>", 0, 0xFFFFFFFFu, false, 0},  // a card that lists nothing finds nothing
        {"unformatted", "<false>", 0, 0xFFFFFFFFu, false, 0},
        {"wrongcard,full", "0123456789", 0, 13, true, 4},
    };
    for (const auto& c : cases) {
        Card card;
        ASSERT_TRUE(card.write("ten", "0123456789"));
        ASSERT_TRUE(card.write("one", "a"));
        ASSERT_TRUE(card.write("#12", ""));
        ASSERT_TRUE(card.write("#7", ""));
        card.card.simulation = tovik::parse_card_simulation(c.spec);
        EXPECT_EQ(card.card.free_bytes(), c.free) << c.spec;
        EXPECT_EQ(card.read("ten"), c.read_ten) << c.spec;
        EXPECT_EQ(card.card.card_identity(), c.identity) << c.spec;
        EXPECT_EQ(card.card.formatted(), c.formatted) << c.spec;
        EXPECT_EQ(card.card.list_entries().size(), c.listed) << c.spec;
        // The arguments come back as flag and value. An unformatted card is present but not ready.
        const auto status = card.card.status(3, 77);
        EXPECT_EQ(status.present, c.spec != "nocard") << c.spec;
        EXPECT_EQ(status.ready, c.formatted) << c.spec;
        EXPECT_EQ(status.flag, 3);
        EXPECT_EQ(status.value, 77u);
        EXPECT_EQ(status.identity, c.identity);
    }
    // The inverted byte is the middle one: byte 5 of 10 in the table above, byte 0 of 1 here. An
    // empty entry has none to invert.
    Card corrupt;
    ASSERT_TRUE(corrupt.write("one", "a"));
    ASSERT_TRUE(corrupt.write("zero", ""));
    corrupt.card.simulation = tovik::parse_card_simulation("corrupt");
    EXPECT_EQ(corrupt.read("one"), std::string(1, char(~'a')));
    EXPECT_EQ(corrupt.read("zero"), "");
}

TEST(FolderAgentCard, FormatMovesTheSaveDirectoryAside) {
    Card card;
    ASSERT_TRUE(card.write("a", "x"));
    EXPECT_EQ(error_of([&] { card.card.format(); }),
              "Agent card: 0040db10 format without a simulated card (the folder card is never "
              "unformatted)");
    fs::path first = card.card.save_directory;
    first += ".formatted-1";
    // Number 1 is already taken, so the format has to move on to 2 and leave this directory alone.
    fs::create_directory(first);
    card.card.simulation = tovik::parse_card_simulation("unformatted+formatfail");
    EXPECT_FALSE(card.card.format());
    card.card.simulation.formatfail = false;
    EXPECT_TRUE(card.card.format());
    EXPECT_TRUE(card.card.simulation.formatted);
    // Formatting moves the folder away and makes no new one, so writes fail until
    // create_save_directory is called.
    EXPECT_FALSE(fs::exists(card.card.save_directory));
    fs::path second = card.card.save_directory;
    second += ".formatted-2";
    EXPECT_EQ(file_text(second / "a"), "x");
    EXPECT_FALSE(card.write("a", "y"));
    EXPECT_TRUE(card.card.create_save_directory());
    EXPECT_TRUE(card.card.list_entries().empty());
    card.card.simulation = tovik::parse_card_simulation("mkdirfail");
    fs::remove(card.card.save_directory);
    EXPECT_FALSE(card.card.create_save_directory());
    EXPECT_FALSE(fs::exists(card.card.save_directory));
}

TEST(CardSimulation, ParsesAndPrintsSpecs) {
    const std::string list =
        " (normal, nocard, unformatted, full, free=<KB>, wrongcard, readfail, writefail, "
        "mkdirfail, formatfail, "
        "corrupt, off)";
    struct Case {
        std::string spec;
        std::string text_or_error;
    };
    // Words split at '+' or ',' and print in a fixed order with commas, so corrupt moves from
    // first to last. full is stored as free=0. Nine digits pass, ten do not, and leading zeros
    // drop out. An empty spec means off, but an empty part is an error, and off is refused beside
    // another word.
    const Case cases[] = {
        {"", "off"},
        {"off", "off"},
        {"normal", "normal"},
        {"full", "free=0"},
        {"free=0512", "free=512"},
        {"free=999999999", "free=999999999"},
        {"corrupt+nocard,unformatted", "nocard,unformatted,corrupt"},
        {"wrongcard,readfail,writefail,mkdirfail,formatfail",
         "wrongcard,readfail,writefail,mkdirfail,formatfail"},
        {"free=1234567890", "Card simulation: bad free=<KB> in 'free=1234567890'"},
        {"full,free=", "Card simulation: bad free=<KB> in 'full,free='"},
        {"free=1x", "Card simulation: bad free=<KB> in 'free=1x'"},
        {"nocard,,full", "Card simulation: unknown '' in 'nocard,,full'" + list},
        {"nocard,", "Card simulation: unknown '' in 'nocard,'" + list},
        {"OFF", "Card simulation: unknown 'OFF' in 'OFF'" + list},
        {"normal+off", "Card simulation: unknown 'off' in 'normal+off'" + list},
    };
    for (const auto& c : cases) {
        std::string got;
        // error_of gives an empty string when nothing is thrown, so one column can hold either the
        // printed text or the error.
        const std::string error = error_of(
            [&] { got = tovik::card_simulation_text(tovik::parse_card_simulation(c.spec)); });
        EXPECT_EQ(error.empty() ? got : error, c.text_or_error) << c.spec;
    }
    EXPECT_FALSE(tovik::parse_card_simulation("off").enabled);
    EXPECT_EQ(tovik::parse_card_simulation("free=4").free_kb, 4u);
}

}  // namespace folder_agent_card_test
