#include "ui/qt/qt_prompts.h"

#include "ui/qt/file_names.h"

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
#include <thread>

namespace quenmoor {
namespace {

// How often a waiting window looks whether the work has started to wait, or is over.
constexpr int kPollMs = 10;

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
    box->setText(QString::fromUtf8(prompt.data(), static_cast<qsizetype>(prompt.size())));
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

void QtMessageBox::show(std::string_view prompt, std::string_view title, Icon icon) {
    makeBox(prompt, title, icon)->exec();
}

QString QtWaitRunner::waitingText(std::string_view waitingFor) {
    return QStringLiteral("Waiting for ") +
           QString::fromUtf8(waitingFor.data(), static_cast<qsizetype>(waitingFor.size())) +
           QStringLiteral(" to be released.");
}

void QtWaitRunner::run(std::string_view waitingFor, const Work& work) {
    std::stop_source stop;
    m_stop = &stop;
    QMessageBox box(QMessageBox::Information, QStringLiteral("Quenmoor"), QString(),
                    QMessageBox::Cancel, m_parent);
    box.setObjectName(QStringLiteral("WaitingBox"));
    box.setTextFormat(Qt::PlainText);
    box.setText(waitingText(waitingFor));
    box.setWindowModality(Qt::WindowModal);
    // Cancel, Esc or closing the box: the wait ends and nothing is written.
    QObject::connect(&box, &QDialog::finished, &box, [&stop] { stop.request_stop(); });
    // The worker's news travels through two flags, looked at from this loop every few
    // milliseconds: nothing of the window is touched from the worker's thread.
    std::atomic<bool> waiting{false};
    std::atomic<bool> done{false};
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
        else if (waiting.exchange(false))
            box.show();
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
