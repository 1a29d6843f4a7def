/*
 * Builds the discs and archives the tests read, and gives expected values that don't come from the
 * reader under test. Chosen files are written to a folder and packed by xorriso, and isoinfo's
 * listing is then parsed into offsets and sizes to compare with. HOG archives are put together in
 * memory, and the small helpers split paths, read little-endian words and locate a directory
 * record so that a test can alter it.
 */
#include "binary_writer.h"
#include "iso_fixture.h"

#include "disc_test_support.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace tovik::disc_test {

bool iso_tools_available() { return tool_on_path("xorriso") && tool_on_path("isoinfo"); }

std::filesystem::path make_iso(const std::filesystem::path& dir, const std::string& name,
                               const std::vector<FixtureFile>& files) {
    const auto root = dir / (name + ".root");
    std::filesystem::create_directories(root);
    for (const auto& f : files) {
        write_file(root / f.path, f.bytes);
    }
    const auto iso = dir / (name + ".iso");
    run_command("xorriso -as mkisofs -quiet -V TOVIKTEST -o '" + iso.string() + "' '" + root.string() +
                "' 2>/dev/null");
    return iso;
}

std::map<std::string, Extent> isoinfo_file_extents(const std::filesystem::path& iso) {
    std::istringstream listing(run_command("isoinfo -l -i '" + iso.string() + "'"));
    std::map<std::string, Extent> extents;
    std::string directory;
    std::string line;
    const std::string heading = "Directory listing of /";
    while (std::getline(listing, line)) {
        // rfind with position 0 is a starts-with test. The heading ends in the root's slash, so
        // "/GAMEDATA/COMMON/" leaves "GAMEDATA/COMMON/", ready to be put before a file name, and
        // the root leaves an empty prefix.
        if (line.rfind(heading, 0) == 0) {
            directory = line.substr(heading.size());
            continue;
        }
        // "----------   0    0    0     3000 Dec 16 2026 [     33 00]  NAME;1 "
        const auto open = line.find('[');
        const auto close = line.find(']');
        if (line.empty() || line[0] != '-' || open == std::string::npos || close == std::string::npos) {
            continue;  // directories and blank lines
        }
        std::istringstream fields(line.substr(0, open));
        std::string mode, size_text;
        // The first field goes to `mode`; the next four overwrite `size_text`, so the fifth, 3000
        // in the sample line, is what stays.
        for (int i = 0; i < 5; ++i) {
            fields >> (i == 0 ? mode : size_text);
        }
        std::istringstream bracket(line.substr(open + 1, close - open - 1));
        std::uint64_t lba = 0;
        bracket >> lba;
        std::string file_name = line.substr(close + 1);
        file_name.erase(0, file_name.find_first_not_of(' '));
        file_name = file_name.substr(0, file_name.find(';'));
        // isoinfo gives the start as a 2048-byte block number: block 33 is byte 67584.
        extents[directory + file_name] = {lba * 2048, std::stoull(size_text)};
    }
    return extents;
}

DiscPath split_path(std::string_view path) {
    DiscPath components;
    std::size_t start = 0;
    // `<=` lets a trailing slash yield an empty last component, and an empty path yields one empty
    // component.
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        components.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return components;
}

std::uint32_t get_le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // The byte is widened to 32 bits before the shift, so a high top byte can't run into an
        // int's sign; `at` throws past the end.
        value |= std::uint32_t{bytes.at(at + i)} << (8 * i);
    }
    return value;
}

std::vector<std::uint8_t> make_hog(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& members,
                                   const HogLayout& layout) {
    const std::uint32_t count = static_cast<std::uint32_t>(members.size());
    const std::uint32_t table = 20 + layout.after_header;
    // The table has one entry more than there are members. For "gun.wxm" and "x.bin" without gaps,
    // the table is at 20, the names at 32 and the data at 32 + 8 + 6 = 46.
    const std::uint32_t names = table + 4 * count + 4 + layout.after_table;
    std::uint32_t header_size = names;
    for (const auto& m : members) {
        header_size += static_cast<std::uint32_t>(m.first.size()) + 1;
    }
    header_size += layout.after_names;
    std::vector<std::uint8_t> hog(header_size, layout.fill);
    put_u32_at(hog, 0, 0x21474F48);  // not read by the reader
    put_u32_at(hog, 4, count);
    put_u32_at(hog, 8, table);
    put_u32_at(hog, 12, names);
    put_u32_at(hog, 16, header_size);
    std::uint32_t offset = 0;
    std::size_t name_at = names;
    for (std::uint32_t i = 0; i < count; ++i) {
        put_u32_at(hog, table + 4 * i, offset);
        offset += static_cast<std::uint32_t>(members[i].second.size());
        std::copy(members[i].first.begin(), members[i].first.end(), hog.begin() + static_cast<std::ptrdiff_t>(name_at));
        name_at += members[i].first.size();
        hog[name_at++] = 0;
        hog.insert(hog.end(), members[i].second.begin(), members[i].second.end());
    }
    // The closing entry is the data's total length, so a member's size is the next offset minus
    // its own.
    put_u32_at(hog, table + 4 * count, offset);
    return hog;
}

std::size_t find_record(const std::vector<std::uint8_t>& image, std::string_view name) {
    // The name sits at byte 33 of its record, right after its length byte.
    for (std::size_t at = 33; at + name.size() <= image.size(); ++at) {
        // Comparing the length byte too keeps a longer name that merely contains `name` from
        // matching.
        if (image[at - 1] == name.size() &&
            std::equal(name.begin(), name.end(), image.begin() + static_cast<std::ptrdiff_t>(at))) {
            return at - 33;
        }
    }
    throw std::runtime_error("No directory record named " + std::string(name));
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace tovik::disc_test
