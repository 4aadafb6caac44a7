#include <QAction>
#include <QApplication>
#include <QCursor>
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
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>

#include "core/save_state.h"
#include "editor/window_layout.h"
#include "platform/byte_file.h"
#include "tests/editor/fake_prompts.h"
#include "tests/support/test_files.h"
#include "ui/qt/file_names.h"
#include "ui/qt/main_form.h"
#include "ui/qt/qt_prompts.h"

using namespace quenmoor;
using quenmoor::test::readFile;
using quenmoor::test::saveStateBytes;
using quenmoor::test::writeFile;

class MainFormTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<test::TempDir> m_dir;
    test::FakeOpenFileDialog m_dialog;
    test::FakeMessageBox m_messages;
    test::FakeProgramEnd m_end;
    std::unique_ptr<MainForm> m_form;

    template <class T> T* control(const char* name) {
        T* found = m_form->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control named %s", name);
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
        QTRY_VERIFY(menu->isVisible());
        QTest::keyClick(menu, item);
    }

    // The file, locked as another program's save would hold it: through another open file.
    static std::optional<ByteFile> lockedElsewhere(const std::string& path) {
        auto other = ByteFile::open(path, ByteFile::Access::ReadWrite);
        if (!other || !other->lock(std::chrono::milliseconds(0)))
            return std::nullopt;
        return std::move(*other);
    }

  private slots:
    void init() {
        m_dir = std::make_unique<test::TempDir>();
        m_dialog = {};
        m_messages = {};
        m_end = {};
        m_form = std::make_unique<MainForm>(GivenPrompts{&m_dialog, &m_messages, &m_end});
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void cleanup() {
        m_form.reset();
        m_dir.reset();
    }

    void windowHasTitleAndFixedClientArea() {
        QCOMPARE(m_form->windowTitle(), QString::fromUtf8(kMainForm.caption));
        QCOMPARE(m_form->centralWidget()->size(), QSize(274, 103));
        QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
        QCOMPARE(m_form->height(), m_form->menuBar()->height() + 103);
    }

    void controlsSitWhereTheyBelong() {
        struct Row {
            const char* name;
            const char* kind;
            const char* parent;
            QString text;
            QRect geometry;
        };
        const QString none;
        const Row rows[] = {
            {"Frame1",
             "QGroupBox",
             "ClientArea",
             QStringLiteral("Fantastic Dizzy "),
             {8, 8, 257, 89}},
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
            QVERIFY2(widget->inherits(row.kind), where);
            QCOMPARE(widget->parentWidget()->objectName(), QString::fromLatin1(row.parent));
            QCOMPARE(widget->geometry(), row.geometry);
            QString text;
            if (auto* box = qobject_cast<QGroupBox*>(widget))
                text = box->title();
            if (auto* label = qobject_cast<QLabel*>(widget))
                text = label->text();
            if (auto* edit = qobject_cast<QLineEdit*>(widget))
                text = edit->text();
            if (auto* button = qobject_cast<QPushButton*>(widget))
                text = button->text();
            QCOMPARE(text, row.text);
            if (auto* label = qobject_cast<QLabel*>(widget))
                QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= label->width(), where);
        }
        // The buttons lie within the frame's rectangle but are drawn above it.
        QWidget* client = m_form->centralWidget();
        const QObjectList& stack = client->children();
        QVERIFY(stack.indexOf(control<QWidget>("Command1")) >
                stack.indexOf(control<QWidget>("Frame1")));
        QCOMPARE(client->childAt(150, 40), control<QWidget>("Command1"));
        QCOMPARE(text1()->accessibleName(), QStringLiteral("Stars Left"));
        QCOMPARE(text2()->accessibleName(), QStringLiteral("Lives"));
    }

    // The window's description, in twips, at the window's logical DPI, rounded as the Win32
    // window rounds: at 96 DPI today's pixels, at 144 DPI (QT_FONT_DPI=144 without Qt's own
    // scaling, a ctest run of its own) one and a half times them. Where Qt scales itself
    // (devicePixelRatio 1.5) the logical DPI stays 96.
    void layoutIsTheDescriptionsAtTheWindowsDpi() {
        const int dpiX = m_form->logicalDpiX();
        const int dpiY = m_form->logicalDpiY();
        const auto pixels = [&](const TwipsRect& r) {
            return QRect(pixelsFromTwips(r.left, dpiX), pixelsFromTwips(r.top, dpiY),
                         pixelsFromTwips(r.width, dpiX), pixelsFromTwips(r.height, dpiY));
        };
        QWidget* client = m_form->centralWidget();
        const QSize clientSize(pixelsFromTwips(kMainForm.clientWidth, dpiX),
                               pixelsFromTwips(kMainForm.clientHeight, dpiY));
        QCOMPARE(client->size(), clientSize);
        QCOMPARE(m_form->height(), m_form->menuBar()->height() + clientSize.height());
        for (const ControlDescription& c : kMainForm.controls) {
            const QByteArray name(c.name.data(), static_cast<qsizetype>(c.name.size()));
            QWidget* widget = control<QWidget>(name.constData());
            const QRect inClient(widget->mapTo(client, QPoint(0, 0)), widget->size());
            QVERIFY2(inClient == pixels(c.place), name);
            QCOMPARE(widget->parentWidget()->objectName(),
                     c.within ? QString::fromUtf8(
                                    kMainForm[*c.within].name.data(),
                                    static_cast<qsizetype>(kMainForm[*c.within].name.size()))
                              : QStringLiteral("ClientArea"));
        }
        if (dpiX == 144 && dpiY == 144) {
            QCOMPARE(clientSize, QSize(411, 155));
            QCOMPARE(control<QWidget>("Command1")->geometry(), QRect(192, 36, 86, 38));
            QCOMPARE(control<QWidget>("Label1")->mapTo(client, QPoint(0, 0)), QPoint(24, 48));
        }
        // Every text fits its control at this DPI too.
        for (const char* name : {"Label1", "Label2"}) {
            auto* label = control<QLabel>(name);
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), name);
        }
    }

    // Moved to a screen of another DPI (where Qt does not scale), the window lays itself out
    // again at that DPI, and back. Runs where two such screens are given (two_screens.json).
    void theLayoutFollowsTheWindowToAScreenOfAnotherDpi() {
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (screens.size() < 2 ||
            screens[0]->logicalDotsPerInch() == screens[1]->logicalDotsPerInch())
            QSKIP("needs two screens of different DPI (ctest: ui_tests_on_two_screens)");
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
        QCOMPARE(m_form->logicalDpiX(), 96);
        QCOMPARE(client->size(), sizeAt(96));
        for (QScreen* screen : {screens[1], screens[0]}) {
            const int dpi = qRound(screen->logicalDotsPerInch());
            m_form->move(screen->geometry().topLeft() + QPoint(10, 10));
            QTRY_COMPARE(m_form->logicalDpiX(), dpi);
            QTRY_COMPARE(client->size(), sizeAt(dpi));
            QCOMPARE(control<QWidget>("Command1")->geometry(), command1At(dpi));
            QTRY_COMPARE(m_form->height(), m_form->menuBar()->height() + sizeAt(dpi).height());
            for (const char* name : {"Label1", "Label2"}) {
                auto* label = control<QLabel>(name);
                QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                         name);
            }
        }
    }

    void fileMenuHasLoadThenExit() {
        auto* menu = control<QMenu>("MenuFile");
        QCOMPARE(menu->title(), QStringLiteral("&File"));
        QCOMPARE(m_form->menuBar()->actions().size(), 1);
        const QList<QAction*> items = menu->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->objectName(), QStringLiteral("MenuFileLoad"));
        QCOMPARE(items[0]->text(), QStringLiteral("&Load"));
        QCOMPARE(items[1]->objectName(), QStringLiteral("MenuFileExit"));
        QCOMPARE(items[1]->text(), QStringLiteral("E&xit"));
        for (QAction* item : items)
            QVERIFY(item->shortcut().isEmpty());
        QCOMPARE(m_dialog.filter, std::string("Gens Save States|*.gs*"));
        QCOMPARE(QtOpenFileDialog::qtFilter(m_dialog.filter),
                 QStringLiteral("Gens Save States (*.gs*)"));
    }

    void altFThenLChoosesLoad() {
        pressAltFThen(Qt::Key_L);
        QTRY_COMPARE(m_dialog.shown, 1);
    }

    void altFThenXChoosesExit() {
        pressAltFThen(Qt::Key_X);
        QTRY_COMPARE(m_end.ended, 1);
    }

    void tabMovesThroughBoxesAndButtons() {
        QApplication::setActiveWindow(m_form.get());
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QCOMPARE(QApplication::focusWidget(), text1());
        const char* chain[] = {"Text2", "Command1", "Command2", "Text1"};
        for (const char* next : chain) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
        }
        QCOMPARE(control<QWidget>("Frame1")->focusPolicy(), Qt::NoFocus);
    }

    // As in a dialog, Enter presses the push button that has the focus; neither is a default
    // button, so Enter in a box does nothing, and Esc does nothing anywhere.
    void enterPressesTheFocusedButtonOnlyAndEscapeDoesNothing() {
        const std::string path = file("a.gs0");
        const auto before = saveStateBytes(5, 3);
        auto saved = before;
        saved[test::kStarsOffset] = 7;
        for (const char* name : {"Command1", "Command2"})
            QVERIFY(!control<QPushButton>(name)->isDefault());
        struct Case {
            const char* focus;
            Qt::Key key;
            bool saves;
        };
        const Case cases[] = {
            {"Text1", Qt::Key_Return, false},    {"Text2", Qt::Key_Enter, false},
            {"Command2", Qt::Key_Return, false}, {"Command1", Qt::Key_Return, true},
            {"Command1", Qt::Key_Enter, true},   {"Text1", Qt::Key_Escape, false},
            {"Command1", Qt::Key_Escape, false}, {"Command2", Qt::Key_Escape, false},
        };
        for (const Case& c : cases) {
            const QByteArray trace = QByteArray(c.focus) + ", key " + QByteArray::number(c.key);
            writeFile(path, before);
            m_form->commands().openFile(path);
            text1()->setText(QStringLiteral("7"));
            QWidget* focus = control<QWidget>(c.focus);
            focus->setFocus();
            QTest::keyClick(focus, c.key);
            QVERIFY2(m_form->isVisible(), trace.constData());
            QVERIFY2(m_end.ended == 0, trace.constData());
            if (c.saves) {
                QVERIFY2(readFile(path) == saved, trace.constData());
                QVERIFY2(m_messages.messages.size() == 1, trace.constData());
                QCOMPARE(m_messages.messages.back().prompt, std::string("Saved!"));
            } else {
                QVERIFY2(readFile(path) == before, trace.constData());
                QVERIFY2(m_messages.messages.empty(), trace.constData());
            }
            m_messages.messages.clear();
        }
    }

    // The commands themselves are tested on their own; here, that the window's menu item and
    // button reach them and its boxes carry the values.
    void loadThenSaveThroughTheWindow() {
        const std::string path = file("dizzy.gs0");
        const auto original = saveStateBytes(5, 3);
        writeFile(path, original);
        m_dialog.choose(path);
        trigger("MenuFileLoad");
        QCOMPARE(m_form->commands().currentFile(), path);
        QCOMPARE(text1()->text(), QStringLiteral("5"));
        QCOMPARE(text2()->text(), QStringLiteral("3"));
        QVERIFY(m_messages.messages.empty()); // a load says nothing

        text1()->setText(QStringLiteral("255"));
        text2()->setText(QStringLiteral(" 0 "));
        click("Command1");
        auto expected = original;
        expected[test::kStarsOffset] = 255;
        expected[test::kLivesOffset] = 0;
        QCOMPARE(readFile(path), expected);
        QCOMPARE(m_messages.messages.size(), std::size_t{1});
        QCOMPARE(m_messages.messages[0].prompt, std::string("Saved!"));
        QCOMPARE(m_messages.messages[0].title, std::string("Quenmoor"));
        QVERIFY(m_messages.messages[0].icon == MessageBox::Icon::Exclamation);
        QCOMPARE(text2()->text(), QStringLiteral(" 0 ")); // the boxes keep what was typed
    }

    void cancelButtonDoesNothing() {
        const std::string path = file("dizzy.gs0");
        const auto original = saveStateBytes(5, 3);
        writeFile(path, original);
        m_form->commands().openFile(path);
        text1()->setText(QStringLiteral("9"));
        click("Command2");
        QCOMPARE(text1()->text(), QStringLiteral("9"));
        QVERIFY(m_messages.messages.empty());
        QCOMPARE(m_dialog.shown, 0);
        QCOMPARE(readFile(path), original);
    }

    void aDroppedFileIsLoaded() {
        const std::string path = file("dropped.gs3");
        writeFile(path, saveStateBytes(11, 2));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        const QPoint where(140, 60); // over a text box: the drop still goes to the window
        QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &drop);
        QTRY_COMPARE(m_form->commands().currentFile(), path);
        QCOMPARE(text1()->text(), QStringLiteral("11"));
        QCOMPARE(text2()->text(), QStringLiteral("2"));
        QVERIFY(!text1()->acceptDrops());
    }

    void closingTheWindowWritesNothing() {
        const std::string path = file("dizzy.gs0");
        const auto original = saveStateBytes(5, 3);
        writeFile(path, original);
        m_form->commands().openFile(path);
        text1()->setText(QStringLiteral("99"));
        QVERIFY(m_form->close());
        QVERIFY(m_messages.messages.empty());
        QCOMPARE(m_end.ended, 0);
        QCOMPARE(readFile(path), original);
    }

    // The question before writing into a file that is no save state: Yes and No, No the
    // default, and Esc or closing the box answers No.
    void theQuestionBeforeWritingAnswersNoUnlessTheUserSaysYes() {
        QtMessageBox boxes(m_form.get());
        auto box = boxes.makeQuestion("Write? <b>x</b>", "Quenmoor");
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
        QCOMPARE(box->escapeButton(), static_cast<QAbstractButton*>(box->button(QMessageBox::No)));
        struct Case {
            const char* what;
            std::function<void(QMessageBox*)> answer;
            bool yes;
        };
        const Case cases[] = {
            {"Enter", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }, false},
            {"Esc", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, false},
            {"closed", [](QMessageBox* b) { b->close(); }, false},
            {"Yes", [](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); }, true},
        };
        for (const Case& c : cases) {
            QTimer::singleShot(0, [&] {
                auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(shown);
                c.answer(shown);
            });
            QCOMPARE(boxes.ask("Write?", "Quenmoor"), c.yes);
        }
    }

    void everyMessageAndLabelIsPlainText() {
        // Typed into a box, as markup this would load the FIFO (and hang) or /dev/zero (until
        // memory runs out) the moment the error box is shown.
        std::filesystem::current_path(m_dir->path());
        QCOMPARE(mkfifo("p", 0600), 0);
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
                QVERIFY(box);
                shownText = box->text();
                shownFormat = box->textFormat();
                box->accept();
            });
            QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command1")),
                              Qt::LeftButton);
            QCOMPARE(shownFormat, Qt::PlainText);
            QCOMPARE(shownText,
                     QString::fromStdString("Cannot save \"" + path + "\": Stars Left: \"" +
                                            markup + "\" is not a number"));
        }
        const auto box = realBox.makeBox("<s>slot</s> 1", "Quenmoor", MessageBox::Icon::Critical);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), QStringLiteral("<s>slot</s> 1"));
        for (const char* name : {"Label1", "Label2"})
            QCOMPARE(control<QLabel>(name)->textFormat(), Qt::PlainText);
    }

    void namesThatAreNotUtf8ComeBackAsTheirExactBytes() {
        // "caf\xe9.gs0" reads in Qt as "caf\uFFFD.gs0"; so does its lookalike whose name holds
        // the replacement character itself.
        const std::string latin1 = file("caf\xe9.gs0");
        writeFile(latin1, saveStateBytes(5, 3));
        const QString seen = QFile::decodeName(QByteArray::fromStdString(latin1));
        QVERIFY(seen.contains(QChar::ReplacementCharacter));
        QCOMPARE(exactLocalPath(seen).value_or(""), latin1);

        const std::string folder = file("d\xfcr");
        std::filesystem::create_directory(folder);
        writeFile(folder + "/x.gs0", saveStateBytes(1, 1));
        QCOMPARE(exactLocalPath(QFile::decodeName(QByteArray::fromStdString(folder + "/x.gs0")))
                     .value_or(""),
                 folder + "/x.gs0");

        writeFile(file("caf\xef\xbf\xbd.gs0"), saveStateBytes(9, 9));
        auto ambiguous = exactLocalPath(seen);
        QVERIFY(!ambiguous.has_value());
        QVERIFY(ambiguous.error().message().find("reads the same") != std::string::npos);

        // The dialog's answer goes through the same: the lookalike is never opened.
        m_dialog.chooseUnusable(ambiguous.error());
        trigger("MenuFileLoad");
        QCOMPARE(m_messages.messages.size(), std::size_t{1});
        QCOMPARE(m_form->commands().currentFile(), std::string());

        // A drop carries bytes in its percent-encoded addresses.
        QMimeData data;
        data.setData(QStringLiteral("text/uri-list"),
                     QByteArray("file://") +
                         QByteArray::fromStdString(latin1).toPercentEncoding("/") + "\r\n");
        QCOMPARE(droppedFile(data).value_or(""), latin1);
        const QPoint where(140, 60);
        QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &drop);
        QTRY_COMPARE(m_form->commands().currentFile(), latin1);
        QCOMPARE(text1()->text(), QStringLiteral("5"));
    }

    void oneFontInWhichEveryTextFitsWhateverTheUsersFont() {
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
            QVERIFY2(used.family() == font.family() && used.pointSizeF() <= points, where);
            if (points <= 6.0) // small enough already: the user's own size is kept
                QCOMPARE(used.pointSizeF(), points);
            const QFontMetrics metrics(used);
            // The frame's caption sits above the first box.
            QVERIFY2(metrics.height() <= 16, where);
            for (QWidget* widget : form.findChildren<QWidget*>()) {
                if (widget->inherits("QLabel") || widget->inherits("QLineEdit") ||
                    widget->inherits("QPushButton"))
                    QVERIFY2(widget->font() == used, where + " " + widget->objectName().toUtf8());
            }
            for (const char* name : {"Label1", "Label2"}) {
                auto* label = form.findChild<QLabel*>(QString::fromLatin1(name));
                QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(), where);
                QCOMPARE(label->size(), QSize(49, 17));
            }
            for (const char* name : {"Command1", "Command2"}) {
                auto* button = form.findChild<QPushButton*>(QString::fromLatin1(name));
                // The button's frame takes a few pixels either side.
                QVERIFY2(metrics.horizontalAdvance(button->text()) <= button->width() - 4, where);
                QCOMPARE(button->size(), QSize(57, 25));
            }
            for (const char* name : {"Text1", "Text2"}) {
                auto* box = form.findChild<QLineEdit*>(QString::fromLatin1(name));
                QVERIFY2(metrics.horizontalAdvance(QStringLiteral("255")) <= box->width() - 8,
                         where);
                QVERIFY2(metrics.height() <= box->height() - 4, where);
                QCOMPARE(box->size(), QSize(41, 19));
            }
        }
        QApplication::setFont(userFont);
    }

    void theCurrentFileIsShownAsTheTooltipOfFrameAndBoxes() {
        // A name with markup in it shows as written.
        const std::string path = file("<b>slot<i>  1 &amp; 2.gs0");
        writeFile(path, saveStateBytes(5, 3));
        for (const char* name : {"Frame1", "Text1", "Text2"})
            QVERIFY(control<QWidget>(name)->toolTip().isEmpty());
        m_form->commands().openFile(path);
        for (const char* name : {"Frame1", "Text1", "Text2"}) {
            QTextDocument shown;
            shown.setHtml(control<QWidget>(name)->toolTip());
            QCOMPARE(shown.toPlainText(), QString::fromStdString(path));
        }
    }

    void aRefusedValuesBoxTakesTheFocusWithItsTextSelected() {
        QApplication::setActiveWindow(m_form.get());
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        const std::string path = file("dizzy.gs0");
        writeFile(path, saveStateBytes(5, 3));
        m_form->commands().openFile(path);
        text2()->setText(QStringLiteral("lots"));
        click("Command1");
        QCOMPARE(m_messages.messages.size(), std::size_t{1});
        QCOMPARE(QApplication::focusWidget(), text2());
        QCOMPARE(text2()->selectedText(), QStringLiteral("lots"));
    }

    void theSavedBoxIsWideEnoughForItsTitle() {
        QtMessageBox messages;
        const auto box = messages.makeBox("Saved!", "Quenmoor", MessageBox::Icon::Exclamation);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QVERIFY(box->width() >= QtMessageBox::kMinimumWidth);
        QCOMPARE(box->windowTitle(), QStringLiteral("Quenmoor"));
        box->close();
    }

    // The window follows its file on disk, within a second, without a word: boxes the user has
    // not changed show what another program saved, a file replaced by rename is followed by its
    // name, and a file that is gone keeps the boxes and says so in the tooltip.
    void theWindowFollowsItsFile() {
        const std::string path = file("a.gs0");
        writeFile(path, saveStateBytes(51, 1));
        m_form->commands().openFile(path);
        constexpr int kWithin = 1000; // ms
        auto saveElsewhere = [&](std::uint8_t stars, std::uint8_t lives) {
            QVERIFY(SaveState(path, FieldUpdate{stars, lives}).has_value());
        };
        saveElsewhere(10, 2);
        QTRY_COMPARE_WITH_TIMEOUT(text1()->text(), QStringLiteral("10"), kWithin);
        QCOMPARE(text2()->text(), QStringLiteral("2"));

        QTest::keyClicks(text2(), QStringLiteral("9")); // typed: "29" now, the user's
        saveElsewhere(11, 3);
        QTRY_COMPARE_WITH_TIMEOUT(text1()->text(), QStringLiteral("11"), kWithin);
        QCOMPARE(text2()->text(), QStringLiteral("29"));

        // A copy renamed over the file, twice: the name is followed, not the old file.
        for (std::uint8_t stars : {12, 13}) {
            const std::string copy = file("a.gs0.new");
            writeFile(copy, saveStateBytes(stars, 4));
            std::filesystem::rename(copy, path);
            QTRY_COMPARE_WITH_TIMEOUT(text1()->text(), QString::number(stars), kWithin);
        }

        std::filesystem::remove(path);
        const QString gone = QString::fromUtf8(EditorCommands::kFileGone);
        QTRY_VERIFY_WITH_TIMEOUT(text1()->toolTip().contains(gone), kWithin);
        QCOMPARE(text1()->text(), QStringLiteral("13"));
        click("Command1");
        QCOMPARE(m_messages.messages.size(), std::size_t{1});
        QVERIFY(m_messages.messages[0].prompt.starts_with("Cannot open \"" + path + "\": "));
        QVERIFY(!std::filesystem::exists(path));

        writeFile(path, saveStateBytes(14, 5));
        QTRY_COMPARE_WITH_TIMEOUT(text1()->text(), QStringLiteral("14"), kWithin);
        QVERIFY(!text1()->toolTip().contains(gone));
        QCOMPARE(text2()->text(), QStringLiteral("29"));
        click("Command1");
        QCOMPARE(m_messages.messages.back().prompt, std::string("Saved!"));
        QCOMPARE(readFile(path), saveStateBytes(14, 29));
    }

    // A message or tooltip naming a long file fits the screen: the name is broken into lines,
    // and nothing of it is lost.
    void aMessageAndATooltipForALongNameFitTheScreen() {
        const std::string message =
            "Cannot open \"/" + std::string(240, 'n') + ".gs0\": No such file or directory";
        QtMessageBox boxes(m_form.get());
        auto box = boxes.makeBox(message, "Quenmoor", MessageBox::Icon::Critical);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        const QRect screen = box->screen()->availableGeometry();
        QVERIFY2(box->frameGeometry().width() <= screen.width(),
                 qPrintable(QString::number(box->frameGeometry().width())));
        QString shown = box->text();
        shown.remove(QLatin1Char('\n'));
        QCOMPARE(shown, QString::fromStdString(message));
        box->close();

        std::filesystem::path folder = m_dir->path();
        for (const char c : {'a', 'b', 'c'})
            folder /= std::string(120, c);
        std::filesystem::create_directories(folder);
        const std::string path = (folder / (std::string(40, 'f') + ".gs0")).string();
        QVERIFY(path.size() >= 417);
        writeFile(path, saveStateBytes(5, 3));
        m_form->commands().openFile(path);
        QTextDocument tip;
        tip.setHtml(text1()->toolTip());
        const QStringList lines = tip.toPlainText().split(QLatin1Char('\n'));
        QVERIFY(lines.size() > 1);
        for (const QString& line : lines)
            QVERIFY2(line.size() <= 64, qPrintable(line));
        QCOMPARE(lines.join(QString()), QString::fromStdString(path));
    }

    // The name is followed whatever happens to the folders on the way: its folder removed and
    // made again, or it or a folder further up renamed away and another made in its place (a
    // watch set on the old folder sees none of these). The
    // tooltip says what is true of the name meanwhile; a file cut to 0 bytes is said to be no
    // save state.
    void theWindowFollowsItsFileThroughItsFolder() {
        constexpr int kWithin = 1500; // ms
        // In a folder of its own, whose folder sees no other change either.
        const std::filesystem::path above = m_dir->path() / "quiet";
        const std::filesystem::path folder = above / "d";
        const std::string path = (folder / "f.gs0").string();
        const QString gone = QString::fromUtf8(EditorCommands::kFileGone);
        const QString tooShort = QString::fromUtf8(EditorCommands::kFileTooShort);
        std::uint8_t stars = 20;
        enum class Then { Removed, Renamed, RenamedFurtherUp };
        for (const Then then : {Then::Removed, Then::Renamed, Then::RenamedFurtherUp}) {
            std::filesystem::remove_all(above);
            std::filesystem::remove_all(m_dir->path() / "moved");
            std::filesystem::create_directories(folder);
            writeFile(path, saveStateBytes(stars, 1));
            m_form->commands().openFile(path);
            QCOMPARE(text1()->text(), QString::number(stars));
            if (then == Then::Removed)
                std::filesystem::remove_all(folder);
            else if (then == Then::Renamed)
                std::filesystem::rename(folder, above / "d2");
            else
                std::filesystem::rename(above, m_dir->path() / "moved");
            QTRY_VERIFY_WITH_TIMEOUT(text1()->toolTip().contains(gone), kWithin);
            std::filesystem::create_directories(folder);
            writeFile(path, saveStateBytes(++stars, 1));
            QTRY_COMPARE_WITH_TIMEOUT(text1()->text(), QString::number(stars), kWithin);
            QVERIFY(!text1()->toolTip().contains(gone));
            // And followed on from there.
            QVERIFY(SaveState(path, FieldUpdate{++stars, 1}).has_value());
            QTRY_COMPARE_WITH_TIMEOUT(text1()->text(), QString::number(stars), kWithin);
        }
        std::filesystem::resize_file(path, 0);
        QTRY_VERIFY_WITH_TIMEOUT(text1()->toolTip().contains(tooShort), kWithin);
        QCOMPARE(text1()->text(), QStringLiteral("0"));
    }

    // A change made by another program that holds a write lease on the file cannot be read while
    // it holds it (each try tells it of a reader); it is shown once the lease ends.
    void aChangeMadeUnderALeaseIsShownOnceTheLeaseEnds() {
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
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("written"));
        QTest::qWait(500);
        QCOMPARE(text1()->text(), QStringLiteral("51")); // not readable yet
        QTRY_COMPARE_WITH_TIMEOUT(text1()->text(), QStringLiteral("77"), 5000);
        QCOMPARE(holder.state(), QProcess::Running);
        holder.kill();
        holder.waitForFinished();
    }

    // Esc pressed for the waiting box just as the lock is let go never answers the "Saved!" box
    // that comes up at that moment: that box takes no press for a moment, then takes them.
    void inputMeantForTheWaitingBoxNeverAnswersTheBoxAfterIt() {
        const std::string path = file("a.gs0");
        writeFile(path, saveStateBytes(51, 1));
        MainForm form({.dialog = &m_dialog, .programEnd = &m_end});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.commands().openFile(path);
        form.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(QStringLiteral("9"));
        std::optional<ByteFile> holder = lockedElsewhere(path);
        QVERIFY(holder);
        bool pressed = false;
        bool stayedAfterEsc = false;
        bool answeredLater = false;
        QElapsedTimer since;
        QTimer act;
        connect(&act, &QTimer::timeout, [&] {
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
        QVERIFY(pressed);
        QVERIFY(stayedAfterEsc);
        QVERIFY(answeredLater);
        QCOMPARE(readFile(path), saveStateBytes(51, 9));
    }

    // Work that need not wait runs at once on the window's thread, with no thread made for it.
    // Work that must wait is stopped where it says so, before it holds the lock, and runs once
    // more from the start on a thread of its own: it is done once, even when the lock comes free
    // just as the wait begins.
    void workRunsOnTheWindowsThreadUnlessItMustWaitAndIsDoneOnce() {
        struct Case {
            const char* what;
            bool locked;
            bool onTheWindowsThread;
        };
        const Case cases[] = {
            {"a file no one holds", false, true},
            {"a lock let go as the wait begins", true, false},
        };
        QtWaitRunner waits(m_form.get());
        for (const Case& c : cases) {
            const std::string path = file("a.gs0");
            writeFile(path, saveStateBytes(51, 1));
            std::optional<ByteFile> holder;
            if (c.locked)
                QVERIFY2((holder = lockedElsewhere(path)), c.what);
            int saved = 0;
            int runs = 0;
            std::thread::id savedOn;
            waits.run("\"a.gs0\"", [&](std::stop_token stop, std::function<void()> waiting) {
                ++runs;
                SaveOptions options;
                options.waiting.stop = stop;
                options.waiting.started = [&holder, &waiting] {
                    holder.reset();
                    waiting();
                };
                if (SaveState(path, FieldUpdate{std::nullopt, 9}, options)) {
                    ++saved;
                    savedOn = std::this_thread::get_id();
                }
            });
            QVERIFY2(saved == 1, c.what);
            QVERIFY2(runs == (c.onTheWindowsThread ? 1 : 2), c.what);
            QVERIFY2((savedOn == std::this_thread::get_id()) == c.onTheWindowsThread, c.what);
            QCOMPARE(readFile(path), saveStateBytes(51, 9));
        }
    }

    // While a save waits for another program's lock, the window's events go on (a timer keeps
    // firing), the cursor is busy and a box says what is waited for. Cancel ends the wait and
    // writes nothing; once the lock is released, the save completes.
    void aSaveWaitingForALockNeverFreezesTheWindow() {
        const std::string path = file("a.gs0");
        const auto original = saveStateBytes(51, 1);
        for (const bool cancel : {true, false}) {
            const QByteArray where = cancel ? "Cancel" : "released";
            writeFile(path, original);
            m_messages = {};
            m_form->commands().openFile(path);
            text2()->setText(QStringLiteral("9"));
            std::optional<ByteFile> holder = lockedElsewhere(path);
            QVERIFY(holder);
            int ticks = 0;
            QTimer ticker;
            connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
            ticker.start(10);
            QString shownText;
            bool busyCursor = false;
            int ticksSeen = 0;
            QTimer act;
            connect(&act, &QTimer::timeout, [&] {
                auto* box = m_form->findChild<QMessageBox*>(QStringLiteral("WaitingBox"));
                if (!box || !box->isVisible() || ticks < 20)
                    return;
                act.stop();
                ticksSeen = ticks;
                shownText = box->text();
                busyCursor = QGuiApplication::overrideCursor() &&
                             QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
                if (cancel)
                    box->button(QMessageBox::Cancel)->click();
                else
                    holder.reset();
            });
            act.start(20);
            click("Command1"); // returns once the save is over
            act.stop();
            ticker.stop();
            QVERIFY2(ticksSeen >= 20, where);
            QCOMPARE(shownText,
                     QString::fromStdString("Waiting for \"" + path + "\" to be released."));
            QVERIFY2(busyCursor, where);
            QVERIFY2(!QGuiApplication::overrideCursor(), where);
            holder.reset();
            if (cancel) {
                QVERIFY2(m_messages.messages.empty(), where);
                QCOMPARE(readFile(path), original);
            } else {
                QCOMPARE(m_messages.messages.size(), std::size_t{1});
                QCOMPARE(m_messages.messages[0].prompt, std::string("Saved!"));
                QCOMPARE(readFile(path), saveStateBytes(51, 9));
            }
        }
    }

    // Closing the window while a save waits ends the wait, writes nothing, then ends the program.
    void closingWhileASaveWaitsEndsTheWaitFirst() {
        const std::string path = file("a.gs0");
        const auto original = saveStateBytes(51, 1);
        writeFile(path, original);
        m_form->commands().openFile(path);
        text2()->setText(QStringLiteral("9"));
        std::optional<ByteFile> holder = lockedElsewhere(path);
        QVERIFY(holder);
        QTimer act;
        connect(&act, &QTimer::timeout, [&] {
            auto* box = m_form->findChild<QMessageBox*>(QStringLiteral("WaitingBox"));
            if (!box || !box->isVisible())
                return;
            act.stop();
            click("Command1"); // no second save meanwhile
            trigger("MenuFileLoad");
            QVERIFY(!m_form->close());
            QCOMPARE(m_end.ended, 0);
        });
        act.start(20);
        click("Command1");
        QCOMPARE(m_end.ended, 1);
        QCOMPARE(m_dialog.shown, 0);
        QVERIFY(m_messages.messages.empty());
        holder.reset();
        QCOMPARE(readFile(path), original);
    }

    // "%00" in a dropped address is a zero byte, which would cut the name short and open
    // another file: it is refused, naming the whole name.
    void aDroppedNameHoldingAZeroByteIsRefused() {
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
        QTRY_COMPARE(m_messages.messages.size(), std::size_t{1});
        QCOMPARE(m_messages.messages[0].prompt,
                 "Cannot open \"" + path +
                     "\\0.not-this-one.gs0\": a file name cannot hold a zero byte (shown here "
                     "as \\0)");
        QCOMPARE(m_form->commands().currentFile(), std::string());
        QCOMPARE(text1()->text(), QString());
        click("Command1");
        QCOMPARE(readFile(path), saveStateBytes(5, 3));
    }

    // The dialog shows "y\xff.gs0" (not UTF-8) as "y\uFFFD.gs0", the very text of the valid name
    // "y\xef\xbf\xbd.gs0" beside it: which one was picked cannot be told, and the message says
    // so, and how to open either.
    void aNameTheDialogShowsLikeAnotherIsRefusedSayingWhy() {
        const std::string valid = file("y\xef\xbf\xbd.gs0");
        writeFile(valid, saveStateBytes(5, 3));
        writeFile(file("y\xff.gs0"), saveStateBytes(6, 3));
        auto picked = exactLocalPath(QString::fromStdString(valid));
        QVERIFY(!picked.has_value());
        QCOMPARE(picked.error().message(),
                 "Cannot open \"" + valid +
                     "\": another name in its folder reads the same in this dialog, so which "
                     "file was picked cannot be told; to open either, give it on the command "
                     "line (quenmoor FILE) or drop it on the window");
        QVERIFY(picked.error().message().find("not valid UTF-8") == std::string::npos);
    }

    void boxesTakeAnyTextOfAnyLength() {
        const QString longText(100000, QLatin1Char('z'));
        text1()->setText(longText);
        QCOMPARE(text1()->text(), longText);
    }
};

QTEST_MAIN(MainFormTest)
#include "main_form_test.moc"
