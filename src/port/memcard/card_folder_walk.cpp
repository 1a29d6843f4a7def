/*
 * Visits a folder's entries one by one, without descending, and turns errors from listing or
 * status into exceptions.
 */
#include "card_folder_walk.h"

#include <system_error>

namespace tovik {
namespace fs = std::filesystem;

void walk_card_folder(const fs::path& folder,
                      const std::function<void(const fs::path&, const fs::file_status&)>& visit) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) throw fs::filesystem_error("directory_iterator::directory_iterator", folder, ec);
    for (; it != fs::directory_iterator();) {
        std::error_code status_ec;
        const fs::file_status st = it->status(status_ec);
        // An entry reported as missing, such as one deleted since it was listed, is skipped.
        if (status_ec && status_ec != std::errc::no_such_file_or_directory) {
            throw fs::filesystem_error("directory_entry::status", it->path(), status_ec);
        }
        if (!status_ec) visit(it->path(), st);
        it.increment(ec);
        // Checked before the loop's end test, since a failed increment also yields the end
        // iterator.
        if (ec) throw fs::filesystem_error("directory_iterator::operator++", folder, ec);
    }
}

}  // namespace tovik
