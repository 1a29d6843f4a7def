#pragma once
// The memory-card commands of the launcher and the main program: export the
// PC card's saves into a card image, import an image's saves into the PC
// card, or put a backup folder back. Each runs once, logs lines beginning
// "Memory card (port-only): " and hands back a one-line summary.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "vq3_card_file.h"
#include "vq3_card_image.h"

namespace tovik {

// The clocks a command reads; empty members read the system's. Tests hand
// in made-up ones.
struct CardCommandClocks {
    std::function<std::int64_t()> wall;    // 100-ns units since 1970
    std::function<std::int64_t()> steady;  // nanoseconds of a steady clock
    std::function<CardTimestamp()> card;   // the card's own time
};

struct CardCommand {
    enum Kind { Export = 0, Import = 1, Restore = 2 };

    int kind = Export;
    std::filesystem::path file;         // the card image; for Restore the backup folder
    std::filesystem::path card_folder;  // the PC card folder
    bool replace = false;               // Import: replace the PC save directory
    int card_backups = 10;
    std::function<std::vector<Vq3CardFile>()> icon_files;  // may be empty
    std::string icon_note = "no disc image was given";
    CardCommandClocks clocks;
};

// 0 when the command was carried out or found nothing to change; 1 when it
// failed (the summary then reads "Memory card: " and the error) or the kind
// is none of the three (nothing printed, summary untouched).
int run_card_command(const CardCommand& command, std::ostream& log, std::string& summary);

// The names joined with ", "; "none" for none.
std::string join_names(const std::vector<std::string>& names);

}  // namespace tovik
