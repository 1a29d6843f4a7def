/*
 * Takes the folder's complete listing into a vector before handing the items to the caller's
 * function one by one, so a listing failure raises before any visit has run.
 */
#include "card_folder_walk.h"

#include "file_operations.h"

#include <system_error>
#include <utility>
#include <vector>

namespace tovik {
namespace fs = std::filesystem;

void walk_card_folder(const fs::path& folder,
                      const std::function<void(const fs::path&, const fs::file_status&)>& visit) {
    std::vector<std::pair<fs::path, fs::file_status>> items;
    if (const std::error_code error = file_operations().list_folder(folder, items))
        throw fs::filesystem_error("directory_iterator", folder, error);
    for (const auto& [path, status] : items) visit(path, status);
}

}  // namespace tovik
