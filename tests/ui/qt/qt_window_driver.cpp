// The shared window behaviours (tests/ui/window_behaviours_test.cpp) on the Qt window: the window
// made in the test's own process on the offscreen platform, its controls reached by the names the
// description gives them, keys and clicks through QTest.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <stdexcept>

#include "tests/ui/window_driver.h"
#include "ui/qt/main_form.h"
#include "ui/qt/qt_prompts.h"

namespace quenmoor::test {
namespace {

// Converts using the view's explicit size rather than a terminating null, since a string_view need
// not end in one.
QString qtText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Whether the window goes on answering: a timer of its thread keeps firing.
class TimerTicks : public AnswerCheck {
  public:
    // The timer belongs to the thread that makes this object, so it ticks only while that thread
    // keeps running its event loop; each timeout, every 10 ms, adds one to the count.
    TimerTicks() {
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { ++m_ticks; });
        m_ticker.start(10);
    }
    void ask() override {}
    // settled takes a snapshot of the count and answered reports on that snapshot, so answered
    // gives the result as of the last settled call; 20 ticks at 10 ms each means at least about
    // 200 ms of the loop running.
    bool settled() override {
        m_seen = m_ticks;
        return m_seen >= kTicks;
    }
    bool answered() override { return m_seen >= kTicks; }

  private:
    static constexpr int kTicks = 20;
    QTimer m_ticker;
    int m_ticks = 0;
    int m_seen = 0;
};

class QtWindowDriver : public WindowDriver {
  public:
    ~QtWindowDriver() override { m_form.reset(); }

    void start() override {
        // Resetting first destroys any earlier window before the new one is made, so at most one
        // form exists at a time.
        m_form.reset();
        // The form is given pointers to the driver's dialog, messages and end prompts, which the
        // checks below read back, such as end.ended.
        m_form = std::make_unique<MainForm>(GivenPrompts{&dialog, &messages, &end});
        m_form->show();
        // Waiting for exposure and then activation lets later focus checks and key clicks reach a
        // window the platform has mapped and made active; a failure is recorded without stopping
        // the test.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
        QApplication::setActiveWindow(m_form.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    }
    EditorCommands& commands() override { return m_form->commands(); }

    std::string caption() override { return m_form->windowTitle().toStdString(); }
    int dpi() override { return m_form->logicalDpiX(); }
    Size clientSize() override {
        const QSize size = m_form->centralWidget()->size();
        return {size.width(), size.height()};
    }
    // A window whose minimum and maximum sizes are equal cannot be resized: a fixed 400x300 window
    // gives equal sizes and false.
    bool resizable() override { return m_form->minimumSize() != m_form->maximumSize(); }
    MenuShown menu() override {
        MenuShown shown;
        const QList<QAction*> menus = m_form->menuBar()->actions();
        for (QAction* menu : menus)
            shown.menus.push_back(menu->text().toStdString());
        // Only the first top-level menu's items are listed; with no menus, or a first action
        // without a submenu, only the titles come back.
        if (menus.isEmpty() || !menus.front()->menu())
            return shown;
        for (QAction* item : menus.front()->menu()->actions()) {
            std::optional<MenuItemId> id;
            // The item's id comes from the description entry whose name matches the action's
            // object name; with no match the id stays empty, and if several match, the last one
            // wins.
            for (const MenuItemDescription& described : kMainForm.menu.items)
                if (item->objectName() == qtText(described.name))
                    id = described.id;
            // The third field is true only for a plain command: enabled, not a separator, not
            // checkable, no submenu, no icon and no shortcut.
            shown.items.push_back({item->text().toStdString(), id,
                                   !item->isSeparator() && item->isEnabled() &&
                                       !item->isCheckable() && !item->menu() &&
                                       item->icon().isNull() && item->shortcut().isEmpty()});
        }
        return shown;
    }

    std::string text(ControlId id) override {
        QWidget* widget = control(id);
        if (auto* box = qobject_cast<QLineEdit*>(widget))
            return box->text().toStdString();
        if (auto* button = qobject_cast<QPushButton*>(widget))
            return button->text().toStdString();
        // Other widgets give their title and text properties joined; a property the widget lacks
        // converts to an empty string, so a group box yields its title and a label its text.
        return widget->property("title").toString().toStdString() +
               widget->property("text").toString().toStdString();
    }
    // setText replaces the whole contents, while paste inserts at the caret over any selection;
    // both are cut short by the box's maximum length.
    void type(ControlId id, const std::string& text) override {
        box(id)->setText(QString::fromStdString(text));
    }
    void paste(ControlId id, const std::string& text) override {
        box(id)->insert(QString::fromStdString(text));
    }
    std::size_t longestText(ControlId id) override {
        return static_cast<std::size_t>(box(id)->maxLength());
    }
    Selection selection(ControlId id) override {
        QLineEdit* edit = box(id);
        // With nothing selected, the selection is empty at the caret: a caret after 3 characters
        // gives {3, 3}.
        if (!edit->hasSelectedText()) {
            const auto caret = static_cast<std::size_t>(edit->cursorPosition());
            return {caret, caret};
        }
        return {static_cast<std::size_t>(edit->selectionStart()),
                static_cast<std::size_t>(edit->selectionEnd())};
    }
    void click(ControlId button) override { QTest::mouseClick(control(button), Qt::LeftButton); }
    // trigger runs the action's handlers directly, without opening the menu.
    void choose(MenuItemId item) override { action(item)->trigger(); }
    bool focus(ControlId id) override {
        control(id)->setFocus(Qt::OtherFocusReason);
        // Focus moves through events, so this waits up to five seconds for the application's focus
        // widget to become this control.
        return runEventsUntil([&] { return hasFocus(id); }, std::chrono::seconds(5));
    }
    bool hasFocus(ControlId id) override { return QApplication::focusWidget() == control(id); }
    void press(Key key) override {
        // Keys go to the focused widget, or to the form when nothing has focus, the way a real key
        // press would.
        QWidget* target = QApplication::focusWidget();
        if (!target)
            target = m_form.get();
        switch (key) {
        case Key::Tab:
            QTest::keyClick(target, Qt::Key_Tab);
            break;
        case Key::ShiftTab:
            // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so both are sent.
            QTest::keyClick(target, Qt::Key_Backtab, Qt::ShiftModifier);
            break;
        case Key::Enter:
            // Key_Return is the main keyboard's Enter; Key_Enter below is the keypad's.
            QTest::keyClick(target, Qt::Key_Return);
            break;
        case Key::KeypadEnter:
            QTest::keyClick(target, Qt::Key_Enter);
            break;
        case Key::Escape:
            QTest::keyClick(target, Qt::Key_Escape);
            break;
        }
    }
    void reactivate() override {
        // Clearing and then setting the active window takes the form through deactivation and
        // activation again; events are then run so that their handlers finish before the test
        // checks.
        QApplication::setActiveWindow(nullptr);
        QApplication::setActiveWindow(m_form.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
        runEvents();
    }
    bool isDefaultButton(ControlId id) override {
        return qobject_cast<QPushButton*>(control(id))->isDefault();
    }
    bool takesFocus(ControlId id) override { return control(id)->focusPolicy() != Qt::NoFocus; }
    bool isShown() override { return m_form->isVisible(); }
    // Qt ends the program itself once its last window has closed: the window asks nothing and
    // does not end it a second time.
    bool close() override {
        // The close counts only if the window accepts it and the end count stays as it was before.
        const int before = end.ended;
        return m_form->close() && end.ended == before;
    }
    void drop(const std::string& path) override {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        const QPoint where(140, 60); // over a text box: the drop still goes to the window
        // The window must accept the drag-enter event before the drop is sent, as a real drag
        // would require.
        QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &drop);
    }
    std::string tip(ControlId id) override {
        const QString tip = control(id)->toolTip();
        if (tip.isEmpty())
            return "";
        // A tip may be rich text; parsing it as HTML and taking the plain text strips the markup,
        // so tips compare as the user reads them.
        QTextDocument shown;
        shown.setHtml(tip);
        return shown.toPlainText().toStdString();
    }

    void runEvents() override {
        // Delivers events already posted, then processes whatever else the event loop has pending.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    bool runEventsUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds limit) override {
        runEvents();
        // qWaitFor keeps processing events and checking done until it holds or the limit in
        // milliseconds passes, and reports whether it held.
        return QTest::qWaitFor(done, static_cast<int>(limit.count()));
    }

    std::chrono::milliseconds followsWithin() const override {
        return std::chrono::milliseconds(1000);
    }
    std::chrono::milliseconds followsThroughFoldersWithin() const override {
        return std::chrono::milliseconds(1500);
    }
    bool foldersAboveCanBeRenamed() const override { return true; }
    LongName longName() const override { return {3, 120, 417}; }

    bool clickWhileWaiting(ControlId button, const std::function<bool()>& during) override {
        // The timer can fire only while the click's command runs events as it waits; it polls
        // during every 20 ms, stops after the first true, and the result tells whether during ever
        // held.
        bool finished = false;
        QTimer act;
        QObject::connect(&act, &QTimer::timeout, [&] {
            if (!finished && during()) {
                finished = true;
                act.stop();
            }
        });
        act.start(20);
        click(button); // returns once the command is over
        act.stop();
        return finished;
    }
    std::optional<std::string> waitingText() override {
        QMessageBox* box = waitingBox();
        // No box, or a hidden one, means no wait is in progress.
        if (!box || !box->isVisible())
            return std::nullopt;
        return box->text().toStdString();
    }
    std::unique_ptr<WaitRunner> makeWaitRunner() override {
        return std::make_unique<QtWaitRunner>(m_form.get());
    }
    // Only meaningful while the waiting box exists; it presses the box's Cancel button.
    void cancelWaiting() override { waitingBox()->button(QMessageBox::Cancel)->click(); }
    std::unique_ptr<AnswerCheck> checkAnswering() override {
        return std::make_unique<TimerTicks>();
    }
    std::vector<std::string> waysToClose() const override { return {"closed"}; }
    void closeWhileWaiting(std::size_t) override {
        // While a wait runs, the close must be refused and no end recorded.
        EXPECT_FALSE(m_form->close()) << "the window stays until the wait is over";
        EXPECT_EQ(end.ended, 0);
    }
    void lookWhileWaiting() override {
        // Sampled during the wait; lookAfterWaiting then requires that this sample saw the wait
        // cursor and that the override has since been removed.
        m_busyCursor = QGuiApplication::overrideCursor() &&
                       QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    }
    void lookAfterWaiting() override {
        EXPECT_TRUE(m_busyCursor) << "the cursor is busy while the window waits";
        EXPECT_FALSE(QGuiApplication::overrideCursor()) << "and only then";
    }

    Asked askInTheSystemsBox(const std::string& prompt, Answer how) override {
        QtMessageBox boxes(m_form.get());
        Asked asked{};
        // With zero delay the timer fires inside the event loop that ask runs while its modal box
        // is up, so it can find the box, inspect it and answer it; ask returns only after that.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Shown soon after an earlier wait, its buttons take no press for a moment.
            EXPECT_TRUE(QTest::qWaitFor([&] { return box->button(QMessageBox::No)->isEnabled(); }));
            asked.shown = true;
            // Equality holds only when the buttons are exactly Yes and No, with no others.
            asked.yesAndNo = box->standardButtons() == (QMessageBox::Yes | QMessageBox::No);
            asked.noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
            switch (how) {
            case Answer::Enter:
                QTest::keyClick(box, Qt::Key_Return);
                break;
            case Answer::Escape:
                QTest::keyClick(box, Qt::Key_Escape);
                break;
            case Answer::Close:
                box->close();
                break;
            case Answer::Yes:
                box->button(QMessageBox::Yes)->click();
                break;
            }
        });
        asked.answer = boxes.ask(prompt, "Quenmoor");
        return asked;
    }
    std::vector<std::pair<Answer, std::string>> waysToAnswer() const override {
        return {{Answer::Enter, "Enter"},
                {Answer::Escape, "Esc"},
                {Answer::Close, "closed"},
                {Answer::Yes, "Yes"}};
    }

  private:
    // How a control is reached: by the name the description gives it.
    QWidget* control(ControlId id) const {
        // Throws instead of returning null, so a name missing from the window fails the test at
        // once.
        auto* found = m_form->findChild<QWidget*>(qtText(kMainForm[id].name));
        if (!found)
            throw std::logic_error("no control named " + std::string(kMainForm[id].name));
        return found;
    }
    // qobject_cast gives null when the control is not a QLineEdit.
    QLineEdit* box(ControlId id) const { return qobject_cast<QLineEdit*>(control(id)); }
    QAction* action(MenuItemId id) const {
        // A menu id indexes the description's item list directly, so the ids must follow that
        // list's order.
        const auto& item = kMainForm.menu.items[static_cast<std::size_t>(id)];
        auto* found = m_form->findChild<QAction*>(qtText(item.name));
        if (!found)
            throw std::logic_error("no menu item named " + std::string(item.name));
        return found;
    }
    QMessageBox* waitingBox() const {
        // Looked up by object name among all of the form's descendants.
        return m_form->findChild<QMessageBox*>(QStringLiteral("WaitingBox"));
    }

    std::unique_ptr<MainForm> m_form;
    bool m_busyCursor = false;
};

} // namespace

// Each call makes a new driver; no window exists until start is called.
std::unique_ptr<WindowDriver> makeWindowDriver() {
    return std::make_unique<QtWindowDriver>();
}

} // namespace quenmoor::test
