#pragma once

#include "ui/win32/windows_api.h"

#include <string>

#include "editor/prompts.h"

namespace quenmoor {

// CommonDialog1: the system's open dialog (GetOpenFileNameW).
class Win32OpenFileDialog : public OpenFileDialog {
  public:
    // Long paths reach 32,767 UTF-16 units.
    static constexpr DWORD kNameCapacity = 32768;

    void setOwner(HWND owner) { m_owner = owner; }
    void setFilter(std::string filter) override;
    void startIn(const std::string& file) override;
    [[nodiscard]] Expected<bool> showOpen() override;
    [[nodiscard]] std::string fileName() const override { return m_fileName; }

    // "Gens Save States|*.gs*" as the dialog takes it: "Gens Save States\0*.gs*\0\0".
    [[nodiscard]] const std::wstring& systemFilter() const { return m_filter; }
    // The folder the next showOpen() starts in; empty: the dialog's own choice.
    [[nodiscard]] const std::wstring& startFolder() const { return m_startFolder; }
    // `folder` as the dialog can take it: itself, its short form when it is MAX_PATH long or
    // longer, or empty (the dialog's own choice) when there is no short form that fits.
    [[nodiscard]] static std::wstring dialogStartFolder(const std::wstring& folder);

  private:
    HWND m_owner = nullptr;
    std::wstring m_filter;
    std::wstring m_startFolder;
    std::string m_fileName;
};

// The system's message box, owned by the window so the window waits while it is shown.
class Win32MessageBox : public MessageBox {
  public:
    void setOwner(HWND owner) { m_owner = owner; }
    void show(std::string_view prompt, std::string_view title, Icon icon) override;
    // Yes and No, No the default button (Enter answers it).
    [[nodiscard]] bool ask(std::string_view prompt, std::string_view title) override;

  private:
    HWND m_owner = nullptr;
};

// Closes the window and leaves the message loop: no question, no save.
class Win32ProgramEnd : public ProgramEnd {
  public:
    void setWindow(HWND window) { m_window = window; }
    void end() override;

  private:
    HWND m_window = nullptr;
};

} // namespace quenmoor
