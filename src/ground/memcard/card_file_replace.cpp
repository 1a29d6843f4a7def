#include "card_file_replace.h"

#include <iostream>

#include "file_operations.h"

namespace tovik {

namespace fs = std::filesystem;

fs::path card_temporary_path(const fs::path& path) {
    fs::path temporary = path;
    temporary += ".tmp~";
    return temporary;
}

void say_card_folder_unflushed(const fs::path& written, const std::error_code& cause) {
    std::cerr << "Agent card: " << written.string()
              << " written, but its folder could not be flushed to the disk ("
              << file_error_cause(cause) << "); a power cut now could undo the save\n";
}

CardFileReplace replace_card_file(const fs::path& path, std::span<const unsigned char> bytes,
                                  std::error_code* cause) {
    ReplaceStep step = ReplaceStep::Write;
    const std::error_code error = replace_file_durably(path, bytes, ".tmp~", step);
    if (cause) *cause = error;
    if (!error) return CardFileReplace::Done;
    // The folder's flush comes after the rename: the new file is in place and
    // whole, so the save is written; only a power cut before the system
    // writes the folder itself could bring the old file back.
    if (step == ReplaceStep::SyncFolder) {
        say_card_folder_unflushed(path, error);
        if (cause) *cause = {};
        return CardFileReplace::Done;
    }
    return step == ReplaceStep::Write ? CardFileReplace::WriteFailed
                                      : CardFileReplace::RenameFailed;
}

}  // namespace tovik
