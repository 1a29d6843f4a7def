#pragma once
// Replacing a card file without ever leaving half of it: the bytes go to
// "<path>.tmp~" first, which then moves over the old file. On any failure
// the temporary is deleted and the old file stays as it was.

#include <filesystem>
#include <span>

namespace tovik {

enum class CardFileReplace { Done, WriteFailed, RenameFailed };

CardFileReplace replace_card_file(const std::filesystem::path& path,
                                  std::span<const unsigned char> bytes);

std::filesystem::path card_temporary_path(const std::filesystem::path& path);

}  // namespace tovik
