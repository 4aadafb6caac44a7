#include "ui/qt/qt_prompts.h"

#include "ui/qt/file_names.h"

#include "editor/long_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace quenmoor {
namespace {

// How often a waiting window looks whether the work has started to wait, or is over.
constexpr int kPollMs = 10;

// When the last waiting box went: a box that follows takes no button presses for a moment.
std::chrono::steady_clock::time_point gWaitBoxClosed{};

// While it lives, the mouse and the keys do nothing in `window` (as under a modal box), but the
// window manager's close still reaches it.
class InputHeldBack : public QObject {
  public:
    explicit InputHeldBack(QWidget* window) : m_window(window) {
        if (m_window)
            QApplication::instance()->installEventFilter(this);
    }
    ~InputHeldBack() override {
        if (m_window)
            QApplication::instance()->removeEventFilter(this);
    }
    InputHeldBack(const InputHeldBack&) = delete;
    InputHeldBack& operator=(const InputHeldBack&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: {
            auto* widget = qobject_cast<QWidget*>(watched);
            return widget && m_window && widget->window() == m_window;
        }
        default:
            return false;
        }
    }

  private:
    QPointer<QWidget> m_window;
};

} // namespace

QString QtOpenFileDialog::qtFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

Expected<bool> QtOpenFileDialog::showOpen() {
    QFileDialog dialog(m_parent, QStringLiteral("Load"));
    dialog.setObjectName(QStringLiteral("CommonDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(qtFilter(m_filter));
    if (!m_startFile.empty())
        dialog.setDirectory(QFileInfo(QFile::decodeName(m_startFile.c_str())).absolutePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    auto exact = exactLocalPath(dialog.selectedFiles().first());
    if (!exact)
        return Unexpected(exact.error());
    m_fileName = std::move(*exact);
    return true;
}

std::unique_ptr<QMessageBox> QtMessageBox::makeBox(std::string_view prompt, std::string_view title,
                                                   Icon icon) const {
    auto box = std::make_unique<QMessageBox>(
        icon == Icon::Exclamation ? QMessageBox::Warning : QMessageBox::Critical,
        QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())), QString(),
        QMessageBox::Ok, m_parent);
    // Rich text would be guessed from a tag anywhere in the first line, and an <img> in it
    // loaded at once: a file name or a typed value must never be read as markup.
    box->setTextFormat(Qt::PlainText);
    // A long name holds no blank to wrap at: broken into lines, so the box fits the screen.
    const std::string lines = withLongRunsBroken(prompt);
    box->setText(QString::fromStdString(lines));
    // Wide enough that a window manager shows the title whole beside its buttons; a short
    // prompt ("Saved!") would otherwise make a box narrower than its title bar needs.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const QFontMetrics metrics(QApplication::font());
        const int width =
            std::max(kMinimumWidth, 2 * metrics.horizontalAdvance(box->windowTitle()) + 120);
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}

int QtMessageBox::execFollowingAWait(QMessageBox& box) {
    // Shown just as the waiting box went (a save or load done once the lock was let go), its
    // buttons take no press for a moment: a Cancel or Esc meant for the waiting box must not
    // answer it.
    const auto guardUntil = gWaitBoxClosed + WaitRunner::kInputGuard;
    const auto now = std::chrono::steady_clock::now();
    if (gWaitBoxClosed != std::chrono::steady_clock::time_point{} && now < guardUntil) {
        const QList<QAbstractButton*> buttons = box.buttons();
        for (QAbstractButton* button : buttons)
            button->setEnabled(false);
        QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(guardUntil - now),
                           &box, [buttons] {
                               for (QAbstractButton* button : buttons)
                                   button->setEnabled(true);
                           });
    }
    return box.exec();
}

void QtMessageBox::show(std::string_view prompt, std::string_view title, Icon icon) {
    execFollowingAWait(*makeBox(prompt, title, icon));
}

std::unique_ptr<QMessageBox> QtMessageBox::makeQuestion(std::string_view prompt,
                                                        std::string_view title) const {
    auto box = makeBox(prompt, title, Icon::Exclamation);
    box->setObjectName(QStringLiteral("QuestionBox"));
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    return box;
}

bool QtMessageBox::ask(std::string_view prompt, std::string_view title) {
    // Closing the box answers as Esc does.
    return execFollowingAWait(*makeQuestion(prompt, title)) == QMessageBox::Yes;
}

QString QtWaitRunner::waitingText(std::string_view waitingFor) {
    return QStringLiteral("Waiting for ") +
           QString::fromUtf8(waitingFor.data(), static_cast<qsizetype>(waitingFor.size())) +
           QStringLiteral(" to be released.");
}

void QtWaitRunner::run(std::string_view waitingFor, const Work& work) {
    if (!ranWithoutWaiting(work, m_stop))
        runOnAThread(waitingFor, work);
}

std::unique_ptr<QMessageBox> QtWaitRunner::makeWaitingBox(std::string_view waitingFor,
                                                          std::stop_source& stop) const {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Quenmoor"),
                                             QString(), QMessageBox::Cancel, m_parent);
    box->setObjectName(QStringLiteral("WaitingBox"));
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(withLongRunsBroken(waitingText(waitingFor).toStdString())));
    // Not modal: Qt drops the window manager's close of a window a modal box blocks, and closing
    // the window must end the wait and the program. The window's input is held back instead.
    box->setWindowModality(Qt::NonModal);
    // Cancel, Esc or closing the box: the wait ends and nothing is written.
    QObject::connect(box.get(), &QDialog::finished, box.get(), [&stop] { stop.request_stop(); });
    return box;
}

void QtWaitRunner::runOnAThread(std::string_view waitingFor, const Work& work) {
    std::stop_source stop;
    m_stop = &stop;
    const InputHeldBack heldBack(m_parent);
    std::unique_ptr<QMessageBox> box; // made once the work waits
    // The worker's news travels through two flags, looked at from this loop every few
    // milliseconds: nothing of the window is touched from the worker's thread.
    std::atomic<bool> waiting{false};
    std::atomic<bool> done{false};
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
        else if (waiting.exchange(false) && !box)
            (box = makeWaitingBox(waitingFor, stop))->show();
    });
    poll.start(kPollMs);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    std::thread worker([&] {
        work(stop.get_token(), [&waiting] { waiting = true; });
        done = true;
    });
    loop.exec();
    // The loop also ends when the application quits: the wait then ends with it.
    stop.request_stop();
    worker.join();
    QGuiApplication::restoreOverrideCursor();
    if (box && box->isVisible())
        gWaitBoxClosed = std::chrono::steady_clock::now();
    m_stop = nullptr;
}

void QtWaitRunner::cancel() {
    if (m_stop)
        m_stop->request_stop();
}

void QtProgramEnd::end() {
    QApplication::exit(0);
}

} // namespace quenmoor
