#pragma once
// Replacing a card file without ever leaving half of it: the bytes go to
// "<path>.tmp~" first, flushed to the disk, which then moves over the old
// file, and the folder is flushed too, so a power cut leaves the old file or
// the whole new one. On a failure the temporary is deleted and the old file
// stays as it was; cause, when given, receives the system's reason.
// A folder that cannot be flushed after the rename is written (with a line
// saying a power cut could undo it), not a failure: the new file is whole.

#include <filesystem>
#include <span>
#include <system_error>

namespace tovik {

enum class CardFileReplace { Done, WriteFailed, RenameFailed };

CardFileReplace replace_card_file(const std::filesystem::path& path,
                                  std::span<const unsigned char> bytes,
                                  std::error_code* cause = nullptr);

std::filesystem::path card_temporary_path(const std::filesystem::path& path);

// The line for a card file or folder that is written whole in place but
// whose folder could not be flushed after the rename: the save is made, and
// only a power cut before the system writes the folder could undo it.
void say_card_folder_unflushed(const std::filesystem::path& written, const std::error_code& cause);

}  // namespace tovik
