#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <stop_token>

#include "editor/prompts.h"

class QMessageBox;

namespace quenmoor {

// The open-file dialog of the desktop (Qt's own where the desktop offers none).
class QtOpenFileDialog : public OpenFileDialog {
  public:
    explicit QtOpenFileDialog(QWidget* window = nullptr) : m_parent(window) {}
    void setFilter(std::string filter) override { m_filter = std::move(filter); }
    void startIn(const std::string& file) override { m_startFile = file; }
    [[nodiscard]] Expected<bool> showOpen() override;
    [[nodiscard]] std::string fileName() const override { return m_fileName; }

    // "Gens Save States|*.gs*" as Qt writes it: "Gens Save States (*.gs*)".
    [[nodiscard]] static QString qtFilter(const std::string& filter);

  private:
    QPointer<QWidget> m_parent;
    std::string m_filter;
    std::string m_startFile;
    std::string m_fileName;
};

class QtMessageBox : public MessageBox {
  public:
    static constexpr int kMinimumWidth = 240; // pixels
    explicit QtMessageBox(QWidget* window = nullptr) : m_parent(window) {}
    void show(std::string_view prompt, std::string_view title, Icon icon) override;
    [[nodiscard]] bool ask(std::string_view prompt, std::string_view title) override;

    // The box show() runs, for a look at it without running it.
    [[nodiscard]] std::unique_ptr<QMessageBox> makeBox(std::string_view prompt,
                                                       std::string_view title, Icon icon) const;
    // The box ask() runs: Yes and No, No the default and what Esc answers.
    [[nodiscard]] std::unique_ptr<QMessageBox> makeQuestion(std::string_view prompt,
                                                            std::string_view title) const;

  private:
    static int execFollowingAWait(QMessageBox& box);

    QPointer<QWidget> m_parent;
};

// Runs a load or save at once on the window's thread; one that has to wait for another program
// runs again on a thread of its own, while the window's events go on in a local event loop: the
// window paints and answers, the cursor is busy, and a box "Waiting for ... to be released"
// offers Cancel.
class QtWaitRunner : public WaitRunner {
  public:
    explicit QtWaitRunner(QWidget* window = nullptr) : m_parent(window) {}
    void run(std::string_view waitingFor, const Work& work) override;
    void cancel() override;

    // "Waiting for "a.gs0" to be released."
    [[nodiscard]] static QString waitingText(std::string_view waitingFor);

  private:
    void runOnAThread(std::string_view waitingFor, const Work& work);
    [[nodiscard]] std::unique_ptr<QMessageBox> makeWaitingBox(std::string_view waitingFor,
                                                              std::stop_source& stop) const;

    QPointer<QWidget> m_parent;
    std::stop_source* m_stop = nullptr;
};

class QtProgramEnd : public ProgramEnd {
  public:
    void end() override;
};

// The prompts of one window, each shown over it.
struct QtPrompts {
    explicit QtPrompts(QWidget* window) : dialog(window), messages(window), waits(window) {}

    QtOpenFileDialog dialog;
    QtMessageBox messages;
    QtProgramEnd programEnd;
    QtWaitRunner waits;
};

} // namespace quenmoor
