// The shared window behaviours (tests/ui/window_behaviours_test.cpp) on the Win32 window: the
// window made in the test's own process, its messages run as the program's loop runs them, keys
// and clicks sent as the system would send them.
#include <gtest/gtest.h>

#include "ui/win32/windows_api.h"

#include <commctrl.h>

#include <atomic>
#include <thread>

#include "platform/wide_text.h"
#include "tests/ui/win32/window_test_support.h"
#include "tests/ui/window_driver.h"
#include "ui/win32/dpi.h"
#include "ui/win32/main_form.h"
#include "ui/win32/win32_prompts.h"
#include "ui/win32/win32_wait_runner.h"

namespace quenmoor::test {
namespace {

// Each tool of the tips window the form made: its text, and the box it belongs to (null for a
// rectangle of the window).
struct Tip {
    std::wstring text;
    HWND control;
    RECT rect;
};

std::vector<Tip> tipsOf(HWND window) {
    std::vector<Tip> tips;
    HWND found = nullptr;
    for (HWND candidate : threadWindows())
        if (classOf(candidate) == TOOLTIPS_CLASSW && GetWindow(candidate, GW_OWNER) == window)
            found = candidate;
    if (!found)
        return tips;
    const auto count = static_cast<int>(SendMessageW(found, TTM_GETTOOLCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::wstring text(32768, L'\0');
        TTTOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.lpszText = text.data();
        SendMessageW(found, TTM_ENUMTOOLSW, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&tool));
        tool.lpszText = text.data();
        SendMessageW(found, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
        text.resize(std::wcslen(text.c_str()));
        tips.push_back({text,
                        (tool.uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.uId) : nullptr,
                        tool.rect});
    }
    return tips;
}

// Whether the window goes on answering: another thread's message gets its answer, and the
// system does not call the window hung.
class AnotherThreadAsks : public AnswerCheck {
  public:
    explicit AnotherThreadAsks(HWND window)
        : m_asker([this, window, desktop = GetThreadDesktop(GetCurrentThreadId())] {
              SetThreadDesktop(desktop);
              // Waits in 10 ms steps, up to 1500 × 10 ms = 15 s, for ask() or for the destructor
              // to give up; until then the thread sends nothing.
              for (int i = 0; i < 1500 && m_asked == kNotYet; ++i)
                  Sleep(10);
              // The destructor sets kNoAnswer when ask() never came, so the thread then ends
              // without sending anything.
              if (m_asked != kAsk)
                  return;
              DWORD_PTR result = 0;
              // SMTO_ABORTIFHUNG with a 3000 ms limit: the call comes back nonzero only if the
              // window's thread takes WM_NULL from its queue, so the window's thread must be
              // running messages while this thread waits.
              const bool answered =
                  SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 3000, &result) != 0;
              // m_hung is stored before m_asked leaves kAsk, so once settled() is true, answered()
              // reads a final m_hung.
              m_hung = IsHungAppWindow(window) != FALSE;
              m_asked = answered ? kAnswered : kNoAnswer;
          }) {}
    ~AnotherThreadAsks() override {
        if (m_asked == kNotYet)
            m_asked = kNoAnswer;
        // If ask() came, join can wait as long as the send's 3 s limit.
        m_asker.join();
    }
    void ask() override { m_asked = kAsk; }
    // kNotYet also counts as settled, so this only means something after ask().
    bool settled() override { return m_asked != kAsk; } // answered from the wait's loop meanwhile
    // m_hung starts true, so a check whose thread never sent WM_NULL is never answered.
    bool answered() override { return m_asked == kAnswered && !m_hung; }

  private:
    enum : int { kNotYet, kAsk, kAnswered, kNoAnswer };
    std::atomic<int> m_asked{kNotYet};
    std::atomic<bool> m_hung{true};
    std::thread m_asker;
};

class Win32WindowDriver : public WindowDriver {
  public:
    // The form goes first. It was given m_waits, which is declared before it and so is destroyed
    // after it anyway.
    ~Win32WindowDriver() override { m_form.reset(); }

    void start() override {
        // Any earlier form is destroyed before the next one is made, so start() can run again with
        // only one window at a time.
        m_form.reset();
        m_form = std::make_unique<MainForm>(dialog, messages, end, m_waits);
        ASSERT_NE(m_form->window(), nullptr);
        // The wait runner's owner can only be set once the window exists.
        m_waits.setOwner(m_form->window());
        m_form->show(SW_SHOWNORMAL);
        // Runs the messages from showing, so the window is laid out before the test looks at it.
        pump(*m_form);
    }
    EditorCommands& commands() override { return m_form->commands(); }

    std::string caption() override { return toUtf8(textOf(m_form->window())); }
    int dpi() override { return static_cast<int>(dpi::ofWindow(m_form->window())); }
    Size clientSize() override {
        RECT client{};
        GetClientRect(m_form->window(), &client);
        // The client rectangle starts at 0,0, so right and bottom are the width and height.
        return {client.right, client.bottom};
    }
    bool resizable() override {
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(m_form->window(), GWL_STYLE));
        // Either a sizing frame or a maximize box counts as resizable.
        return (style & (WS_THICKFRAME | WS_MAXIMIZEBOX)) != 0;
    }
    MenuShown menu() override {
        MenuShown shown;
        const HMENU bar = GetMenu(m_form->window());
        // Names of the bar's menus in order; a name longer than the 64-character buffer is cut
        // short.
        for (int i = 0; bar && i < GetMenuItemCount(bar); ++i) {
            wchar_t text[64]{};
            GetMenuStringW(bar, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
            shown.menus.push_back(toUtf8(text));
        }
        // Only the first menu's items are listed.
        const HMENU file = bar ? GetSubMenu(bar, 0) : nullptr;
        for (int i = 0; file && i < GetMenuItemCount(file); ++i) {
            wchar_t text[64]{};
            MENUITEMINFOW info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_SUBMENU;
            info.dwTypeData = text;
            info.cch = 64;
            // An item whose information cannot be read is left out.
            if (!GetMenuItemInfoW(file, static_cast<UINT>(i), TRUE, &info))
                continue;
            std::optional<MenuItemId> id;
            // The id is found by matching the item's command against each described item. With no
            // match it stays empty; with several matches, the last one wins.
            for (const MenuItemDescription& described : kMainForm.menu.items)
                if (info.wID == menuCommand(described.id))
                    id = described.id;
            shown.items.push_back(
                {toUtf8(text), id,
                 (info.fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)) == 0 &&
                     (info.fState & (MFS_DISABLED | MFS_GRAYED | MFS_CHECKED)) == 0 &&
                     info.hSubMenu == nullptr});
        }
        return shown;
    }

    std::string text(ControlId id) override { return toUtf8(textOf(control(id))); }
    void type(ControlId id, const std::string& text) override {
        // Replaces the whole text at once, not key by key.
        SetWindowTextW(control(id), toUtf16Shown(text).c_str());
    }
    void paste(ControlId id, const std::string& text) override {
        const std::wstring pasted = toUtf16Shown(text);
        // Replaces the selection, or inserts at the caret. FALSE makes the change one that cannot
        // be undone.
        SendMessageW(control(id), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(pasted.c_str()));
    }
    std::size_t longestText(ControlId id) override {
        return static_cast<std::size_t>(SendMessageW(control(id), EM_GETLIMITTEXT, 0, 0));
    }
    Selection selection(ControlId id) override {
        DWORD start = 0, stop = 0;
        // EM_GETSEL with both pointers fills in the selection's first position and the position
        // after its end.
        SendMessageW(control(id), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&stop));
        return {start, stop};
    }
    void click(ControlId button) override { SendMessageW(control(button), BM_CLICK, 0, 0); }
    void choose(MenuItemId item) override {
        // A high word of 0 marks the WM_COMMAND as coming from a menu.
        SendMessageW(m_form->window(), WM_COMMAND, MAKEWPARAM(menuCommand(item), 0), 0);
    }
    bool focus(ControlId id) override {
        SetFocus(control(id));
        // Focus can take messages to settle, so this runs the loop until the box has it.
        return pumpUntil(*m_form, [&] { return hasFocus(id); });
    }
    bool hasFocus(ControlId id) override { return GetFocus() == control(id); }
    void press(Key key) override {
        switch (key) {
        case Key::Tab:
            pressKey(*m_form, VK_TAB);
            break;
        case Key::ShiftTab:
            pressKey(*m_form, VK_TAB, true);
            break;
        case Key::Enter:
            pressKey(*m_form, VK_RETURN);
            break;
        case Key::KeypadEnter:
            pressKey(*m_form, VK_RETURN, false, true);
            break;
        case Key::Escape:
            pressKey(*m_form, VK_ESCAPE);
            break;
        }
    }
    void reactivate() override {
        // Deactivating and then activating makes the form's activation handling run again.
        SendMessageW(m_form->window(), WM_ACTIVATE, WA_INACTIVE, 0);
        SendMessageW(m_form->window(), WM_ACTIVATE, WA_ACTIVE, 0);
    }
    bool isDefaultButton(ControlId id) override {
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(control(id), GWL_STYLE));
        // BS_TYPEMASK keeps only the button's type bits, so the check ignores other style bits.
        return (style & BS_TYPEMASK) == static_cast<DWORD>(BS_DEFPUSHBUTTON);
    }
    bool takesFocus(ControlId id) override {
        return (GetWindowLongPtrW(control(id), GWL_STYLE) & WS_TABSTOP) != 0;
    }
    bool isShown() override { return m_form->window() && IsWindowVisible(m_form->window()); }
    // Closing the window ends the program through ProgramEnd.
    bool close() override {
        const int before = end.ended;
        SendMessageW(m_form->window(), WM_CLOSE, 0, 0);
        // The close counts only when it ended the program exactly once more.
        return end.ended == before + 1;
    }
    void drop(const std::string& path) override {
        EXPECT_TRUE(DragQueryFileW(nullptr, 0, nullptr, 0) == 0);
        SendMessageW(m_form->window(), WM_DROPFILES,
                     reinterpret_cast<WPARAM>(dropOf(toUtf16Shown(path))), 0);
    }
    // The tips window, once it has any, has three tools: one over each box, and a rectangle over
    // the frame.
    std::string tip(ControlId id) override {
        const std::vector<Tip> tips = tipsOf(m_form->window());
        if (tips.empty())
            return "";
        if (tips.size() != 3)
            return "(" + std::to_string(tips.size()) + " tools, not 3)";
        const Place frame = placeOf(control(ControlId::Frame1));
        std::vector<const Tip*> over;
        for (const Tip& tip : tips) {
            const bool overFrame =
                !tip.control && Place{tip.rect.left, tip.rect.top, tip.rect.right - tip.rect.left,
                                      tip.rect.bottom - tip.rect.top} == frame;
            // For Frame1 the rectangle tool is sought; for any other box, the tools whose control
            // is that box.
            if (id == ControlId::Frame1 ? overFrame : tip.control == control(id))
                over.push_back(&tip);
        }
        // No tool or several tools over the box are reported by the box's name.
        if (over.size() != 1)
            return "(" + std::to_string(over.size()) + " tools over " +
                   std::string(kMainForm[id].name) + ")";
        return toUtf8(over.front()->text);
    }

    void runEvents() override { pump(*m_form); }
    bool runEventsUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds limit) override {
        return pumpUntil(*m_form, done, limit);
    }

    // Within a second, with room for a loaded machine.
    std::chrono::milliseconds followsWithin() const override { return std::chrono::seconds(3); }
    std::chrono::milliseconds followsThroughFoldersWithin() const override {
        return std::chrono::seconds(4);
    }
    // Windows refuses to rename a folder above one that is open, as the watched folder is.
    bool foldersAboveCanBeRenamed() const override { return false; }
    LongName longName() const override { return {2, 80, 200}; }

    bool clickWhileWaiting(ControlId button, const std::function<bool()>& during) override {
        // During runs from the modal loop the click enters, for up to 15 s.
        WhileModal whileWaiting(during, std::chrono::seconds(15));
        click(button); // returns once the command is over
        return whileWaiting.finished();
    }
    std::optional<std::string> waitingText() override {
        const HWND box = waitingBox();
        if (!box)
            return std::nullopt;
        std::wstring shown;
        // If the box has several Static children, the last one's text is the one shown.
        for (HWND child : childrenOf(box))
            if (classOf(child) == L"Static")
                shown = textOf(child);
        return toUtf8(shown);
    }
    void cancelWaiting() override {
        SendMessageW(GetDlgItem(waitingBox(), IDCANCEL), BM_CLICK, 0, 0);
    }
    std::unique_ptr<AnswerCheck> checkAnswering() override {
        return std::make_unique<AnotherThreadAsks>(m_form->window());
    }
    std::vector<std::string> waysToClose() const override {
        return {"closed", "closed from the taskbar", "Alt+F4 in the box", "Alt+F4 in the window"};
    }
    void closeWhileWaiting(std::size_t way) override {
        // Bit 29 of a key message's lParam is the context code, set while Alt is held.
        constexpr LPARAM kAltHeld = LPARAM{1} << 29;
        const HWND window = m_form->window();
        // The way indexes waysToClose(); every index from 3 up falls to Alt+F4 in the window.
        switch (way) {
        case 0:
            // Posted, not sent, so each close goes through the wait's own message loop.
            PostMessageW(window, WM_CLOSE, 0, 0);
            break;
        case 1:
            PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case 2:
            PostMessageW(waitingBox(), WM_SYSKEYDOWN, VK_F4, kAltHeld);
            break;
        default:
            PostMessageW(window, WM_SYSKEYDOWN, VK_F4, kAltHeld);
            break;
        }
    }
    // The window takes no input while it waits, yet stays enabled: the system drops the title
    // bar's close of a disabled window.
    void lookWhileWaiting() override {
        // Recorded while waiting and checked only in lookAfterWaiting().
        m_enabledWhileWaiting = IsWindowEnabled(m_form->window()) != FALSE;
        // A typed '7' with a repeat count of 1; lookAfterWaiting() expects Text1 to still read
        // "51".
        PostMessageW(control(ControlId::Text1), WM_CHAR, L'7', 1);
    }
    std::unique_ptr<WaitRunner> makeWaitRunner() override {
        // A separate runner from m_waits, with the same owning window.
        auto waits = std::make_unique<Win32WaitRunner>();
        waits->setOwner(m_form->window());
        return waits;
    }
    void lookAfterWaiting() override {
        EXPECT_TRUE(m_enabledWhileWaiting);
        EXPECT_TRUE(shownWindowsOfClass(Win32WaitRunner::kBoxClass).empty());
        // The window may have been closed while waiting; then only the box's absence is checked.
        if (m_form->window()) {
            EXPECT_TRUE(IsWindowEnabled(m_form->window()));
            EXPECT_EQ(text(ControlId::Text1), "51") << "typing meanwhile changes nothing";
        }
    }

    Asked askInTheSystemsBox(const std::string& prompt, Answer how) override {
        Win32MessageBox boxes;
        boxes.setOwner(m_form->window());
        Asked asked{};
        WhileModal answer([&] {
            // "#32770" is the system dialog class. Until exactly one such box is shown, the check
            // returns false and is tried again.
            const auto shown = shownWindowsOfClass(L"#32770");
            if (shown.size() != 1)
                return false;
            const HWND box = shown.front();
            asked.yesAndNo = GetDlgItem(box, IDYES) && GetDlgItem(box, IDNO);
            // The default button is drawn so and has the focus, which Enter presses.
            asked.noIsDefault =
                GetFocus() == GetDlgItem(box, IDNO) &&
                (GetWindowLongW(GetDlgItem(box, IDNO), GWL_STYLE) & BS_DEFPUSHBUTTON);
            if (how == Answer::Yes)
                PostMessageW(box, WM_COMMAND, IDYES, 0);
            else
                PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 1);
            return true;
        });
        // ask() returns once the box is closed, after the answer above was posted from its loop.
        asked.answer = boxes.ask(prompt, "Quenmoor");
        asked.shown = answer.finished();
        return asked;
    }
    // A system box with Yes and No and no Cancel takes neither Esc nor its close button.
    std::vector<std::pair<Answer, std::string>> waysToAnswer() const override {
        return {{Answer::Enter, "Enter"}, {Answer::Yes, "Yes"}};
    }

  private:
    // How a control is reached: by the description's ControlId.
    HWND control(ControlId id) const { return m_form->control(id); }
    // And a menu item, by the command it sends.
    static WORD menuCommand(MenuItemId id) { return itemIdOf(id); }
    static HWND waitingBox() {
        const auto boxes = shownWindowsOfClass(Win32WaitRunner::kBoxClass);
        // The first shown box, or null when none is shown.
        return boxes.empty() ? nullptr : boxes.front();
    }

    // Declared before m_form, so it outlives the form that uses it.
    Win32WaitRunner m_waits;
    std::unique_ptr<MainForm> m_form;
    // Set by lookWhileWaiting() and read by lookAfterWaiting().
    bool m_enabledWhileWaiting = false;
};

} // namespace

std::unique_ptr<WindowDriver> makeWindowDriver() {
    // The window behaviours get the Win32 driver through this function.
    return std::make_unique<Win32WindowDriver>();
}

} // namespace quenmoor::test
