#pragma once
// One walk of a card folder's items (not its subfolders) for the folder card
// and its backups: a folder that cannot be listed raises with the
// operation's name and the path; an item that vanished during the walk is
// passed over.

#include <filesystem>
#include <functional>

namespace tovik {

void walk_card_folder(const std::filesystem::path& folder,
                      const std::function<void(const std::filesystem::path&,
                                               const std::filesystem::file_status&)>& visit);

}  // namespace tovik
