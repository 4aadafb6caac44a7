#pragma once

#include "ui/win32/windows_api.h"

#include <chrono>
#include <stop_token>
#include <string>

#include "editor/prompts.h"

namespace quenmoor {

// Runs a save or load that may wait for another program's lock. It runs at once on the window's
// thread; once it says it must wait, it is stopped there and run again on a thread of its own,
// while this thread goes on running the window's messages (MsgWaitForMultipleObjectsEx), so the
// window paints and answers and never becomes "Not Responding". Meanwhile the cursor is busy, and
// once the save or load waits, a small box "Waiting for ... to be released" offers Cancel while the
// owner takes no input, as under a modal box; closing the owner (its title bar, Alt+F4, the
// taskbar) still reaches it.
class Win32WaitRunner : public WaitRunner {
  public:
    static constexpr wchar_t kBoxClass[] = L"Quenmoor.Waiting";

    void setOwner(HWND owner) { m_owner = owner; }
    void run(std::string_view waitingFor, const Work& work) override;
    void cancel() override;

    // When the last box shown was closed (the clock's start when none has been): a box that
    // follows soon after takes no input for a moment, as that input was meant for this one.
    [[nodiscard]] static std::chrono::steady_clock::time_point boxClosedAt();

    // "Waiting for "a.gs0" to be released."
    [[nodiscard]] static std::wstring waitingText(std::string_view waitingFor);

  private:
    void runOnThread(std::string_view waitingFor, const Work& work);

    HWND m_owner = nullptr;
    std::stop_source* m_stop = nullptr;
};

} // namespace quenmoor
