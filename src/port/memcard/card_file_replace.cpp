/*
 * Hands the write and the move to replace_file_durably and turns its result into the card's own
 * outcome.
 */
#include "card_file_replace.h"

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
    // The suffix must stay equal to the one in card_temporary_path, or that function names a
    // different file from the one written here.
    const std::error_code error = replace_file_durably(path, bytes, ".tmp~", step);
    if (cause) *cause = error;
    if (!error) return CardFileReplace::Done;
    return step == ReplaceStep::Write ? CardFileReplace::WriteFailed
                                      : CardFileReplace::RenameFailed;
}

}  // namespace tovik
