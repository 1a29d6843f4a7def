// The account login screen: the agent's lobby account name and password,
// edited on the on-screen keyboard, sent to the lobby as a login or a
// registration; a login stores the account in the agent and goes on to the
// command center. The typed password goes only to the lobby and to the agent
// record.

#include <optional>
#include <string>

#include "gui_arith.h"
#include "gui_host.h"
#include "online_screens.h"
#include "screen_widgets.h"

namespace tovik::frontend_screens {

namespace {

using gui::GuiAccountLoginData;
using gui::GuiRuntime;
using gui::Widget;

// Drives the lobby login form, which also serves as the registration form when create_mode is set.
// Button presses and pad input open keyboards or start a lobby call; popups and keyboards answer
// later through account_login_message, which tells them apart by these reply numbers. A successful
// call leads to save_rename, which writes changed account data to the agent, and
// account_login_done then opens the command center or, after a registration, returns the form to
// login mode. The widget pointers, modes and popup number shared by these steps live in the
// screen's GuiAccountLoginData, which account_login_activate fills first.
constexpr std::int32_t kLoginLeaveReply = 30;
constexpr std::int32_t kLoginCreateReply = 31;
constexpr std::int32_t kLoginNameReply = 33;
constexpr std::int32_t kLoginPasswordReply = 34;
constexpr std::int32_t kLoginRegisteredReply = 35;
constexpr std::int32_t kLoginAdoptedReply = 36;
constexpr std::int32_t kLoginNoticeReply = 37;
// Matches no case in account_login_message, so the answer to a plain notice falls through to
// net_screen_event.
constexpr std::int32_t kLoginNoReply = -1;
constexpr std::uint8_t kLoginTextEditType = 5;
constexpr std::uint8_t kLoginButtonType = 2;

// Throws when the record is missing, so callers can use the reference without a test.
GuiAccountLoginData& login_record_of(Widget& screen) {
    if (!screen.data.account_login)
        throw_gui_runtime_unhosted(0x0028a0bcu, "the account login's record");
    return *screen.data.account_login;
}

// Undoes the signed cast made in account_login_activate; the round trip gives back the same agent
// number.
std::uint32_t login_agent_of(const GuiAccountLoginData& d) {
    return static_cast<std::uint32_t>(d.agent);
}

// A missing field reads as empty text, and anything from the first NUL on is cut off.
std::string login_field_text(const Widget* field) {
    return field ? gui::string_before_nul(field->text) : std::string();
}

std::string login_host_text(GuiRuntime& runtime, const std::string& key) {
    return gui::string_before_nul(runtime.host().GetString(key).value_or(std::string()));
}

// Sets the busy flag for one login or registration call, also when it fails.
struct LoginBusyMark {
    // The destructor writes 0 rather than the earlier value, so marks must not be nested: the
    // inner one would end the busy state for both.
    explicit LoginBusyMark(GuiRuntime& runtime) : runtime_(runtime) { runtime_.account_busy = 1; }
    ~LoginBusyMark() { runtime_.account_busy = 0; }
    LoginBusyMark(const LoginBusyMark&) = delete;
    LoginBusyMark& operator=(const LoginBusyMark&) = delete;

private:
    GuiRuntime& runtime_;
};

// Opens the keyboard holding the field's present text and returns at once. The typed text comes
// back later as a popup answer carrying the given reply number, so nothing may be read from the
// field here. Without a field or a keyboard screen nothing happens.
void login_keyboard_for(GuiRuntime& runtime, Widget& screen, Widget* field, std::int32_t title,
                       std::int32_t reply) {
    if (!field) return;
    Widget* keyboard = runtime.load_screen("GuiKeyboard", std::string("KEYBOARD"));
    if (!keyboard) return;
    runtime.open_keyboard(*keyboard, runtime.lobby_string(title), login_field_text(field), &screen,
                          kAccountTextLimit, reply, 1);
}

void login_name_keyboard(GuiRuntime& runtime, Widget& screen) {
    GuiAccountLoginData& d = login_record_of(screen);
    if (!d.name_field) return;
    // The notice comes before the first edit of the name. Its answer sets notice_seen and calls
    // this method again, which then gets as far as the keyboard.
    if (!d.notice_seen) {
        runtime.open_popup(2, runtime.lobby_string(41), runtime.lobby_string(42), &screen,
                           kLoginNoticeReply);
        return;
    }
    login_keyboard_for(runtime, screen, d.name_field, 39, kLoginNameReply);
}

void login_password_keyboard(GuiRuntime& runtime, Widget& screen) {
    login_keyboard_for(runtime, screen, login_record_of(screen).password_field, 40, kLoginPasswordReply);
}

void login_step(GuiRuntime& runtime, Widget& screen) {
    gui::GuiHost& host = runtime.host();
    if (!host.online_active()) return;
    GuiAccountLoginData& d = login_record_of(screen);
    // The number is kept in the record because after a successful login it is account_login_done
    // that closes this popup.
    d.wait_popup = runtime.open_popup(0, std::nullopt, runtime.lobby_string(27), nullptr, 0);
    // Any nonzero answer is success; lobby_error_code is consulted just for zero.
    if (host.account_login(login_field_text(d.name_field), login_field_text(d.password_field)) != 0) {
        // The wait popup stays until the screen moves on.
        save_rename(runtime, screen, false);
        return;
    }
    switch (host.lobby_error_code()) {
        case 58:
            runtime.open_popup(2, runtime.lobby_string(117), runtime.lobby_string(129), &screen,
                               kLoginNoReply);
            break;
        case 59:
            // Error 59 leads on to an offer to create the account if registration is allowed.
            // Accepting it sends reply 31, which switches the form to create mode; otherwise the
            // player gets a notice.
            if (registration_allowed(runtime))
                runtime.open_popup(4, runtime.lobby_string(29), runtime.lobby_string(28), &screen,
                                   kLoginCreateReply);
            else
                runtime.open_popup(2, runtime.lobby_string(29), runtime.lobby_string(139), &screen,
                                   kLoginNoReply);
            break;
        case 60:
            runtime.open_popup(2, runtime.lobby_string(30), runtime.lobby_string(128), &screen,
                               kLoginNoReply);
            break;
        default:
            runtime.open_popup(2, runtime.lobby_string(31), runtime.lobby_string(136), &screen,
                               kLoginNoReply);
            break;
    }
    // Reached on failure alone, after the message that explains it has been opened.
    runtime.close_popup(d.wait_popup);
}

void registration_step(GuiRuntime& runtime, Widget& screen) {
    gui::GuiHost& host = runtime.host();
    GuiAccountLoginData& d = login_record_of(screen);
    const std::string password = login_field_text(d.password_field);
    // An empty password is refused before the wait popup opens and before the lobby is called, so
    // there is nothing to close on this path.
    if (!d.password_field || password.empty()) {
        runtime.open_popup(2, runtime.lobby_string(32), runtime.lobby_string(140), nullptr, 0);
        return;
    }
    d.wait_popup = runtime.open_popup(0, std::nullopt, runtime.lobby_string(38), nullptr, 0);
    if (!host.online_active())
        throw_gui_runtime_unhosted(0x00288ffcu, "the account registration 00445b90 with no session");
    const std::string name = login_field_text(d.name_field);
    if (host.account_register(name, password) != 0) {
        runtime.open_popup(2, std::nullopt, runtime.lobby_string(37), &screen, kLoginRegisteredReply);
    } else {
        // Text 34 is the general failure and stays for unlisted codes. Code 3 picks 33; code 61
        // picks 36 or 35, depending on whether the password fits the existing account.
        std::int32_t text = 34;
        bool adopted = false;
        switch (host.lobby_error_code()) {
            case 3:
                text = 33;
                break;
            case 61:
                // The account exists: with the right password it is adopted.
                adopted = host.account_check(name, password) != 0;
                text = adopted ? 36 : 35;
                break;
            default:
                break;
        }
        // Just an adopted account names this screen as the receiver, so its answer goes on to
        // save_rename; for a refusal the answer has no receiver. Text 36 and reply 36 are
        // unrelated numbers that happen to be equal.
        runtime.open_popup(2, runtime.lobby_string(32), runtime.lobby_string_arg(text, name),
                           adopted ? &screen : nullptr, adopted ? kLoginAdoptedReply : 0);
    }
    runtime.close_popup(d.wait_popup);
}

// Shared by the login button and the square pad button, so both follow the form's present mode.
void login_account_step(GuiRuntime& runtime, Widget& screen) {
    if (login_record_of(screen).create_mode)
        registration_step(runtime, screen);
    else
        login_step(runtime, screen);
}

// Makes the three buttons selectable again and the field not, focusing one.
void login_leave_field(GuiRuntime& runtime, GuiAccountLoginData& d, Widget* field, Widget* focus) {
    gui::set_widget_flag(d.name_button, gui::kWidgetEnabled, true);
    gui::set_widget_flag(d.password_button, gui::kWidgetEnabled, true);
    gui::set_widget_flag(d.login_button, gui::kWidgetEnabled, true);
    // The buttons are enabled and the field disabled before the focus moves, so the focus lands on
    // a widget that can already take it.
    gui::set_widget_flag(field, gui::kWidgetEnabled, false);
    runtime.set_focus(focus);
}

void login_take_keyboard_text(GuiRuntime& runtime, Widget* sender, Widget* field) {
    const gui::GuiKeyboardData* keyboard =
        sender && sender->data.keyboard ? sender->data.keyboard.get() : nullptr;
    if (!keyboard)
        throw_gui_runtime_unhosted(0x0028a0bcu, "a keyboard reply from a widget not a GuiKeyboard");
    // A keyboard without a result empties the field rather than leaving the old text.
    if (field) runtime.set_text(*field, keyboard->result.value_or(std::string()), false);
}

void login_release_info(GuiRuntime& runtime, GuiAccountLoginData& d) {
    // Both sleep and leave come here; the flag makes the second call do nothing, so one request is
    // released once.
    if (!d.info_requested) return;
    runtime.release_lobby_info();
    d.info_requested = 0;
}

}  // namespace

bool registration_allowed(GuiRuntime& runtime) {
    // The setting is read on the first call and the answer kept in the runtime, so a later change
    // of the setting is not seen while that answer stands. Exactly "1" forbids registration; an
    // empty value, "0" or "true" allows it.
    if (!runtime.registration_switch) {
        std::string value = gui::string_before_nul(runtime.host().lobby_setting("LOBBY_DISABLE_REGISTER"));
        for (char& c : value)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        runtime.registration_switch = value != "1";
    }
    return *runtime.registration_switch;
}

// Changes the labels alone; account_set_mode also sets the flag that decides which call is sent.
void account_action(GuiRuntime& runtime, Widget& screen, bool create) {
    GuiAccountLoginData& d = login_record_of(screen);
    set_text_of(runtime, d.title, login_host_text(runtime, create ? "CreateAccount" : "LoginAccount"));
    set_text_of(runtime, d.login_button, login_host_text(runtime, create ? "Register" : "Login"));
}

void account_set_mode(GuiRuntime& runtime, Widget& screen, bool create) {
    account_action(runtime, screen, create);
    login_record_of(screen).create_mode = create ? 1 : 0;
}

// Looks up the child widgets once for all later steps. A child that is not found leaves a null
// pointer, which is why the handlers test the pointers before use.
void account_login_activate(GuiRuntime& runtime, Widget& screen) {
    runtime.activate_widget(screen);
    GuiAccountLoginData& d = login_record_of(screen);
    d.start_button = GuiRuntime::find_widget(&screen, "start_button");
    d.name_button = GuiRuntime::find_widget(&screen, "username");
    d.name_field = child_of_type(screen, "username_txt", kLoginTextEditType);
    d.password_button = GuiRuntime::find_widget(&screen, "password");
    d.password_field = child_of_type(screen, "password_txt", kLoginTextEditType);
    d.login_button = child_of_type(screen, "login", kLoginButtonType);
    d.title = text_child(screen, "menutitle");
    // The same limit is given to the keyboard and to the copies saved for the online options.
    for (Widget* field : {d.name_field, d.password_field})
        if (field) field->max_length = kAccountTextLimit;
    d.agent = static_cast<std::int32_t>(agent_of(runtime));
    account_set_mode(runtime, screen, false);
    // The focus starts on the login button unless no_universe_chosen is set.
    if (!runtime.no_universe_chosen && d.login_button) screen.focus = d.login_button;
    d.wait_popup = -1;
}

bool account_login_message(GuiRuntime& runtime, Widget& screen, Widget* sender, std::uint16_t id,
                           std::int32_t p1, std::int32_t p2) {
    // While a login or registration marked busy is running, messages bypass this form, so a second
    // press cannot start another call from here.
    if (runtime.account_busy) return runtime.net_screen_event(screen, sender, id, p1, p2);
    GuiAccountLoginData& d = login_record_of(screen);
    if (id == gui::kMsgPressed) {
        // The sender is tested first because a missing button is null as well, and a null sender
        // would otherwise match it.
        if (sender && sender == d.name_button && d.name_field) {
            login_name_keyboard(runtime, screen);
        } else if (sender && sender == d.password_button && d.password_field) {
            login_password_keyboard(runtime, screen);
        } else if (sender && sender == d.login_button) {
            // The mark lasts to the end of this branch and is lifted by its destructor even if the
            // step throws.
            LoginBusyMark busy(runtime);
            login_account_step(runtime, screen);
        } else if (sender && sender == d.name_field) {
            // A press on the text field itself ends its editing and hands the focus back to its
            // button.
            login_leave_field(runtime, d, d.name_field, d.name_button);
        } else if (sender && sender == d.password_field) {
            login_leave_field(runtime, d, d.password_field, d.password_button);
        } else {
            return runtime.net_screen_event(screen, sender, id, p1, p2);
        }
        return true;
    }
    if (id != gui::kMsgPopupAnswered) return runtime.net_screen_event(screen, sender, id, p1, p2);
    switch (p1) {
        case kLoginLeaveReply:
            runtime.leave_online(1);
            switch_to(runtime, screen, "GuiOnlineOfflineSelect", "ONOFFSEL");
            return true;
        case kLoginCreateReply:
            // Accepting the offer sends nothing yet: the typed name and password stay, and the
            // player still has to press the button, now labelled for registration.
            account_set_mode(runtime, screen, true);
            return true;
        case kLoginNameReply:
            login_take_keyboard_text(runtime, sender, d.name_field);
            return true;
        case kLoginPasswordReply:
            login_take_keyboard_text(runtime, sender, d.password_field);
            return true;
        case kLoginRegisteredReply:
        case kLoginAdoptedReply:
            // A new account and an adopted one are stored alike, with after_registration set, so
            // the form afterwards returns to login mode.
            save_rename(runtime, screen, true);
            return true;
        case kLoginNoticeReply:
            d.notice_seen = 1;
            login_name_keyboard(runtime, screen);
            return true;
        default:
            return runtime.net_screen_event(screen, sender, id, p1, p2);
    }
}

bool account_login_input(GuiRuntime& runtime, Widget& screen, const gui::GuiInputEvent& event) {
    // Just presses from the first port are taken; false leaves the event to the caller.
    if (event.kind != 1 || event.port != 0 || event.released != 0) return false;
    GuiAccountLoginData& d = login_record_of(screen);
    switch (event.code) {
        case gui::kPadTriangle:
            // Asks first; the session is left when reply 30 comes back.
            runtime.open_popup(5, std::nullopt, runtime.lobby_string(14), &screen, kLoginLeaveReply);
            return true;
        case gui::kPadSquare:
            login_account_step(runtime, screen);
            return true;
        case gui::kPadRight:
            // The button pointer is tested first so that a missing button does not equal an empty
            // focus.
            if (d.name_button && runtime.focused() == d.name_button) {
                login_name_keyboard(runtime, screen);
                return true;
            }
            if (d.password_button && runtime.focused() == d.password_button) {
                login_password_keyboard(runtime, screen);
                return true;
            }
            return false;
        case gui::kPadCircle:
            // Cleared first, so a form lacking either field leaves empty texts rather than those
            // of an earlier visit. account_login_wake puts the saved texts back when the screen's
            // value is 1.
            runtime.account_saved_name.clear();
            runtime.account_saved_password.clear();
            if (d.name_field && d.password_field) {
                runtime.account_saved_name = login_field_text(d.name_field).substr(0, kAccountTextLimit);
                runtime.account_saved_password =
                    login_field_text(d.password_field).substr(0, kAccountTextLimit);
            }
            runtime.account_saved_notice = d.notice_seen;
            runtime.online_options_entry = 7;
            runtime.net_navigator(screen, 5);
            return true;
        default:
            return false;
    }
}

void account_login_update(GuiRuntime& runtime, Widget& screen, float frames) {
    runtime.update_children(screen, frames);
    runtime.show_server_notice(screen, login_record_of(screen).start_button);
}

void account_login_sleep(GuiRuntime& runtime, Widget& screen) {
    runtime.sleep_widget(screen);
    login_release_info(runtime, login_record_of(screen));
}

void account_login_leave(GuiRuntime& runtime, Widget& screen) {
    login_release_info(runtime, login_record_of(screen));
}

void account_login_wake(GuiRuntime& runtime, Widget& screen) {
    GuiAccountLoginData& d = login_record_of(screen);
    gui::set_widget_flag(d.name_field, gui::kWidgetEnabled, false);
    gui::set_widget_flag(d.password_field, gui::kWidgetEnabled, false);
    if (screen.value == 1) {
        // Back from the online options: the texts the player had typed.
        set_text_of(runtime, d.name_field, runtime.account_saved_name);
        set_text_of(runtime, d.password_field, runtime.account_saved_password);
        d.notice_seen = runtime.account_saved_notice;
        // Used up once, so the next ordinary wake reads the agent's stored name and password
        // again.
        screen.value = -1;
    } else {
        gui::GuiHost& host = runtime.host();
        // An agent without a name shows an empty field here, though save_rename later refuses to
        // go on without one.
        set_text_of(runtime, d.name_field,
                    gui::string_before_nul(
                        host.profile_agent_name(login_agent_of(d)).value_or(std::string())));
        set_text_of(runtime, d.password_field,
                    gui::string_before_nul(host.profile_string(login_agent_of(d), kAccountPasswordOffset)));
        d.notice_seen = 0;
    }
    runtime.wake_widget(screen);
    // Pairs with login_release_info: repeated wakes without a sleep between them make one request.
    if (!d.info_requested) {
        runtime.request_lobby_info();
        d.info_requested = 1;
    }
    if (d.start_button) d.start_button->value = -1;
}

void account_login_done(GuiRuntime& runtime, Widget& screen) {
    GuiAccountLoginData& d = login_record_of(screen);
    // A registration does not log the player in. The form returns to login mode, and a separate
    // press then sends the login.
    if (d.after_registration) {
        account_set_mode(runtime, screen, false);
        return;
    }
    gui::GuiHost& host = runtime.host();
    if (!host.online_active()) return;
    runtime.release_lobby_info();
    // Zero means the join failed. The message carries the leave reply, so answering it takes the
    // player offline and back to the mode selection.
    if (host.lobby_channel_join() == 0) {
        runtime.open_popup(2, runtime.lobby_string(31), runtime.lobby_string(136), &screen,
                           kLoginLeaveReply);
        runtime.close_popup(d.wait_popup);
        return;
    }
    if (Widget* centre = runtime.load_screen("GuiCommandCenter", std::string("CMDCENTR"))) {
        centre->value = 1;
        // The command center is activated while hidden, and shown below once this screen is gone,
        // so the two are not visible together.
        centre->flags &= static_cast<std::uint16_t>(~gui::kWidgetShown);
        runtime.activate_screen(centre, 0);
    }
    // Must precede destroy_widget, because d belongs to the screen; neither may be used after it.
    runtime.close_popup(d.wait_popup);
    runtime.destroy_widget(&screen);
    // Looked up afresh among the open screens, and skipped if it is not there.
    if (Widget* centre = runtime.find_open_screen("GuiCommandCenter")) {
        centre->flags |= gui::kWidgetShown;
        runtime.send_message(centre, &runtime.canvas, gui::kMsgPlaySound, 2, 0);
    }
}

void save_rename(GuiRuntime& runtime, Widget& screen, bool after_registration) {
    GuiAccountLoginData& d = login_record_of(screen);
    gui::GuiHost& host = runtime.host();
    // Stored in the record because account_login_done, which may run after this method has
    // returned, reads it to choose between the command center and login mode.
    d.after_registration = after_registration ? 1 : 0;
    const std::uint32_t agent = login_agent_of(d);
    bool changed = false;
    const std::string typed_password = login_field_text(d.password_field);
    // The password goes into the record before the name is looked at, so the rename path below,
    // which returns early, saves the new password along with the name.
    if (gui::string_before_nul(host.profile_string(agent, kAccountPasswordOffset)) != typed_password) {
        host.profile_string_store(agent, kAccountPasswordOffset, typed_password);
        changed = true;
    }
    const std::optional<std::string> agent_name = host.profile_agent_name(agent);
    if (!agent_name)
        throw_gui_runtime_unhosted(after_registration ? 0x00289f14u : 0x0028955cu,
                                   "strcmp with the agent's NULL name");
    const std::string typed_name = login_field_text(d.name_field);
    if (gui::string_before_nul(*agent_name) != typed_name) {
        // Another account name: the agent takes it, through the save flow's
        // rename, which saves the agent.
        runtime.save_flow(screen, nullptr, [typed_name](SaveAgentFlow& flow) {
            flow.rename_step(typed_name);
            return 0;
        });
        return;
    }
    // Reached when the name is unchanged. A new password, or no_universe_chosen being set, still
    // calls for a save. With neither, a login goes straight to account_login_done, and a
    // registration just returns the form to login mode.
    if (changed || runtime.no_universe_chosen) {
        // Cleared after a registration alone; a plain login leaves the flag as it is.
        if (after_registration) runtime.no_universe_chosen = 0;
        d.save.mode = 1;
        runtime.save_start(screen);
    } else if (!after_registration) {
        account_login_done(runtime, screen);
    } else {
        account_set_mode(runtime, screen, false);
    }
}

}  // namespace tovik::frontend_screens
