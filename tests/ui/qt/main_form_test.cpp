// What only the Qt window does: its layout at each DPI, its menu's access keys, its fonts, the
// texts of its boxes, names that are not UTF-8, and what it shows of another program's lease.
// What both windows do is written once, in tests/ui/window_behaviours_test.cpp.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <sys/stat.h>

#include "core/save_state.h"
#include "editor/window_layout.h"
#include "platform/byte_file.h"
#include "tests/editor/fake_prompts.h"
#include "tests/support/test_files.h"
#include "ui/qt/file_names.h"
#include "ui/qt/main_form.h"
#include "ui/qt/qt_prompts.h"

// Qt's values as a failed check prints them.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QSize& size, std::ostream* out) {
    *out << size.width() << 'x' << size.height();
}
inline void PrintTo(const QPoint& point, std::ostream* out) {
    *out << '(' << point.x() << ", " << point.y() << ')';
}
inline void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.x() << ", " << rect.y() << ", " << rect.width() << 'x' << rect.height();
}
QT_END_NAMESPACE

namespace quenmoor {
namespace {

using test::readFile;
using test::saveStateBytes;
using test::writeFile;

class QtMainForm : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = std::make_unique<test::TempDir>();
        m_form = std::make_unique<MainForm>(GivenPrompts{&m_dialog, &m_messages, &m_end});
        m_form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void TearDown() override {
        m_form.reset();
        m_dir.reset();
    }

    template <class T> T* control(const char* name) {
        T* found = m_form->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            throw std::logic_error(std::string("no control named ") + name);
        return found;
    }
    QLineEdit* text1() { return control<QLineEdit>("Text1"); }
    QLineEdit* text2() { return control<QLineEdit>("Text2"); }
    void click(const char* name) { QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton); }
    void trigger(const char* name) { control<QAction>(name)->trigger(); }
    std::string file(const char* name) { return m_dir->file(name); }
    // Opens the File menu with its access key, then presses an item's access key.
    void pressAltFThen(Qt::Key item) {
        QTest::keyClick(m_form.get(), Qt::Key_F, Qt::AltModifier);
        auto* menu = control<QMenu>("MenuFile");
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        QTest::keyClick(menu, item);
    }

    // The file, locked as another program's save would hold it: through another open file.
    static std::optional<ByteFile> lockedElsewhere(const std::string& path) {
        auto other = ByteFile::open(path, ByteFile::Access::ReadWrite);
        if (!other || !other->lock(std::chrono::milliseconds(0)))
            return std::nullopt;
        return std::move(*other);
    }

    std::unique_ptr<test::TempDir> m_dir;
    test::FakeOpenFileDialog m_dialog;
    test::FakeMessageBox m_messages;
    test::FakeProgramEnd m_end;
    std::unique_ptr<MainForm> m_form;
};

// (Its caption and fixed size: the shared
// WindowBehaviours.TheWindowHasItsCaptionAndAFixedClientArea.)
TEST_F(QtMainForm, TheClientAreaLiesRightBelowTheMenuBar) {
    ASSERT_EQ(m_form->height(), m_form->menuBar()->height() + 103);
}

TEST_F(QtMainForm, ControlsSitWhereTheyBelong) {
    struct Row {
        const char* name;
        const char* kind;
        const char* parent;
        QString text;
        QRect geometry;
    };
    const QString none;
    const Row rows[] = {
        {"Frame1", "QGroupBox", "ClientArea", QStringLiteral("Fantastic Dizzy "), {8, 8, 257, 89}},
        {"Label1", "QLabel", "Frame1", QStringLiteral("Stars Left"), {8, 24, 49, 17}},
        {"Label2", "QLabel", "Frame1", QStringLiteral("Lives"), {8, 48, 49, 17}},
        {"Text1", "QLineEdit", "Frame1", none, {64, 16, 41, 19}},
        {"Text2", "QLineEdit", "Frame1", none, {64, 40, 41, 19}},
        {"Command1", "QPushButton", "ClientArea", QStringLiteral("Save!"), {128, 24, 57, 25}},
        {"Command2", "QPushButton", "ClientArea", QStringLiteral("Cancel"), {128, 56, 57, 25}},
    };
    for (const Row& row : rows) {
        QWidget* widget = control<QWidget>(row.name);
        const QByteArray where = row.name;
        ASSERT_TRUE(widget->inherits(row.kind)) << where.constData();
        ASSERT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(row.parent));
        ASSERT_EQ(widget->geometry(), row.geometry);
        QString text;
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            text = box->title();
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            text = edit->text();
        if (auto* button = qobject_cast<QPushButton*>(widget))
            text = button->text();
        ASSERT_EQ(text, row.text);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            ASSERT_TRUE(label->fontMetrics().horizontalAdvance(text) <= label->width())
                << where.constData();
        }
    }
    // The buttons lie within the frame's rectangle but are drawn above it.
    QWidget* client = m_form->centralWidget();
    const QObjectList& stack = client->children();
    ASSERT_TRUE(stack.indexOf(control<QWidget>("Command1")) >
                stack.indexOf(control<QWidget>("Frame1")));
    ASSERT_EQ(client->childAt(150, 40), control<QWidget>("Command1"));
    ASSERT_EQ(text1()->accessibleName(), QStringLiteral("Stars Left"));
    ASSERT_EQ(text2()->accessibleName(), QStringLiteral("Lives"));
}

// The window's description, in twips, at the window's logical DPI, rounded as the Win32
// window rounds: at 96 DPI today's pixels, at 144 DPI (QT_FONT_DPI=144 without Qt's own
// scaling, a ctest run of its own) one and a half times them. Where Qt scales itself
// (devicePixelRatio 1.5) the logical DPI stays 96.
TEST_F(QtMainForm, LayoutIsTheDescriptionsAtTheWindowsDpi) {
    const int dpiX = m_form->logicalDpiX();
    const int dpiY = m_form->logicalDpiY();
    const auto pixels = [&](const TwipsRect& r) {
        return QRect(pixelsFromTwips(r.left, dpiX), pixelsFromTwips(r.top, dpiY),
                     pixelsFromTwips(r.width, dpiX), pixelsFromTwips(r.height, dpiY));
    };
    QWidget* client = m_form->centralWidget();
    const QSize clientSize(pixelsFromTwips(kMainForm.clientWidth, dpiX),
                           pixelsFromTwips(kMainForm.clientHeight, dpiY));
    ASSERT_EQ(client->size(), clientSize);
    ASSERT_EQ(m_form->height(), m_form->menuBar()->height() + clientSize.height());
    for (const ControlDescription& c : kMainForm.controls) {
        const QByteArray name(c.name.data(), static_cast<qsizetype>(c.name.size()));
        QWidget* widget = control<QWidget>(name.constData());
        const QRect inClient(widget->mapTo(client, QPoint(0, 0)), widget->size());
        ASSERT_TRUE(inClient == pixels(c.place)) << name.constData();
        ASSERT_EQ(widget->parentWidget()->objectName(),
                  c.within
                      ? QString::fromUtf8(kMainForm[*c.within].name.data(),
                                          static_cast<qsizetype>(kMainForm[*c.within].name.size()))
                      : QStringLiteral("ClientArea"));
    }
    if (dpiX == 144 && dpiY == 144) {
        ASSERT_EQ(clientSize, QSize(411, 155));
        ASSERT_EQ(control<QWidget>("Command1")->geometry(), QRect(192, 36, 86, 38));
        ASSERT_EQ(control<QWidget>("Label1")->mapTo(client, QPoint(0, 0)), QPoint(24, 48));
    }
    // Every text fits its control at this DPI too.
    for (const char* name : {"Label1", "Label2"}) {
        auto* label = control<QLabel>(name);
        ASSERT_TRUE(label->fontMetrics().horizontalAdvance(label->text()) <= label->width())
            << name;
    }
}

// Moved to a screen of another DPI (where Qt does not scale), the window lays itself out
// again at that DPI, and back. Runs where two such screens are given (two_screens.json).
TEST_F(QtMainForm, TheLayoutFollowsTheWindowToAScreenOfAnotherDpi) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2 || screens[0]->logicalDotsPerInch() == screens[1]->logicalDotsPerInch())
        GTEST_SKIP() << "needs two screens of different DPI (ctest: ui_tests_on_two_screens)";
    QWidget* client = m_form->centralWidget();
    const auto sizeAt = [](int dpi) {
        return QSize(pixelsFromTwips(kMainForm.clientWidth, dpi),
                     pixelsFromTwips(kMainForm.clientHeight, dpi));
    };
    const auto command1At = [](int dpi) {
        const TwipsRect& r = kMainForm[ControlId::Command1].place;
        return QRect(pixelsFromTwips(r.left, dpi), pixelsFromTwips(r.top, dpi),
                     pixelsFromTwips(r.width, dpi), pixelsFromTwips(r.height, dpi));
    };
    ASSERT_EQ(m_form->logicalDpiX(), 96);
    ASSERT_EQ(client->size(), sizeAt(96));
    for (QScreen* screen : {screens[1], screens[0]}) {
        const int dpi = qRound(screen->logicalDotsPerInch());
        m_form->move(screen->geometry().topLeft() + QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->logicalDpiX() == dpi; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->size() == sizeAt(dpi); }));
        ASSERT_EQ(control<QWidget>("Command1")->geometry(), command1At(dpi));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return m_form->height() == m_form->menuBar()->height() + sizeAt(dpi).height();
        }));
        for (const char* name : {"Label1", "Label2"}) {
            auto* label = control<QLabel>(name);
            ASSERT_TRUE(label->fontMetrics().horizontalAdvance(label->text()) <= label->width())
                << name;
        }
    }
}

// (The menu itself: the shared WindowBehaviours.TheMenuIsFileWithLoadThenExitAndNothingElse.)
TEST_F(QtMainForm, TheFileMenuIsMenuFileAndItsDialogOffersSaveStates) {
    auto* menu = control<QMenu>("MenuFile");
    ASSERT_EQ(menu->title(), QStringLiteral("&File"));
    ASSERT_EQ(m_dialog.filter, std::string("Gens Save States|*.gs*"));
    ASSERT_EQ(QtOpenFileDialog::qtFilter(m_dialog.filter),
              QStringLiteral("Gens Save States (*.gs*)"));
}

TEST_F(QtMainForm, AltFThenLChoosesLoad) {
    pressAltFThen(Qt::Key_L);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_dialog.shown == 1; }));
}

TEST_F(QtMainForm, AltFThenXChoosesExit) {
    pressAltFThen(Qt::Key_X);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_end.ended == 1; }));
}

// The box of the question before writing into a file that is no save state, as it is made: its
// text plain, Yes and No, No the default and what Esc presses. (What each answer gives: the
// shared WindowBehaviours.TheQuestionBeforeWritingAnswersNoUnlessTheUserSaysYes.)
TEST_F(QtMainForm, TheQuestionsBoxIsPlainTextWithNoForEnterAndEsc) {
    QtMessageBox boxes(m_form.get());
    auto box = boxes.makeQuestion("Write? <b>x</b>", "Quenmoor");
    ASSERT_EQ(box->textFormat(), Qt::PlainText);
    ASSERT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    ASSERT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    ASSERT_EQ(box->escapeButton(), static_cast<QAbstractButton*>(box->button(QMessageBox::No)));
}

TEST_F(QtMainForm, EveryMessageAndLabelIsPlainText) {
    // Typed into a box, as markup this would load the FIFO (and hang) or /dev/zero (until
    // memory runs out) the moment the error box is shown.
    std::filesystem::current_path(m_dir->path());
    ASSERT_EQ(mkfifo("p", 0600), 0);
    const std::string path = file("dizzy.gs0");
    writeFile(path, saveStateBytes(5, 3));
    MainForm form({.dialog = &m_dialog, .programEnd = &m_end});
    const QtMessageBox realBox(&form);
    form.show();
    form.commands().openFile(path);
    QString shownText;
    Qt::TextFormat shownFormat = Qt::AutoText;
    for (const std::string markup : {"<img src=p>", "<img src=/dev/zero>"}) {
        form.findChild<QLineEdit*>(QStringLiteral("Text1"))
            ->setText(QString::fromStdString(markup));
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            shownText = box->text();
            shownFormat = box->textFormat();
            box->accept();
        });
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
        ASSERT_EQ(shownFormat, Qt::PlainText);
        ASSERT_EQ(shownText, QString::fromStdString("Cannot save \"" + path + "\": Stars Left: \"" +
                                                    markup + "\" is not a number"));
    }
    const auto box = realBox.makeBox("<s>slot</s> 1", "Quenmoor", MessageBox::Icon::Critical);
    ASSERT_EQ(box->textFormat(), Qt::PlainText);
    ASSERT_EQ(box->text(), QStringLiteral("<s>slot</s> 1"));
    for (const char* name : {"Label1", "Label2"})
        ASSERT_EQ(control<QLabel>(name)->textFormat(), Qt::PlainText);
}

TEST_F(QtMainForm, NamesThatAreNotUtf8ComeBackAsTheirExactBytes) {
    // "caf\xe9.gs0" reads in Qt as "caf\uFFFD.gs0"; so does its lookalike whose name holds
    // the replacement character itself.
    const std::string latin1 = file("caf\xe9.gs0");
    writeFile(latin1, saveStateBytes(5, 3));
    const QString seen = QFile::decodeName(QByteArray::fromStdString(latin1));
    ASSERT_TRUE(seen.contains(QChar::ReplacementCharacter));
    ASSERT_EQ(exactLocalPath(seen).value_or(""), latin1);

    const std::string folder = file("d\xfcr");
    std::filesystem::create_directory(folder);
    writeFile(folder + "/x.gs0", saveStateBytes(1, 1));
    ASSERT_EQ(exactLocalPath(QFile::decodeName(QByteArray::fromStdString(folder + "/x.gs0")))
                  .value_or(""),
              folder + "/x.gs0");

    writeFile(file("caf\xef\xbf\xbd.gs0"), saveStateBytes(9, 9));
    auto ambiguous = exactLocalPath(seen);
    ASSERT_TRUE(!ambiguous.has_value());
    ASSERT_TRUE(ambiguous.error().message().find("reads the same") != std::string::npos);

    // The dialog's answer goes through the same: the lookalike is never opened.
    m_dialog.chooseUnusable(ambiguous.error());
    trigger("MenuFileLoad");
    ASSERT_EQ(m_messages.messages.size(), std::size_t{1});
    ASSERT_EQ(m_form->commands().currentFile(), std::string());

    // A drop carries bytes in its percent-encoded addresses.
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"),
                 QByteArray("file://") + QByteArray::fromStdString(latin1).toPercentEncoding("/") +
                     "\r\n");
    ASSERT_EQ(droppedFile(data).value_or(""), latin1);
    const QPoint where(140, 60);
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_form.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_form.get(), &drop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->commands().currentFile() == latin1; }));
    ASSERT_EQ(text1()->text(), QStringLiteral("5"));
}

TEST_F(QtMainForm, OneFontInWhichEveryTextFitsWhateverTheUsersFont) {
    const QFont userFont = QApplication::font();
    for (qreal points : {6.0, 9.0, 11.0, 14.0, 20.0}) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(points);
        QApplication::setFont(font);
        MainForm form({&m_dialog, &m_messages, &m_end});
        form.show();
        const QByteArray where = "at " + QByteArray::number(points) + " points";
        auto* frame = form.findChild<QGroupBox*>(QStringLiteral("Frame1"));
        const QFont used = frame->font();
        ASSERT_TRUE(used.family() == font.family() && used.pointSizeF() <= points)
            << where.constData();
        if (points <= 6.0) { // small enough already: the user's own size is kept
            ASSERT_EQ(used.pointSizeF(), points);
        }
        const QFontMetrics metrics(used);
        // The frame's caption sits above the first box.
        ASSERT_TRUE(metrics.height() <= 16) << where.constData();
        for (QWidget* widget : form.findChildren<QWidget*>()) {
            if (widget->inherits("QLabel") || widget->inherits("QLineEdit") ||
                widget->inherits("QPushButton")) {
                ASSERT_TRUE(widget->font() == used)
                    << (where + " " + widget->objectName().toUtf8()).constData();
            }
        }
        for (const char* name : {"Label1", "Label2"}) {
            auto* label = form.findChild<QLabel*>(QString::fromLatin1(name));
            ASSERT_TRUE(metrics.horizontalAdvance(label->text()) <= label->width())
                << where.constData();
            ASSERT_EQ(label->size(), QSize(49, 17));
        }
        for (const char* name : {"Command1", "Command2"}) {
            auto* button = form.findChild<QPushButton*>(QString::fromLatin1(name));
            // The button's frame takes a few pixels either side.
            ASSERT_TRUE(metrics.horizontalAdvance(button->text()) <= button->width() - 4)
                << where.constData();
            ASSERT_EQ(button->size(), QSize(57, 25));
        }
        for (const char* name : {"Text1", "Text2"}) {
            auto* box = form.findChild<QLineEdit*>(QString::fromLatin1(name));
            ASSERT_TRUE(metrics.horizontalAdvance(QStringLiteral("255")) <= box->width() - 8)
                << where.constData();
            ASSERT_TRUE(metrics.height() <= box->height() - 4) << where.constData();
            ASSERT_EQ(box->size(), QSize(41, 19));
        }
    }
    QApplication::setFont(userFont);
}

TEST_F(QtMainForm, TheSavedBoxIsWideEnoughForItsTitle) {
    QtMessageBox messages;
    const auto box = messages.makeBox("Saved!", "Quenmoor", MessageBox::Icon::Exclamation);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    ASSERT_TRUE(box->width() >= QtMessageBox::kMinimumWidth);
    ASSERT_EQ(box->windowTitle(), QStringLiteral("Quenmoor"));
    box->close();
}

// A message naming a long file fits the screen: the name is broken into lines, and nothing of
// it is lost. (The tooltip's lines: ALongNamesTipIsOnLinesThatFit, for both windows.)
TEST_F(QtMainForm, AMessageForALongNameFitsTheScreen) {
    const std::string message =
        "Cannot open \"/" + std::string(240, 'n') + ".gs0\": No such file or directory";
    QtMessageBox boxes(m_form.get());
    auto box = boxes.makeBox(message, "Quenmoor", MessageBox::Icon::Critical);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    const QRect screen = box->screen()->availableGeometry();
    ASSERT_TRUE(box->frameGeometry().width() <= screen.width())
        << qPrintable(QString::number(box->frameGeometry().width()));
    QString shown = box->text();
    shown.remove(QLatin1Char('\n'));
    ASSERT_EQ(shown, QString::fromStdString(message));
    box->close();
}

// A change made by another program that holds a write lease on the file cannot be read while
// it holds it (each try tells it of a reader); it is shown once the lease ends.
TEST_F(QtMainForm, AChangeMadeUnderALeaseIsShownOnceTheLeaseEnds) {
    // In a folder of its own, whose folder sees no other change either.
    const std::filesystem::path folder = m_dir->path() / "quiet" / "here";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "leased.gs0").string();
    writeFile(path, saveStateBytes(51, 1));
    m_form->commands().openFile(path);
    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import fcntl, os, signal, sys, time
signal.signal(signal.SIGIO, lambda *_: None)  # told of each reader; lets go when done
fd = os.open(sys.argv[1], os.O_RDWR)
fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_WRLCK)
os.pwrite(fd, bytes([77]), 42379)
print("written", flush=True)
time.sleep(2)
fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_UNLCK)
time.sleep(60)
)"),
                                             QString::fromStdString(path)});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("written"));
    QTest::qWait(500);
    ASSERT_EQ(text1()->text(), QStringLiteral("51")); // not readable yet
    ASSERT_TRUE(QTest::qWaitFor([&] { return text1()->text() == QStringLiteral("77"); }, 5000));
    ASSERT_EQ(holder.state(), QProcess::Running);
    holder.kill();
    holder.waitForFinished();
}

// Esc pressed for the waiting box just as the lock is let go never answers the "Saved!" box
// that comes up at that moment: that box takes no press for a moment, then takes them.
TEST_F(QtMainForm, InputMeantForTheWaitingBoxNeverAnswersTheBoxAfterIt) {
    const std::string path = file("a.gs0");
    writeFile(path, saveStateBytes(51, 1));
    MainForm form({.dialog = &m_dialog, .programEnd = &m_end});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.commands().openFile(path);
    form.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(QStringLiteral("9"));
    std::optional<ByteFile> holder = lockedElsewhere(path);
    ASSERT_TRUE(holder);
    bool pressed = false;
    bool stayedAfterEsc = false;
    bool answeredLater = false;
    QElapsedTimer since;
    QTimer act;
    QObject::connect(&act, &QTimer::timeout, [&] {
        auto* waiting = form.findChild<QMessageBox*>(QStringLiteral("WaitingBox"));
        if (holder && waiting && waiting->isVisible()) {
            holder.reset(); // the lock let go: the save goes on at once
            return;
        }
        auto* saved = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!saved || saved->text() != QStringLiteral("Saved!"))
            return;
        if (!pressed) {
            pressed = true;
            QTest::keyClick(saved, Qt::Key_Escape);
            stayedAfterEsc = saved->isVisible();
            since.start();
            return;
        }
        if (since.elapsed() < 1000)
            return;
        act.stop();
        QTest::keyClick(saved, Qt::Key_Escape);
        answeredLater = !saved->isVisible();
        if (saved->isVisible())
            saved->done(0);
    });
    act.start(5);
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    act.stop();
    ASSERT_TRUE(pressed);
    ASSERT_TRUE(stayedAfterEsc);
    ASSERT_TRUE(answeredLater);
    ASSERT_EQ(readFile(path), saveStateBytes(51, 9));
}

// "%00" in a dropped address is a zero byte, which would cut the name short and open
// another file: it is refused, naming the whole name.
TEST_F(QtMainForm, ADroppedNameHoldingAZeroByteIsRefused) {
    const std::string path = file("d3.gs0");
    writeFile(path, saveStateBytes(5, 3));
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), QByteArray("file://") +
                                                      QByteArray::fromStdString(path) +
                                                      "%00.not-this-one.gs0\r\n");
    const QPoint where(140, 60);
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_form.get(), &enter);
    QDropEvent drop(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_form.get(), &drop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_messages.messages.size() == std::size_t{1}; }));
    ASSERT_EQ(m_messages.messages[0].prompt,
              "Cannot open \"" + path +
                  "\\0.not-this-one.gs0\": a file name cannot hold a zero byte (shown here "
                  "as \\0)");
    ASSERT_EQ(m_form->commands().currentFile(), std::string());
    ASSERT_EQ(text1()->text(), QString());
    click("Command1");
    ASSERT_EQ(readFile(path), saveStateBytes(5, 3));
}

// The dialog shows "y\xff.gs0" (not UTF-8) as "y\uFFFD.gs0", the very text of the valid name
// "y\xef\xbf\xbd.gs0" beside it: which one was picked cannot be told, and the message says
// so, and how to open either.
TEST_F(QtMainForm, ANameTheDialogShowsLikeAnotherIsRefusedSayingWhy) {
    const std::string valid = file("y\xef\xbf\xbd.gs0");
    writeFile(valid, saveStateBytes(5, 3));
    writeFile(file("y\xff.gs0"), saveStateBytes(6, 3));
    auto picked = exactLocalPath(QString::fromStdString(valid));
    ASSERT_TRUE(!picked.has_value());
    ASSERT_EQ(picked.error().message(),
              "Cannot open \"" + valid +
                  "\": another name in its folder reads the same in this dialog, so which "
                  "file was picked cannot be told; to open either, give it on the command "
                  "line (quenmoor FILE) or drop it on the window");
    ASSERT_TRUE(picked.error().message().find("not valid UTF-8") == std::string::npos);
}

// A file dropped over a box goes to the window, which loads it, not into the box's text.
TEST_F(QtMainForm, TheBoxesLeaveADroppedFileToTheWindow) {
    ASSERT_TRUE(m_form->acceptDrops());
    ASSERT_FALSE(text1()->acceptDrops());
    ASSERT_FALSE(text2()->acceptDrops());
}

} // namespace
} // namespace quenmoor
