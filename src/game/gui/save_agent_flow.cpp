/*
 * Runs the memory card dialogue for creating, saving or renaming an agent and for writing the
 * options. A run goes from start_step through card_check_step and overwrite_step to write_step,
 * and any of these can stop by opening a popup. The popup carries a reply code, and reply_step
 * uses that code with the yes or no message to resume, restart or end the run. state holds the
 * mode, slot and current popup, while card carries the busy flag, the known card's identity and
 * whether a card was seen from one run to the next.
 */
#include "save_agent_flow.h"

#include <stdexcept>

#include "host_slot.h"

namespace tovik {

SaveAgentFlow::SaveAgentFlow(const SaveFlowState& saved, SaveFlowHost& services,
                             SaveCardRecord& record)
    : state(saved), host(services), card(record) {
    // The steps below call all twenty of these callbacks, so each is passed to host_slot with its
    // name before any step can run.
    host_slot(services.refresh_card, "SaveFlowHost", "refresh_card");
    host_slot(services.card_status, "SaveFlowHost", "card_status");
    host_slot(services.create_save_folder, "SaveFlowHost", "create_save_folder");
    host_slot(services.format_card, "SaveFlowHost", "format_card");
    host_slot(services.card_files, "SaveFlowHost", "card_files");
    host_slot(services.remove_file, "SaveFlowHost", "remove_file");
    host_slot(services.needed_kb, "SaveFlowHost", "needed_kb");
    host_slot(services.find_file, "SaveFlowHost", "find_file");
    host_slot(services.flow_text, "SaveFlowHost", "flow_text");
    host_slot(services.open_popup, "SaveFlowHost", "open_popup");
    host_slot(services.close_popup, "SaveFlowHost", "close_popup");
    host_slot(services.finish, "SaveFlowHost", "finish");
    host_slot(services.other_message, "SaveFlowHost", "other_message");
    host_slot(services.agent_name, "SaveFlowHost", "agent_name");
    host_slot(services.agent_slot, "SaveFlowHost", "agent_slot");
    host_slot(services.rename_agent, "SaveFlowHost", "rename_agent");
    host_slot(services.save_agent, "SaveFlowHost", "save_agent");
    host_slot(services.create_agent, "SaveFlowHost", "create_agent");
    host_slot(services.write_options, "SaveFlowHost", "write_options");
    host_slot(services.decode_file_name, "SaveFlowHost", "decode_file_name");
}

namespace {

constexpr std::uint32_t kNewAgentBytes = 16000;
constexpr std::uint32_t kOptionsBytes = 1000;
constexpr std::size_t kNumberBuffer = 8;
constexpr std::size_t kSpaceTextBuffer = 264;
constexpr std::size_t kDecodedNameBuffer = 16;
constexpr std::size_t kEntryNameLimit = 31;
constexpr std::size_t kOldNameLimit = 34;

// These codes go out with open_popup and come back as reply_step's reply, so both sides must use
// the same numbers.
enum Reply : std::int32_t {
    kReplyFormat = 0,
    kReplyOverwrite = 1,
    kReplyError = 2,
    kReplyNoCard = 3,
    kReplyWrongCard = 5,
    kReplyNoSpace = 7,
    kReplyCardChange = 8,
    kReplyCancelSave = 9,
    kReplyOptionsNoCard = 10,
};

constexpr std::uint32_t kMsgYes = 26;
constexpr std::uint32_t kMsgNo = 27;

}  // namespace

// Mode 0 creates an agent, 1 to 3 save the current one (2 is the autosave, 3 follows a rename) and
// 4 writes the options.
void SaveAgentFlow::check_mode() const {
    if (state.mode > 4) throw std::runtime_error("save flow: mode above 4 (no caller sets one)");
}

void SaveAgentFlow::show_card_message(std::int32_t kind, const std::string& title_key,
                                      const std::string& text_key, std::int32_t reply) {
    const std::string title = host.flow_text(title_key);
    const std::string text = host.flow_text(text_key);
    // Replaces the stored handle without closing the old popup. Callers close first, or keep the
    // old handle and close it afterwards.
    state.popup = host.open_popup(kind, title, text, reply);
}

void SaveAgentFlow::close() {
    host.close_popup(state.popup);
}

// Both card_check_step and write_step ask for this notice; the flag, reset by start_step, keeps it
// to one popup per run.
void SaveAgentFlow::notice_once() {
    if (state.notice_shown) return;
    state.notice_shown = 1;
    show_card_message(0, "MC_ALERT", "MC_NOREMOVE", 0);
}

void SaveAgentFlow::cancel() {
    close();
    // An autosave asks once more before it is dropped: yes to this second question ends the run,
    // no starts it over.
    if (state.mode == 2) show_card_message(5, "MC_ALERT", "MC_CANCELSAVE", kReplyCancelSave);
}

void SaveAgentFlow::start_step() {
    check_mode();
    // Modes 0 and 4 keep the slot already in state.
    if (state.mode >= 1 && state.mode <= 3) state.slot = host.agent_slot();
    card.busy = 1;
    state.notice_shown = 0;
    host.refresh_card();
    const SaveCardStatus status = host.card_status();
    if (status.present) {
        card.card_seen = 1;
        // A new agent may go on any card. The other modes want the card last recorded in
        // card_identity and ask before using a different one.
        if (state.mode == 0 || status.card_id == card.card_identity)
            card_check_step();
        else
            show_card_message(5, "MC_ALERT", "MC_WRONGCARD", kReplyWrongCard);
        return;
    }
    // An autosave ends without a popup when no card has been seen. Choosing to go on without a
    // card clears card_seen, so later autosaves stay quiet until a run finds a card.
    if (state.mode == 2 && card.card_seen == 0) {
        card.busy = 0;
        host.finish(0);
    } else if (state.mode == 4) {
        show_card_message(2, "MC_ALERT", "MC_OPTNOCARD", kReplyOptionsNoCard);
    } else {
        show_card_message(5, "MC_ALERT", state.mode == 0 ? "MC_NOCARDCONT" : "MC_AUTONOCARD",
                          kReplyNoCard);
    }
}

void SaveAgentFlow::create_folder_then_overwrite(bool close_before_error) {
    // show_card_message overwrites state.popup, so the earlier handle is kept to close that popup
    // once the error is up.
    const std::int32_t before = state.popup;
    if (host.create_save_folder() != 0) {
        overwrite_step();
        return;
    }
    if (close_before_error) close();
    show_card_message(2, "MC_ERROR", "MC_BADMAKEDIR", kReplyError);
    if (!close_before_error) host.close_popup(before);
}

void SaveAgentFlow::card_check_step() {
    check_mode();
    SaveCardStatus status = host.card_status();
    if (!status.present) {
        start_step();
        return;
    }
    if (!status.formatted) {
        show_card_message(5, "MC_ALERT", "MC_ASKFORMAT", kReplyFormat);
        return;
    }
    status = host.card_status();
    if (status.has_save_directory) {
        overwrite_step();
        return;
    }
    // Room is checked before the folder is made, so a full card is reported without being written
    // to.
    if (!free_space_step()) return;
    notice_once();
    create_folder_then_overwrite(false);
}

// True means go on. False means a popup is already open or the flow has restarted, so the caller
// must return at once.
bool SaveAgentFlow::free_space_step() {
    check_mode();
    std::uint32_t bytes = 0;
    if (state.mode == 4)
        bytes = host.find_file("QKV.CFG") != 0 ? 0 : kOptionsBytes;
    else
        bytes = card_file_name(state.slot, std::nullopt, nullptr) ? 0 : kNewAgentBytes;
    const std::int32_t kb = host.needed_kb(bytes);
    const SaveCardStatus status = host.card_status();
    if (!status.present || !status.formatted) {
        close();
        start_step();
        return false;
    }
    if (status.free_kb >= kb) return true;
    const std::string number = std::to_string(kb);
    // Seven characters are the most that pass: 9999999 fits, 10000000 fails.
    if (number.size() >= kNumberBuffer)
        throw std::runtime_error("save flow: free space text overruns its buffer");
    std::string text = host.flow_text("MC_NOSPACE");
    if (text.size() >= 4) {
        // "1000" in the message is a placeholder for the size: when 48 KB are needed, its first
        // occurrence becomes "48". A text without it is shown unchanged.
        const std::size_t at = text.find("1000");
        if (at != std::string::npos) text.replace(at, 4, number);
    }
    if (text.size() >= kSpaceTextBuffer)
        throw std::runtime_error("save flow: MC_NOSPACE text overruns its buffer");
    close();
    const std::string title = host.flow_text("MC_ERROR");
    state.popup = host.open_popup(2, title, text, kReplyNoSpace);
    return false;
}

void SaveAgentFlow::overwrite_step() {
    check_mode();
    if (state.mode == 4) {
        write_step();
        return;
    }
    std::optional<std::string> skip;
    // The agent's own file on the known card is no reason to ask. After a rename that file still
    // has the old name, so mode 3 skips the name kept by rename_step. On another card, any agent
    // file in the slot brings up the question.
    if (state.mode != 0 && host.card_status().card_id == card.card_identity)
        skip = state.mode == 3 ? state.agent_name : host.agent_name();
    if (card_file_name(state.slot, skip, nullptr))
        show_card_message(5, "MC_ALERT", "MC_OVERWRITE", kReplyOverwrite);
    else
        write_step();
}

void SaveAgentFlow::write_step() {
    check_mode();
    if (!free_space_step()) return;
    notice_once();
    std::uint32_t ok = 0;
    if (state.mode == 4) {
        ok = host.write_options();
    } else {
        std::string found;
        // Removes a file in this slot that has another name, such as the one left behind by a
        // rename. A file already under the current name is not removed here.
        if (card_file_name(state.slot, host.agent_name(), &found)) host.remove_file(found);
        ok = state.mode == 0 ? host.create_agent(state.slot, 0) : host.save_agent();
    }
    // Kept because an error popup below replaces state.popup; the notice is then closed after the
    // error is shown.
    const std::int32_t notice = state.popup;
    if (ok != 0) {
        card.busy = 0;
        host.finish(1);
        // The card just written becomes the known one, so later saves to it pass start_step's
        // identity check.
        card.card_identity = host.card_status().card_id;
    } else if (state.mode == 2) {
        show_card_message(4, "MC_ERROR", "MC_BADAUTOSAVE", kReplyError);
    } else {
        show_card_message(2, "MC_ERROR", "MC_BADSAVE", kReplyError);
    }
    host.close_popup(notice);
}

// Returns 1 for replies handled here and otherwise whatever other_message returns.
std::int32_t SaveAgentFlow::reply_step(std::uint32_t zero, std::uint32_t message,
                                       std::int32_t reply, std::int32_t value) {
    check_mode();
    // Only the low 16 bits carry the id: 0x0001001A counts as 26, a yes.
    const std::uint32_t id = message & 0xFFFF;
    if (id == kMsgNo) {
        switch (reply) {
            case kReplyFormat:
            case kReplyOverwrite:
            case kReplyWrongCard:
                cancel();
                return 1;
            case kReplyError:
                close();
                card.busy = 0;
                host.finish(0);
                return 1;
            case kReplyNoCard:
            case kReplyCancelSave:
                close();
                start_step();
                return 1;
            default:
                return host.other_message(zero, message, reply, static_cast<std::uint32_t>(value));
        }
    }
    if (id != kMsgYes)
        return host.other_message(zero, message, reply, static_cast<std::uint32_t>(value));
    switch (reply) {
        case kReplyFormat: {
            close();
            // The card may have been changed while the question was open, so its state is read
            // again. One that is formatted by now gets a message instead of being formatted.
            const SaveCardStatus status = host.card_status();
            if (!status.present) {
                start_step();
            } else if (status.formatted) {
                show_card_message(2, "MC_ERROR", "MC_CARDCHANGE", kReplyCardChange);
            } else {
                show_card_message(0, "MC_ALERT", "MC_FORMATTING", 0);
                const std::uint32_t formatted = host.format_card();
                close();
                if (formatted == 0) {
                    show_card_message(2, "MC_ERROR", "MC_BADFORMAT", kReplyError);
                } else {
                    notice_once();
                    create_folder_then_overwrite(true);
                }
            }
            return 1;
        }
        case kReplyOverwrite: {
            close();
            host.refresh_card();
            const SaveCardStatus status = host.card_status();
            // If the card or its folder has gone since the question, the run starts over instead
            // of writing.
            if (status.present && status.formatted && status.has_save_directory)
                write_step();
            else
                start_step();
            return 1;
        }
        case kReplyError:
            close();
            start_step();
            return 1;
        case kReplyNoCard:
            close();
            if (state.mode == 0) {
                host.create_agent(state.slot, 1);
                // No card belongs to this agent yet, so the identity becomes -1, and a later save
                // to a card with any other id asks first. Modes 1 and 2 keep the identity they
                // had.
                card.card_identity = -1;
            } else if (state.mode == 3) {
                card.card_identity = -1;
            }
            card.busy = 0;
            card.card_seen = 0;
            host.finish(0);
            return 1;
        case kReplyWrongCard:
            close();
            host.refresh_card();
            // Goes past start_step, whose identity check would put the same question again.
            card_check_step();
            return 1;
        case kReplyNoSpace:
            cancel();
            return 1;
        case kReplyCancelSave:
            close();
            card.busy = 0;
            host.finish(0);
            return 1;
        case kReplyOptionsNoCard:
            host.finish(0);
            return 1;
        default:
            return 1;
    }
}

void SaveAgentFlow::rename_step(const std::string& new_name) {
    state.mode = 3;
    // The old name must be read before rename_agent runs, because overwrite_step needs it to
    // recognise the file still on the card.
    const std::string old_name = host.agent_name();
    if (old_name.size() > kOldNameLimit)
        throw std::runtime_error("save flow: agent name overruns the old name");
    state.agent_name = old_name;
    host.rename_agent(new_name);
    start_step();
}

// Finds the first agent file in the slot whose decoded name differs from skip; without skip any
// name counts. found is written only on a match.
bool SaveAgentFlow::card_file_name(std::int32_t slot, const std::optional<std::string>& skip,
                                   std::string* found) {
    for (const std::string& name : host.card_files()) {
        // Agent files have no dot in their names, which keeps "QKV.CFG" out of the search.
        if (name.empty() || name.find('.') != std::string::npos) continue;
        // Plain char may be signed, so the byte is made unsigned before it is compared with 0x80.
        if (static_cast<unsigned char>(name.front()) >= 0x80)
            throw std::runtime_error("save flow: card file name starts with a byte >= 0x80");
        if (name.front() < '0' || name.front() > '9') continue;
        const std::optional<AgentFileName> decoded = host.decode_file_name(name);
        if (!decoded) continue;
        if (skip) {
            // The length matters only when names are compared, so a long decoded name passes when
            // skip is absent.
            if (decoded->name.size() >= kDecodedNameBuffer)
                throw std::runtime_error("save flow: decoded name fills its 16-byte buffer");
            if (decoded->name == *skip) continue;
        }
        if (decoded->slot != slot) continue;
        if (name.size() > kEntryNameLimit)
            throw std::runtime_error("save flow: card file name overruns its buffer");
        if (found) *found = name;
        return true;
    }
    return false;
}

}  // namespace tovik
