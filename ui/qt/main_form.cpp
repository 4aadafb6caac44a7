#include "ui/qt/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <limits>
#include <string_view>

#include "core/save_state_fields.h"
#include "editor/long_text.h"
#include "ui/qt/file_names.h"
#include "ui/qt/frame_box.h"

namespace quenmoor {
namespace {

QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A control of the window's description, its place still to be given.
QWidget* makeControl(const ControlDescription& control, QWidget* parent) {
    const QString caption = text(control.caption);
    QWidget* widget = nullptr;
    switch (control.kind) {
    case ControlKind::Frame:
        widget = new FrameBox(caption, parent);
        break;
    case ControlKind::Label: {
        auto* label = new QLabel(parent);
        label->setTextFormat(Qt::PlainText);
        label->setText(caption);
        widget = label;
        break;
    }
    case ControlKind::TextBox: {
        auto* box = new QLineEdit(parent);
        box->setMaxLength(std::numeric_limits<int>::max()); // any text is kept until a save
        box->setAcceptDrops(false); // a dropped file goes to the window, not into the text
        widget = box;
        break;
    }
    case ControlKind::Button: {
        auto* button = new QPushButton(caption, parent);
        // Enter presses the focused button, as in a dialog; neither is the window's default.
        button->setAutoDefault(true);
        button->setDefault(false);
        widget = button;
        break;
    }
    }
    widget->setObjectName(text(control.name));
    return widget;
}

// Whether a text in `font` fits its control's rectangle, as the style lays the control out.
bool fitsLabel(const QLabel* label, const QFont& font) {
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(label->text()) <= label->width() &&
           metrics.height() <= label->height();
}

bool fitsButton(const QPushButton* button, const QFont& font) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QSize text = QFontMetrics(font).size(Qt::TextShowMnemonic, button->text());
    return text.width() <= contents.width() && text.height() <= contents.height();
}

bool fitsBox(const QLineEdit* box, const QFont& font) {
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
    const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
    const QFontMetrics metrics(font);
    constexpr int kTextMargin = 2; // a line edit's own margin either side of its text
    return metrics.horizontalAdvance(QStringLiteral("255")) + 2 * kTextMargin <= contents.width() &&
           metrics.height() <= contents.height();
}

} // namespace

QFont MainForm::fittingFont(QFont font) const {
    // The layout's rectangles are fixed; the user's font is kept where every text fits in them,
    // and otherwise made smaller, for every control alike, so the window looks of one piece.
    const auto fits = [this](const QFont& f) {
        const QFontMetrics metrics(f);
        // The frame's caption sits above the first box and within the frame's width.
        if (FrameBox::captionHeight(f) > Text1->y() ||
            metrics.horizontalAdvance(Frame1->title()) + 16 > Frame1->width())
            return false;
        return fitsLabel(Label1, f) && fitsLabel(Label2, f) && fitsBox(Text1, f) &&
               fitsBox(Text2, f) && fitsButton(Command1, f) && fitsButton(Command2, f);
    };
    constexpr qreal kSmallest = 5.0;
    qreal points = font.pointSizeF();
    if (points <= 0) // a font given in pixels: the same in points at this screen's resolution
        points = font.pixelSize() * 72.0 / logicalDpiY();
    font.setPointSizeF(points);
    while (!fits(font) && points > kSmallest) {
        points = std::max(kSmallest, points - 0.25);
        font.setPointSizeF(points);
    }
    return font;
}

MainForm::MainForm(OpenFileDialog& commonDialog, MessageBox& messages, ProgramEnd& programEnd,
                   WaitRunner& waits, QWidget* parent)
    : QMainWindow(parent), m_commands(*this, commonDialog, messages, programEnd, waits, *this) {
    setObjectName(text(kMainForm.name));
    setWindowTitle(text(kMainForm.caption));
    setAcceptDrops(true);
    createMenu();
    createControls();
    // The window is exactly as large as its menu bar and client area, and stays so.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connectCommands();
}

QRect MainForm::pixelsFrom(const TwipsRect& twips) const {
    const int dpiX = logicalDpiX();
    const int dpiY = logicalDpiY();
    return {pixelsFromTwips(twips.left, dpiX), pixelsFromTwips(twips.top, dpiY),
            pixelsFromTwips(twips.width, dpiX), pixelsFromTwips(twips.height, dpiY)};
}

void MainForm::createMenu() {
    // Access keys only (Alt+F, then L or X): no shortcuts.
    MenuFile = menuBar()->addMenu(text(kMainForm.menu.caption));
    MenuFile->setObjectName(text(kMainForm.menu.name));
    for (const MenuItemDescription& item : kMainForm.menu.items) {
        QAction* action = MenuFile->addAction(text(item.caption));
        action->setObjectName(text(item.name));
        (item.id == MenuItemId::MenuFileLoad ? MenuFileLoad : MenuFileExit) = action;
    }
}

void MainForm::createControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client);

    const auto make = [this, client](const ControlDescription& control) {
        QWidget* parent =
            control.within ? m_controls[static_cast<std::size_t>(*control.within)] : client;
        m_controls[static_cast<std::size_t>(control.id)] = makeControl(control, parent);
    };
    // A frame first, so the controls within it can be made inside it; the window's other
    // controls, made after it, lie above it.
    for (const ControlDescription& control : kMainForm.controls)
        if (control.kind == ControlKind::Frame)
            make(control);
    for (const ControlDescription& control : kMainForm.controls)
        if (control.kind != ControlKind::Frame)
            make(control);

    const auto widget = [this](ControlId id) { return m_controls[static_cast<std::size_t>(id)]; };
    Frame1 = static_cast<QGroupBox*>(widget(ControlId::Frame1));
    Label1 = static_cast<QLabel*>(widget(ControlId::Label1));
    Label2 = static_cast<QLabel*>(widget(ControlId::Label2));
    Text1 = static_cast<QLineEdit*>(widget(ControlId::Text1));
    Text2 = static_cast<QLineEdit*>(widget(ControlId::Text2));
    Command1 = static_cast<QPushButton*>(widget(ControlId::Command1));
    Command2 = static_cast<QPushButton*>(widget(ControlId::Command2));

    placeControls();
    for (const Field& field : kFields) // a screen reader names each box by its label
        box(field.id)->setAccessibleName(
            static_cast<QLabel*>(widget(kMainForm.label(field.id).id))->text());
    QWidget* previous = nullptr;
    for (int tab = 0;; ++tab) {
        const auto next = std::ranges::find(kMainForm.controls, tab, &ControlDescription::tabIndex);
        if (next == kMainForm.controls.end())
            break;
        if (previous)
            setTabOrder(previous, widget(next->id));
        else
            widget(next->id)->setFocus();
        previous = widget(next->id);
    }
}

void MainForm::placeControls() {
    QWidget* client = centralWidget();
    client->setFixedSize(pixelsFrom({0, 0, kMainForm.clientWidth, kMainForm.clientHeight}).size());
    // The description places every control in the client area; Qt, in its parent (placed first).
    for (const ControlDescription& control : kMainForm.controls) {
        QRect place = pixelsFrom(control.place);
        if (control.within)
            place.translate(-pixelsFrom(kMainForm[*control.within].place).topLeft());
        m_controls[static_cast<std::size_t>(control.id)]->setGeometry(place);
    }
    client->setFont(fittingFont(QApplication::font()));
}

bool MainForm::event(QEvent* event) {
    // On a screen of another DPI (where Qt does not scale the window itself), the layout is
    // made again at that DPI, as on Windows.
    if (event->type() == QEvent::ScreenChangeInternal && centralWidget())
        placeControls();
    return QMainWindow::event(event);
}

void MainForm::connectCommands() {
    connect(MenuFileLoad, &QAction::triggered, this, [this] { m_commands.MenuFileLoad_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { m_commands.Command1_Click(); });
    connect(MenuFileExit, &QAction::triggered, this, [this] { m_commands.MenuFileExit_Click(); });
    // "Cancel" has no action of its own.
    for (const Field& field : kFields)
        connect(box(field.id), &QLineEdit::textChanged, this, [this, id = field.id] {
            if (!m_settingText)
                m_commands.fieldEdited(id);
        });
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        watchAgain();
        if (m_fileChanged && !m_fileChanged())
            m_settle.start(kRetry);
    });
}

QLineEdit* MainForm::box(FieldId field) const {
    return static_cast<QLineEdit*>(m_controls[static_cast<std::size_t>(kMainForm.box(field).id)]);
}

std::string MainForm::fieldText(FieldId field) const {
    return box(field)->text().toStdString();
}

void MainForm::setFieldText(FieldId field, const std::string& text) {
    m_settingText = true;
    box(field)->setText(QString::fromStdString(text));
    m_settingText = false;
}

void MainForm::focusField(FieldId field) {
    box(field)->setFocus(Qt::OtherFocusReason);
    box(field)->selectAll();
}

void MainForm::afterCurrentEvent(std::function<void()> work) {
    QTimer::singleShot(0, this, std::move(work));
}

void MainForm::showCurrentFile(const std::string& file, std::string_view note) {
    // Which file "Save!" writes to, over the frame and both boxes, and what is true of it now.
    // Tooltips guess at markup, so the name goes in as escaped text that keeps its blanks.
    // A long name is broken into lines, so the tip fits the screen.
    const QString name = QFile::decodeName(QByteArray::fromStdString(withLongRunsBroken(file)));
    QString tip;
    if (!file.empty()) {
        tip = QStringLiteral("<p style='white-space:pre'>") + name.toHtmlEscaped() +
              QStringLiteral("</p>");
        if (!note.empty())
            tip += QStringLiteral("<p>") + text(note).toHtmlEscaped() + QStringLiteral("</p>");
    }
    for (QWidget* widget : {static_cast<QWidget*>(Frame1), static_cast<QWidget*>(Text1),
                            static_cast<QWidget*>(Text2)})
        widget->setToolTip(tip);
}

void MainForm::watch(const std::string& file, Changed changed) {
    m_fileChanged = std::move(changed);
    m_settle.stop();
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        const auto onChange = [this] {
            watchAgain();
            if (!m_settle.isActive())
                m_settle.start(kSettle);
        };
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, onChange);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, onChange);
        connect(&m_lookAgain, &QTimer::timeout, this, [this] {
            if (!m_settle.isActive())
                m_settle.start(0);
        });
    }
    m_lookAgain.stop();
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    m_watchedFile = file.empty() ? QString() : QFile::decodeName(QByteArray::fromStdString(file));
    if (m_watchedFile.isEmpty())
        return;
    watchAgain();
    m_lookAgain.start(kLookAgain);
}

void MainForm::watchAgain() {
    // A watch follows the file or folder it was set on, not its name: after a rename over the
    // file, a removal and a new file, or the same done to its folder, the names are watched
    // anew (the folder's watch tells of the first two; the commands look at a name that leads
    // nowhere again and again, and each look comes here).
    if (m_watchedFile.isEmpty())
        return;
    // The folder's own folder too: a watch of a folder is not told when it is renamed.
    const QString folder = QFileInfo(m_watchedFile).absolutePath();
    const QString above = QFileInfo(folder).absolutePath();
    for (const QString& path : {m_watchedFile, folder, above}) {
        if (m_watcher->files().contains(path) || m_watcher->directories().contains(path))
            m_watcher->removePath(path);
        if (QFileInfo::exists(path))
            m_watcher->addPath(path);
    }
}

void MainForm::closeEvent(QCloseEvent* event) {
    // While a save waits, closing ends the wait first (nothing written); the program then ends.
    if (m_commands.busy()) {
        event->ignore();
        m_commands.MenuFileExit_Click();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainForm::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile())
        event->acceptProposedAction();
}

void MainForm::dropEvent(QDropEvent* event) {
    auto dropped = droppedFile(*event->mimeData());
    if (dropped && dropped->empty())
        return;
    event->acceptProposedAction();
    // Loaded once the drop is over, so an error box does not run inside the drag session.
    if (dropped)
        m_commands.openFileLater(std::move(*dropped));
    else
        afterCurrentEvent(
            [this, error = dropped.error()] { m_commands.showError(error.message()); });
}

} // namespace quenmoor
