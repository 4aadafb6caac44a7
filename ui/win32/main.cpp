// Quenmoor.exe: the editor window on Windows.

#include "ui/win32/windows_api.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/start_arguments.h"
#include "platform/process_setup.h"
#include "platform/wide_text.h"
#include "ui/win32/main_form.h"
#include "ui/win32/start_trace.h"
#include "ui/win32/window_text.h"
#include "version.h"

namespace {

constexpr int kUsage = 2;
constexpr wchar_t kTitle[] = L"" QUENMOOR_APP_NAME;
constexpr wchar_t kUsageText[] =
    L"Usage: Quenmoor.exe [FILE]\n"
    L"\n"
    L"Opens the editor for the stars left and lives of a Fantastic Dizzy save state of the Gens "
    L"emulator, with FILE loaded when one is given.\n"
    L"For the command prompt and scripts, see quenmoor-cli --help.";

// A program without a console answers in a box.
int answer(const std::wstring& text, UINT icon, int status) {
    ::MessageBoxW(nullptr, text.c_str(), kTitle, MB_OK | icon);
    return status;
}

// What the program was asked at start, and the first name that cannot be passed on exactly.
struct Start {
    quenmoor::StartRequest request;
    std::optional<quenmoor::Error> unusableName;
};

Start decodeArguments() {
    // The arguments as UTF-16, exactly as given, so any file name reaches the program; split by
    // the C runtime as CommandLineToArgvW would, without loading SHELL32 at start.
    const int count = __argc;
    wchar_t** given = __wargv;
    std::vector<std::string> arguments;
    std::optional<quenmoor::Error> unusableName;
    for (int i = 1; given && i < count; ++i) {
        auto exact = quenmoor::exactFileName(given[i]);
        if (!exact && !unusableName)
            unusableName = exact.error();
        arguments.push_back(exact ? std::move(*exact) : quenmoor::toUtf8Keeping(given[i]));
    }
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    return {quenmoor::parseStartArguments(views, quenmoor::SlashQuestion::AsksForHelp),
            std::move(unusableName)};
}

// The answer to a request for help or the version, or to a usage error; none to open the window.
std::optional<int> answerWithoutWindow(const quenmoor::StartRequest& request) {
    using Kind = quenmoor::StartRequest::Kind;
    switch (request.kind) {
    case Kind::Help:
        return answer(kUsageText, MB_ICONINFORMATION, 0);
    case Kind::Version:
        return answer(quenmoor::toUtf16Shown(quenmoor::kVersionAnswer), MB_ICONINFORMATION, 0);
    case Kind::UsageError:
        return answer(quenmoor::toUtf16Shown(request.usageError) + L"\n\n" + kUsageText,
                      MB_ICONERROR, kUsage);
    case Kind::Open:
        break;
    }
    return std::nullopt;
}

// The window waits for its messages and for changes to its file in one place.
int runMessages(quenmoor::MainForm& form) {
    for (;;) {
        form.waitForMessages();
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quenmoor::writeStartTrace(true);
                return static_cast<int>(message.wParam);
            }
            if (message.message == WM_PAINT && message.hwnd == form.window()) {
                quenmoor::startTraceMark("first WM_PAINT in the loop");
                quenmoor::writeStartTrace(true);
            }
            if (form.takeDialogKey(message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

int runWindow(const Start& start, int showCommand) {
    quenmoor::markRunning();
    quenmoor::MainForm form;
    if (!form.window())
        return answer(L"The window could not be created.", MB_ICONERROR, 1);
    quenmoor::startTraceMark("form made");
    form.show(showCommand);
    quenmoor::startTraceMark("shown and painted");
    quenmoor::writeStartTrace(false);

    if (start.unusableName) // the window is on screen: the box comes over it
        form.commands().showError(start.unusableName->message());
    else if (start.request.file)
        form.commands().openFileLater(*start.request.file);
    quenmoor::startTraceMark("first file's load posted");
    return runMessages(form);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    quenmoor::startTraceMark("wWinMain");
    quenmoor::prepareProcess();
    const Start start = decodeArguments();
    if (const std::optional<int> answered = answerWithoutWindow(start.request))
        return *answered;
    return runWindow(start, showCommand);
}
