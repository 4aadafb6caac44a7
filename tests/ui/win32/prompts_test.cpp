// The system's own open dialog and message box as the window uses them, looked at and answered
// from inside the test while they are on screen; program end; file names between UTF-16 and
// UTF-8.
#include <gtest/gtest.h>

#include "ui/win32/windows_api.h"

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include "core/save_state.h"
#include "editor/editor_commands.h"
#include "platform/byte_file.h"
#include "platform/wide_text.h"
#include "tests/editor/fake_prompts.h"
#include "tests/support/test_files.h"
#include "tests/ui/win32/window_test_support.h"
#include "ui/win32/main_form.h"
#include "ui/win32/win32_prompts.h"
#include "ui/win32/win32_wait_runner.h"
#include "ui/win32/window_text.h"

namespace quenmoor {
namespace {

using namespace std::string_literals;
using test::textOf;

// The one shown dialog-class window of this thread (the open dialog or a message box).
HWND shownDialog() {
    const auto found = test::shownWindowsOfClass(L"#32770");
    return found.size() == 1 ? found.front() : nullptr;
}

class PromptsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form = std::make_unique<MainForm>(fakeDialog, fakeMessages, fakeEnd, fakeWaits);
        ASSERT_NE(form->window(), nullptr);
        form->show(SW_SHOWNORMAL);
        test::pump(*form);
        dialog.setOwner(form->window());
        messages.setOwner(form->window());
    }

    test::TempDir dir;
    test::FakeOpenFileDialog fakeDialog;
    test::FakeMessageBox fakeMessages;
    test::FakeProgramEnd fakeEnd;
    test::FakeWaitRunner fakeWaits;
    std::unique_ptr<MainForm> form;
    Win32OpenFileDialog dialog;
    Win32MessageBox messages;
};

// What the open dialog showed when it came up.
struct Seen {
    std::wstring title;
    std::wstring folder;
    std::vector<std::wstring> filters;
    bool ownerDisabled = false;
};

// Looks at the open dialog, then types `name` into its file name box and presses Open, or
// cancels it when `name` is empty.
std::function<bool()> answerOpen(Seen& seen, HWND owner, std::wstring name) {
    return [&seen, owner, name] {
        const HWND dialog = shownDialog();
        if (!dialog)
            return false;
        seen.title = textOf(dialog);
        std::wstring folder(32768, L'\0');
        const auto length = SendMessageW(dialog, CDM_GETFOLDERPATH, folder.size(),
                                         reinterpret_cast<LPARAM>(folder.data()));
        folder.resize(length > 0 ? static_cast<std::size_t>(length) - 1 : 0);
        seen.folder = folder;
        const HWND types = GetDlgItem(dialog, cmb1);
        const auto count = static_cast<int>(SendMessageW(types, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            std::wstring text(256, L'\0');
            text.resize(static_cast<std::size_t>(
                SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
            seen.filters.push_back(text);
        }
        seen.ownerDisabled = !IsWindowEnabled(owner);
        if (name.empty()) {
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        } else {
            SendMessageW(dialog, CDM_SETCONTROLTEXT, GetDlgItem(dialog, cmb13) ? cmb13 : edt1,
                         reinterpret_cast<LPARAM>(name.c_str()));
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        }
        return true;
    };
}

TEST_F(PromptsTest, TheOpenDialogOffersSaveStatesFromTheCurrentFilesFolderAndGivesUTF8) {
    const std::wstring folder = dir.path().wstring();
    const std::wstring chosen = folder + L"\\caf\u00e9 \u2603 \U0001F600.gs3";
    test::writeBytes(chosen, test::saveStateBytes(1, 2));
    dialog.setFilter(EditorCommands::kFilter);
    dialog.startIn(toUtf8(folder + L"\\earlier.gs0"));

    Seen seen;
    {
        test::WhileModal inspect(answerOpen(seen, form->window(), chosen));
        auto result = dialog.showOpen();
        ASSERT_TRUE(inspect.finished()) << "the dialog did not come up";
        ASSERT_TRUE(result.has_value()) << result.error().message();
        EXPECT_TRUE(*result);
    }
    EXPECT_EQ(seen.title, L"Open");
    EXPECT_EQ(seen.filters, std::vector<std::wstring>{L"Gens Save States"});
    EXPECT_EQ(CompareStringOrdinal(seen.folder.c_str(), -1, folder.c_str(), -1, TRUE), CSTR_EQUAL)
        << toUtf8(seen.folder);
    EXPECT_TRUE(seen.ownerDisabled) << "the window waits while the dialog is up";
    EXPECT_EQ(dialog.fileName(), toUtf8(chosen));
    EXPECT_TRUE(IsWindowEnabled(form->window()));
}

TEST_F(PromptsTest, ACancelledOpenDialogChoosesNothing) {
    dialog.setFilter(EditorCommands::kFilter);
    Seen seen;
    test::WhileModal inspect(answerOpen(seen, form->window(), L""));
    auto result = dialog.showOpen();
    ASSERT_TRUE(inspect.finished());
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
}

// A folder under `base` whose full path is exactly `length` characters long, made of components
// no longer than a file system allows.
std::wstring makeFolderOfLength(const std::wstring& base, std::size_t length) {
    std::wstring folder = base;
    while (folder.size() < length) {
        const std::size_t left = length - folder.size() - 1; // one for the separator
        std::size_t part = std::min<std::size_t>(left, 200);
        if (left > 200 && left - 200 < 2) // leave room for a last part of one character at least
            part = 150;
        folder += L'\\';
        folder += std::wstring(part, L'd');
        if (!CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return folder;
}

// The names the open dialog lists once it shows its folder's files; then it is cancelled.
std::function<bool()> listedFiles(std::vector<std::wstring>& names) {
    return [&names] {
        const HWND dialog = shownDialog();
        if (!dialog)
            return false;
        for (HWND child : test::childrenOf(dialog)) {
            if (test::classOf(child) != L"SysListView32")
                continue;
            const auto count = static_cast<int>(SendMessageW(child, LVM_GETITEMCOUNT, 0, 0));
            if (count == 0)
                return false; // not filled yet
            for (int i = 0; i < count; ++i) {
                std::wstring text(512, L'\0');
                LVITEMW item{};
                item.iSubItem = 0;
                item.pszText = text.data();
                item.cchTextMax = static_cast<int>(text.size());
                text.resize(static_cast<std::size_t>(
                    SendMessageW(child, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item))));
                names.push_back(text);
            }
        }
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return true;
    };
}

TEST_F(PromptsTest, TheOpenDialogStartsInTheCurrentFilesFolderOfAnyLength) {
    // The dialog takes a starting folder of up to 257 characters; a longer one goes as its short
    // form (wine makes short names for every folder). Wine's dialog lists a folder given so only
    // while its long form is shorter than MAX_PATH, and its own choice otherwise; it comes up
    // either way.
    struct Case {
        std::size_t length;
        bool asShortForm;
        bool listed;
    };
    const Case cases[] = {{100, false, true}, {255, false, true}, {257, false, true},
                          {258, true, true},  {259, true, true},  {260, true, false},
                          {262, true, false}, {359, true, false}, {1000, true, false}};
    dialog.setFilter(EditorCommands::kFilter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::wstring folder = makeFolderOfLength(dir.path().wstring(), c.length);
        ASSERT_EQ(folder.size(), c.length);
        const std::wstring given = Win32OpenFileDialog::dialogStartFolder(folder);
        EXPECT_EQ(given != folder, c.asShortForm) << toUtf8(given);
        EXPECT_LE(given.size(), 257u);
        // A file of its own in each folder shows which folder the dialog lists.
        const std::wstring mark = L"row-" + std::to_wstring(c.length) + L".gs0";
        test::writeBytes(L"\\\\?\\" + folder + L"\\" + mark, test::saveStateBytes(1, 2));
        dialog.startIn(toUtf8(folder + L"\\" + mark));

        std::vector<std::wstring> listed;
        test::WhileModal inspect(listedFiles(listed));
        auto result = dialog.showOpen();
        ASSERT_TRUE(inspect.finished()) << "the dialog did not come up";
        ASSERT_TRUE(result.has_value()) << result.error().message();
        EXPECT_FALSE(*result);
        if (c.listed) {
            EXPECT_NE(std::find(listed.begin(), listed.end(), mark), listed.end())
                << "the dialog lists another folder";
        }
    }
}

TEST(Win32OpenFileDialog, TakesTheFilterAndTheFolderOfAFileAsTheSystemWantsThem) {
    Win32OpenFileDialog dialog;
    dialog.setFilter("Gens Save States|*.gs*");
    EXPECT_EQ(dialog.systemFilter(), L"Gens Save States\0*.gs*\0\0"s);
    const std::pair<const char*, const wchar_t*> folders[] = {
        {"", L""},
        {"dizzy.gs0", L""},
        {"C:\\dizzy.gs0", L"C:\\"},
        {"C:\\Games\\Saves\\dizzy.gs0", L"C:\\Games\\Saves"},
        {"\\\\server\\share\\dizzy.gs0", L"\\\\server\\share"},
        {"Z:\\tmp/caf\xc3\xa9/dizzy.gs0", L"Z:\\tmp/caf\u00e9"},
    };
    for (const auto& [file, folder] : folders) {
        SCOPED_TRACE(file);
        dialog.startIn(file);
        EXPECT_EQ(dialog.startFolder(), folder);
    }
}

// What a message box showed.
struct Box {
    std::wstring title;
    std::wstring text;
    HICON icon = nullptr;
    std::vector<std::wstring> buttons;
    HWND owner = nullptr;
};

std::function<bool()> answerBox(Box& seen) {
    return [&seen] {
        const HWND box = shownDialog();
        if (!box)
            return false;
        seen.title = textOf(box);
        seen.owner = GetWindow(box, GW_OWNER);
        for (HWND child : test::childrenOf(box)) {
            const std::wstring kind = test::classOf(child);
            const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
            if (CompareStringOrdinal(kind.c_str(), -1, L"Button", -1, TRUE) == CSTR_EQUAL)
                seen.buttons.push_back(textOf(child));
            else if ((style & SS_TYPEMASK) == SS_ICON)
                seen.icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
            else if (!textOf(child).empty())
                seen.text = textOf(child);
        }
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return true;
    };
}

TEST_F(PromptsTest, MessagesAreSystemBoxesWithTheirTitleTextIconAndOneOKButton) {
    struct Case {
        const char* prompt;
        MessageBox::Icon icon;
        const wchar_t* systemIcon;
    };
    const Case cases[] = {
        {"Saved!", MessageBox::Icon::Exclamation, IDI_EXCLAMATION},
        {"Cannot open \"C:\\caf\xc3\xa9 & <b>x</b>.gs0\": Access is denied.",
         MessageBox::Icon::Critical, IDI_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        Box seen;
        test::WhileModal inspect(answerBox(seen));
        messages.show(c.prompt, "Quenmoor", c.icon);
        ASSERT_TRUE(inspect.finished()) << "no box came up";
        EXPECT_EQ(seen.title, L"Quenmoor");
        EXPECT_EQ(seen.text, toUtf16Shown(c.prompt)) << "shown as given, nothing interpreted";
        EXPECT_EQ(seen.icon, LoadIconW(nullptr, c.systemIcon));
        EXPECT_EQ(seen.buttons, std::vector<std::wstring>{L"OK"});
        EXPECT_EQ(seen.owner, form->window());
    }
}

TEST_F(PromptsTest, ProgramEndClosesTheWindowAndLeavesTheMessageLoop) {
    Win32ProgramEnd end;
    const HWND window = form->window();
    end.setWindow(window);
    end.end();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(form->window(), nullptr);
    MSG message{};
    bool quit = false;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        quit = quit || message.message == WM_QUIT;
    EXPECT_TRUE(quit);
}

// Esc pressed for the waiting box just as the lock is let go never answers the "Saved!" box that
// comes up at that moment: that box takes no press for a moment, then takes them.
TEST_F(PromptsTest, InputMeantForTheWaitingBoxNeverAnswersTheBoxAfterIt) {
    Win32WaitRunner waits;
    waits.setOwner(form->window());
    const std::string path = dir.file("a.gs0");
    test::writeFile(path, test::saveStateBytes(51, 1));
    std::optional<ByteFile> holder;
    {
        auto other = ByteFile::open(path, ByteFile::Access::ReadWrite);
        ASSERT_TRUE(other && other->lock(std::chrono::milliseconds(0)));
        holder = std::move(*other);
    }
    std::atomic<HWND> cancel{nullptr};
    {
        test::WhileModal letGo([&] {
            const auto boxes = test::shownWindowsOfClass(Win32WaitRunner::kBoxClass);
            if (boxes.empty())
                return false;
            cancel = GetDlgItem(boxes[0], IDCANCEL);
            holder.reset(); // the save goes on at once
            return true;
        });
        waits.run("\"a.gs0\"", [&](std::stop_token stop, std::function<void()> waiting) {
            SaveOptions options;
            options.waiting.stop = stop;
            options.waiting.started = std::move(waiting);
            const bool saved = SaveState(path, FieldUpdate{std::nullopt, 9}, options).has_value();
            if (stop.stop_requested())
                return; // stopped where it must wait, to run again on a thread of its own
            EXPECT_TRUE(saved);
            // Esc for the waiting box, pressed as the save ends.
            if (cancel)
                PostMessageW(cancel, WM_KEYDOWN, VK_ESCAPE, 1);
        });
        EXPECT_TRUE(letGo.finished());
    }
    bool pressed = false;
    bool stayedAfterEsc = false;
    std::chrono::steady_clock::time_point pressedAt;
    bool answeredLater = false;
    {
        test::WhileModal answer(
            [&] {
                const HWND box = shownDialog();
                if (!box)
                    return false;
                if (!pressed) {
                    pressed = true;
                    pressedAt = std::chrono::steady_clock::now();
                    PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1);
                    PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 1);
                    return false;
                }
                if (std::chrono::steady_clock::now() - pressedAt < std::chrono::milliseconds(300))
                    return false;
                if (!stayedAfterEsc) {
                    stayedAfterEsc = IsWindowVisible(box) != FALSE;
                    if (!stayedAfterEsc)
                        return true;
                }
                if (std::chrono::steady_clock::now() - pressedAt < std::chrono::seconds(1))
                    return false;
                answeredLater = true;
                PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1);
                return true;
            },
            std::chrono::seconds(10));
        messages.show("Saved!", "Quenmoor", MessageBox::Icon::Exclamation);
        EXPECT_TRUE(answer.finished());
    }
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(stayedAfterEsc);
    EXPECT_TRUE(answeredLater);
    EXPECT_EQ(test::readFile(path), test::saveStateBytes(51, 9));
}

TEST(WindowText, FileNamesGoBetweenUTF16AndUTF8Exactly) {
    const std::pair<std::wstring, std::string> names[] = {
        {L"C:\\dizzy.gs0", "C:\\dizzy.gs0"},
        {L"Z:\\caf\u00e9\\\u2603 \U0001F600.gs0",
         "Z:\\caf\xc3\xa9\\\xe2\x98\x83 \xf0\x9f\x98\x80.gs0"},
        {L"", ""},
    };
    for (const auto& [wide, utf8] : names) {
        SCOPED_TRACE(utf8);
        auto exact = exactFileName(wide);
        ASSERT_TRUE(exact.has_value());
        EXPECT_EQ(*exact, utf8);
        EXPECT_EQ(toUtf16Shown(utf8), wide);
    }
    EXPECT_EQ(toUtf16Shown("caf\xe9 \xff"), L"caf\uFFFD \uFFFD") << "shown, not dropped";
    // A lone surrogate is a valid Windows name that UTF-8 cannot carry.
    auto broken = exactFileName(L"C:\\half\xD800.gs0");
    ASSERT_FALSE(broken.has_value());
    // Named as it is, escaped: U+FFFD in its place would name another file.
    EXPECT_EQ(broken.error().message(),
              R"(Cannot open 'C:\half'$'\355\240\200''.gs0': its name holds a character that is )"
              "not valid Unicode; rename it");
}

} // namespace
} // namespace quenmoor
