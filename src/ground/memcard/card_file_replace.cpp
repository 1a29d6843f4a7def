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
        std::cerr << "Agent card: " << path.string()
                  << " written, but its folder could not be flushed to the disk ("
                  << file_error_cause(error) << "); a power cut now could undo the save\n";
        if (cause) *cause = {};
        return CardFileReplace::Done;
    }
    return step == ReplaceStep::Write ? CardFileReplace::WriteFailed
                                      : CardFileReplace::RenameFailed;
}

}  // namespace tovik
