/*
 * Puts the mod panel on screen with plain Win32 controls and turns clicks into calls on the
 * ModPanel it refers to. All state stays in that panel: WM_COMMAND becomes a selection or a
 * command, and the changed callback installed here runs reflect(), which copies the panel's texts
 * and button states back into the controls. The blocking loop ends once panel_.done is set, and
 * closing the window gives result 1. capture() paints the same controls into a bitmap instead of
 * reading the screen.
 */
#include "mod_panel.h"

#include "launcher_report.h"

// windows.h first: shellapi.h builds on it.
#include <windows.h>

#include <shellapi.h>

#include <stdexcept>

namespace tovik::launcher {
namespace {

constexpr wchar_t panel_class[] = L"TovikBrenthModPanel";
// The area inside the frame, which control_rows fills up to a margin of 10: the right edge is 750
// + 140 = 890 of 900, the lowest 576 + 34 = 610 of 620.
constexpr int client_width = 900;
constexpr int client_height = 620;

// The id is passed as the child's menu handle, so GetDlgItem finds the control by it and
// WM_COMMAND brings it back. Places are in client pixels, and style is added to WS_CHILD and
// WS_VISIBLE.
struct ControlRow {
    int id;
    const wchar_t* kind;
    int x, y, width, height;
    DWORD style;
    bool fixed_font;
};

// The order is also the Tab order, since a new child goes to the bottom of the z-order. LBS_NOTIFY
// is what makes the list report selection changes and double clicks.
const ControlRow control_rows[] = {
    {panel_folder_line, L"STATIC", 10, 10, 880, 20, SS_PATHELLIPSIS | SS_LEFTNOWORDWRAP, false},
    {panel_list, L"LISTBOX", 10, 36, 730, 270,
     WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY, true},
    {panel_switch, L"BUTTON", 750, 36, 140, 30, WS_TABSTOP | BS_PUSHBUTTON, false},
    {panel_move_up, L"BUTTON", 750, 74, 140, 30, WS_TABSTOP | BS_PUSHBUTTON, false},
    {panel_move_down, L"BUTTON", 750, 112, 140, 30, WS_TABSTOP | BS_PUSHBUTTON, false},
    {panel_all_mods, L"BUTTON", 750, 160, 140, 30, WS_TABSTOP | BS_PUSHBUTTON, false},
    {panel_refresh, L"BUTTON", 750, 208, 140, 30, WS_TABSTOP | BS_PUSHBUTTON, false},
    {panel_open_folder, L"BUTTON", 750, 246, 140, 30, WS_TABSTOP | BS_PUSHBUTTON, false},
    {panel_report, L"EDIT", 10, 316, 880, 250,
     WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_MULTILINE | ES_AUTOVSCROLL, true},
    {panel_status_line, L"STATIC", 10, 584, 580, 20, SS_ENDELLIPSIS | SS_LEFTNOWORDWRAP, false},
    {panel_play, L"BUTTON", 600, 576, 140, 34, WS_TABSTOP | BS_DEFPUSHBUTTON, false},
    {panel_close, L"BUTTON", 750, 576, 140, 34, WS_TABSTOP | BS_PUSHBUTTON, false},
};

// The window's user data and the panel's callback both hold this object's address, so it must stay
// where it was built.
class Win32PanelWindow final : public ModPanelWindow {
public:
    explicit Win32PanelWindow(ModPanel& panel) : panel_(panel) {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = &Win32PanelWindow::procedure;
        window_class.hInstance = instance;
        window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        // A class brush given as a system colour needs the plus one, which keeps colour 0 apart
        // from a null brush.
        window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        window_class.lpszClassName = panel_class;
        HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(101));
        // Without an icon 101 in the executable, a null instance picks one of the system's stock
        // icons.
        if (icon == nullptr) {
            icon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));
        }
        window_class.hIcon = icon;
        window_class.hIconSm = icon;
        // Nothing here unregisters the class, so a second panel in the same process finds it
        // already there and uses it.
        if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            throw std::runtime_error("the mod panel's window class could not be registered");
        }
        // No sizing border and no maximize box: the controls have fixed places, and no code moves
        // them on a resize.
        const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        // Grows the client size to the outer size CreateWindowExW wants. Left and top turn
        // negative, hence the differences: edges at -3 and 903 give a width of 906.
        RECT frame{0, 0, client_width, client_height};
        AdjustWindowRect(&frame, style, FALSE);
        window_ = CreateWindowExW(0, panel_class, L"Zolvan Kreesh: The Tovik Brenth - Mods", style,
                                  CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, instance, this);
        if (window_ == nullptr) {
            throw std::runtime_error("the mod panel's window could not be created");
        }
        // A negative height asks for the height of the characters, not of the whole cell.
        const auto font = [](const wchar_t* face, DWORD pitch) {
            return CreateFontW(-15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, pitch,
                               face);
        };
        fixed_font_ = font(L"Consolas", FIXED_PITCH | FF_MODERN);
        text_font_ = font(L"Segoe UI", DEFAULT_PITCH | FF_SWISS);
        for (const ControlRow& row : control_rows) {
            HWND control = CreateWindowExW(0, row.kind, L"", WS_CHILD | WS_VISIBLE | row.style,
                                           row.x, row.y, row.width, row.height, window_,
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id)),
                                           instance, nullptr);
            // A throwing constructor gets no destructor call, so everything made so far is
            // released here; destroying the window takes the finished controls with it.
            if (control == nullptr) {
                DestroyWindow(window_);
                DeleteObject(fixed_font_);
                DeleteObject(text_font_);
                throw std::runtime_error("the mod panel's controls could not be created");
            }
            SendMessageW(control, WM_SETFONT,
                         reinterpret_cast<WPARAM>(row.fixed_font ? fixed_font_ : text_font_), TRUE);
        }
        // A list box does not measure its lines: the horizontal bar follows this extent, and 1600
        // is wider than the list's 730.
        SendMessageW(item(panel_list), LB_SETHORIZONTALEXTENT, 1600, 0);
        // Set only now that every control exists, because reflect() writes to all but none of them
        // could be missing; the destructor must clear it, as it captures this.
        panel_.changed = [this] { reflect(); };
        panel_.open_in_shell = [](const std::filesystem::path& folder) {
            ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        };
        reflect();
    }

    // The callbacks go first, so a later change in the panel cannot call into a dead object. The
    // window goes before the fonts, because its controls use them until they are destroyed.
    ~Win32PanelWindow() override {
        panel_.changed = nullptr;
        panel_.open_in_shell = nullptr;
        if (window_ != nullptr) {
            DestroyWindow(window_);
        }
        DeleteObject(fixed_font_);
        DeleteObject(text_font_);
    }

    // The window is created without WS_VISIBLE, so it stays hidden until this call.
    void show() override {
        ShowWindow(window_, SW_SHOWNORMAL);
        SetForegroundWindow(window_);
        SetFocus(item(panel_list));
    }

    // Handles what is queued and returns without waiting. It skips IsDialogMessageW, so Tab does
    // not move the focus here, and it leaves panel_.done alone on a quit.
    void pump_messages() override {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // PM_REMOVE has taken the quit out of the queue, so it is posted again with its exit
            // code for the loop outside.
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    void run_message_loop() override {
        MSG message;
        // Checked after each message, so a command that sets done ends the loop without another
        // message arriving.
        while (!panel_.done) {
            const BOOL got = GetMessageW(&message, nullptr, 0, 0);
            // 0 is WM_QUIT and -1 an error. Both count as closing the panel, but only a real quit
            // is passed on.
            if (got == 0 || got == -1) {
                if (got == 0) {
                    PostQuitMessage(static_cast<int>(message.wParam));
                }
                panel_.result = 1;
                panel_.done = true;
                break;
            }
            // A nonzero return means the message, such as a Tab press, has already been handled;
            // dispatching it again would process it twice.
            if (IsDialogMessageW(window_, &message)) {
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // Returns the client area without the frame, as RGBA rows from the top: 900 by 620 gives
    // 2,232,000 bytes.
    Image capture() override {
        RedrawWindow(window_, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        RECT client{};
        GetClientRect(window_, &client);
        const int width = client.right - client.left;
        const int height = client.bottom - client.top;
        // A minimized window has an empty client area and ends here.
        if (width <= 0 || height <= 0) {
            throw std::runtime_error("the mod panel has no size to capture");
        }
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down
        info.bmiHeader.biPlanes = 1;
        // At 32 bits a row needs no padding, so the copy below can run through the pixels as one
        // flat array.
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = memory != nullptr
                             ? CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0)
                             : nullptr;
        // Stays empty when the bitmap cannot be made; the throw waits until the device contexts
        // are released.
        Image image;
        if (bitmap != nullptr && bits != nullptr) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            RECT all{0, 0, width, height};
            FillRect(memory, &all, GetSysColorBrush(COLOR_BTNFACE));
            for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr;
                 child = GetWindow(child, GW_HWNDNEXT)) {
                // Reads the child's own style bit: IsWindowVisible would also be false while the
                // parent is hidden, and a capture before show() would lose its controls.
                if ((GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) == 0) {
                    continue;
                }
                RECT place{};
                GetWindowRect(child, &place);
                // From screen to client coordinates, both corners at once: with the client area at
                // (300, 200), a corner at (310, 236) becomes (10, 36).
                MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&place), 2);
                // Each child into a bitmap of its own, then placed: a child's
                // painting may reset the origin of the device context it gets.
                const int child_width = place.right - place.left;
                const int child_height = place.bottom - place.top;
                HDC child_dc = CreateCompatibleDC(screen);
                // Made to match the screen, because a new memory context holds a monochrome bitmap
                // and one matching that would have no colour.
                HBITMAP child_bitmap =
                    child_dc != nullptr ? CreateCompatibleBitmap(screen, child_width, child_height)
                                        : nullptr;
                if (child_bitmap != nullptr) {
                    HGDIOBJ child_old = SelectObject(child_dc, child_bitmap);
                    RECT child_all{0, 0, child_width, child_height};
                    FillRect(child_dc, &child_all, GetSysColorBrush(COLOR_BTNFACE));
                    // If PrintWindow fails, the control is asked to paint itself through WM_PRINT.
                    if (!PrintWindow(child, child_dc, 0)) {
                        SendMessageW(child, WM_PRINT, reinterpret_cast<WPARAM>(child_dc),
                                     PRF_CLIENT | PRF_NONCLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
                    }
                    BitBlt(memory, place.left, place.top, child_width, child_height, child_dc, 0, 0,
                           SRCCOPY);
                    // A bitmap cannot be deleted while it is selected into a context, so the old
                    // one goes back first.
                    SelectObject(child_dc, child_old);
                    DeleteObject(child_bitmap);
                }
                if (child_dc != nullptr) {
                    DeleteDC(child_dc);
                }
            }
            // GDI may still hold drawing calls in a batch; they must be finished before the bits
            // are read directly.
            GdiFlush();
            image.width = static_cast<std::uint32_t>(width);
            image.height = static_cast<std::uint32_t>(height);
            image.rgba.resize(image.width * image.height * 4);
            const auto* source = static_cast<const std::uint8_t*>(bits);
            // The bitmap stores blue, green, red and an unused byte: 10, 20, 30, 0 becomes 30, 20,
            // 10, 255.
            for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
                image.rgba[i * 4 + 0] = source[i * 4 + 2];
                image.rgba[i * 4 + 1] = source[i * 4 + 1];
                image.rgba[i * 4 + 2] = source[i * 4 + 0];
                image.rgba[i * 4 + 3] = 255;
            }
            SelectObject(memory, old);
        }
        if (bitmap != nullptr) {
            DeleteObject(bitmap);
        }
        if (memory != nullptr) {
            DeleteDC(memory);
        }
        ReleaseDC(nullptr, screen);
        if (image.rgba.empty()) {
            throw std::runtime_error("the mod panel's capture bitmap could not be created");
        }
        return image;
    }

private:
    HWND item(int id) const { return GetDlgItem(window_, id); }

    void set_text(int id, const std::string& text) {
        SetWindowTextW(item(id), wide_from_utf8(text).c_str());
    }

    // The window shows the panel's state as it is now.
    void reflect() {
        if (window_ == nullptr) {
            return;
        }
        HWND list = item(panel_list);
        // Drawing is off while the list is refilled, so it is not repainted for each line.
        SendMessageW(list, WM_SETREDRAW, FALSE, 0);
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
        // The list has no LBS_SORT, so row numbers match the panel's line numbers, which selecting
        // relies on.
        for (const std::string& line : panel_.list_lines()) {
            SendMessageW(list, LB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(wide_from_utf8(line).c_str()));
        }
        const std::optional<std::size_t> selection = panel_.selection();
        // -1 clears the selection. LB_SETCURSEL sends no LBN_SELCHANGE, so this does not come back
        // as a new selection.
        SendMessageW(list, LB_SETCURSEL,
                     selection ? static_cast<WPARAM>(*selection) : static_cast<WPARAM>(-1), 0);
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list, nullptr, TRUE);
        set_text(panel_folder_line, panel_.folder_line());
        set_text(panel_report, panel_.report());
        set_text(panel_status_line, panel_.status_line());
        for (const int id : {panel_switch, panel_move_up, panel_move_down, panel_all_mods,
                             panel_refresh, panel_open_folder, panel_play, panel_close}) {
            set_text(id, panel_.button(id).text);
            EnableWindow(item(id), panel_.button(id).enabled ? TRUE : FALSE);
        }
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        // The constructor's this arrives in this message. Earlier messages find no object and take
        // the default handling below.
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32PanelWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self == nullptr) {
            return DefWindowProcW(window, message, wparam, lparam);
        }
        switch (message) {
            case WM_CLOSE:
                // Returning without DefWindowProcW keeps the window from being destroyed; its
                // handle stays valid until the destructor.
                self->panel_.result = 1;
                self->panel_.done = true;
                return 0;
            case WM_COMMAND: {
                const int id = LOWORD(wparam);
                const int code = HIWORD(wparam);
                // An exception must not leave a window procedure, since the system's own frames
                // lie above it.
                try {
                    if (id == panel_list) {
                        if (code == LBN_SELCHANGE) {
                            const LRESULT index =
                                SendMessageW(self->item(panel_list), LB_GETCURSEL, 0, 0);
                            self->panel_.select(
                                index == LB_ERR
                                    ? std::nullopt
                                    : std::optional<std::size_t>(static_cast<std::size_t>(index)));
                        } else if (code == LBN_DBLCLK) {
                            // The double click's first click has already selected the row, so the
                            // switch acts on the row clicked.
                            self->panel_.run_mod_panel_command(panel_switch);
                        }
                        return 0;
                    }
                    // A button click has code 0; the report box's notifications have other codes
                    // and are dropped.
                    if (code == 0) {
                        self->panel_.run_mod_panel_command(id);
                    }
                } catch (const std::exception&) {
                    // A player's command: the panel has shown the error and stays open.
                }
                return 0;
            }
            default:
                return DefWindowProcW(window, message, wparam, lparam);
        }
    }

    // Not owned: the panel must outlive this window, whose destructor still writes to it.
    ModPanel& panel_;
    HWND window_ = nullptr;
    HFONT fixed_font_ = nullptr;
    HFONT text_font_ = nullptr;
};

}  // namespace

std::unique_ptr<ModPanelWindow> make_mod_panel_window(ModPanel& panel) {
    return std::make_unique<Win32PanelWindow>(panel);
}

}  // namespace tovik::launcher
