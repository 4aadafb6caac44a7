#include "ui/qt/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "core/save_state_fields.h"
#include "editor/font_fitting.h"
#include "editor/long_text.h"
#include "platform/folder.h"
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

// Whether a control's text in `font` fits its rectangle, as the style lays the control out.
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

// The frame's caption sits above the topmost control within it, and within the frame's width.
bool fitsFrame(const QGroupBox* frame, int topWithin, const QFont& font) {
    constexpr int kCaptionRoom = 16; // its indent, the gaps beside it and a little to spare
    return FrameBox::captionHeight(font) <= topWithin &&
           QFontMetrics(font).horizontalAdvance(frame->title()) + kCaptionRoom <= frame->width();
}

// A font size in quarter points, the steps in which the window's font is made smaller.
constexpr int kQuartersPerPoint = 4;

} // namespace

bool MainForm::fits(const ControlDescription& described, const QFont& font) const {
    switch (described.kind) {
    case ControlKind::Frame: {
        int topWithin = control(described.id)->height();
        for (const ControlDescription& other : kMainForm.controls)
            if (other.within == described.id)
                topWithin = std::min(topWithin, control(other.id)->y());
        return fitsFrame(control<QGroupBox>(described.id), topWithin, font);
    }
    case ControlKind::Label:
        return fitsLabel(control<QLabel>(described.id), font);
    case ControlKind::TextBox:
        return fitsBox(control<QLineEdit>(described.id), font);
    case ControlKind::Button:
        return fitsButton(control<QPushButton>(described.id), font);
    }
    return true;
}

QFont MainForm::fittingFont(QFont font) const {
    qreal points = font.pointSizeF();
    if (points <= 0) // a font given in pixels: the same in points at this screen's resolution
        points = font.pixelSize() * 72.0 / logicalDpiY();
    // The user's own size first, then each quarter point below it.
    const int wanted = static_cast<int>(std::ceil(points * kQuartersPerPoint));
    const auto at = [&](int quarters) {
        return quarters == wanted ? points : qreal(quarters) / kQuartersPerPoint;
    };
    const int quarters =
        fittingFontSize(wanted, kSmallestFontPoints * kQuartersPerPoint, [&](int size) {
            font.setPointSizeF(at(size));
            return std::ranges::all_of(kMainForm.controls,
                                       [&](const ControlDescription& c) { return fits(c, font); });
        });
    font.setPointSizeF(at(quarters));
    return font;
}

MainForm::MainForm(const GivenPrompts& given, QWidget* parent)
    : QMainWindow(parent), m_own(this),
      m_commands(*this, given.dialog ? *given.dialog : m_own.dialog,
                 given.messages ? *given.messages : m_own.messages,
                 given.programEnd ? *given.programEnd : m_own.programEnd,
                 given.waits ? *given.waits : m_own.waits, *this),
      m_follow([this](std::optional<std::chrono::milliseconds> after) {
          if (after)
              m_lookTimer.start(*after);
          else
              m_lookTimer.stop();
      }) {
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
    QMenu* menu = menuBar()->addMenu(text(kMainForm.menu.caption));
    menu->setObjectName(text(kMainForm.menu.name));
    for (const MenuItemDescription& item : kMainForm.menu.items) {
        QAction* action = menu->addAction(text(item.caption));
        action->setObjectName(text(item.name));
        m_menuItems[static_cast<std::size_t>(item.id)] = action;
    }
}

void MainForm::createControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client);
    const auto make = [this, client](const ControlDescription& described) {
        QWidget* parent = described.within ? control(*described.within) : client;
        m_controls[static_cast<std::size_t>(described.id)] = makeControl(described, parent);
    };
    // A frame first, so the controls within it can be made inside it; the window's other
    // controls, made after it, lie above it.
    for (const ControlDescription& described : kMainForm.controls)
        if (described.kind == ControlKind::Frame)
            make(described);
    for (const ControlDescription& described : kMainForm.controls)
        if (described.kind != ControlKind::Frame)
            make(described);
    placeControls();
    for (const Field& field : kFields) // a screen reader names each box by its label
        box(field.id)->setAccessibleName(control<QLabel>(kMainForm.label(field.id).id)->text());
    setTabOrder();
}

void MainForm::setTabOrder() {
    QWidget* previous = nullptr;
    for (int tab = 0;; ++tab) {
        const auto next = std::ranges::find(kMainForm.controls, tab, &ControlDescription::tabIndex);
        if (next == kMainForm.controls.end())
            break;
        if (previous)
            QWidget::setTabOrder(previous, control(next->id));
        else
            control(next->id)->setFocus();
        previous = control(next->id);
    }
}

void MainForm::placeControls() {
    QWidget* client = centralWidget();
    client->setFixedSize(pixelsFrom({0, 0, kMainForm.clientWidth, kMainForm.clientHeight}).size());
    // The description places every control in the client area; Qt, in its parent (placed first).
    for (const ControlDescription& described : kMainForm.controls) {
        QRect place = pixelsFrom(described.place);
        if (described.within)
            place.translate(-pixelsFrom(kMainForm[*described.within].place).topLeft());
        control(described.id)->setGeometry(place);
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
    const auto item = [this](MenuItemId id) { return m_menuItems[static_cast<std::size_t>(id)]; };
    connect(item(MenuItemId::MenuFileLoad), &QAction::triggered, this,
            [this] { m_commands.MenuFileLoad_Click(); });
    connect(item(MenuItemId::MenuFileExit), &QAction::triggered, this,
            [this] { m_commands.MenuFileExit_Click(); });
    connect(control<QPushButton>(ControlId::Command1), &QPushButton::clicked, this,
            [this] { m_commands.Command1_Click(); });
    // "Cancel" has no action of its own.
    for (const Field& field : kFields)
        connect(box(field.id), &QLineEdit::textChanged, this, [this, id = field.id] {
            if (!m_settingText)
                m_commands.fieldEdited(id);
        });
    m_lookTimer.setSingleShot(true);
    connect(&m_lookTimer, &QTimer::timeout, this, [this] {
        watchAgain();
        m_follow.timerFired();
    });
}

QLineEdit* MainForm::box(FieldId field) const {
    return control<QLineEdit>(kMainForm.box(field).id);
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
    // Which file "Save!" writes to, over the frame and the boxes, and what is true of it now.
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
    for (const ControlDescription& described : kMainForm.controls)
        if (described.kind == ControlKind::Frame || described.kind == ControlKind::TextBox)
            control(described.id)->setToolTip(tip);
}

void MainForm::watch(const std::string& file, Changed changed) {
    m_watchedFile = file;
    if (file.empty()) {
        if (m_changes)
            m_changes->watchOnly({});
        m_follow.follow({});
        return;
    }
    if (!m_changes)
        startWatching();
    watchAgain();
    m_follow.follow(std::move(changed));
}

void MainForm::startWatching() {
    auto made = ChangeWatch::make();
    if (!made) // the file is still looked at now and then
        return;
    m_changes.emplace(std::move(*made));
    auto* told = new QSocketNotifier(m_changes->descriptor(), QSocketNotifier::Read, this);
    connect(told, &QSocketNotifier::activated, this, [this] {
        if (!m_changes->takeNews())
            return;
        watchAgain();
        m_follow.changed();
    });
}

void MainForm::watchAgain() {
    // A watch follows the file or folder it was set on, not its name: after a rename over the
    // file, a removal and a new file, or the same done to its folder, the names are watched
    // anew (the folder's watch tells of the first two; the commands look at a name that leads
    // nowhere again and again, and each look comes here). The folder's own folder is watched
    // too: a watch of a folder is not told when it is renamed.
    if (!m_changes || m_watchedFile.empty())
        return;
    const std::string folder = folderOf(m_watchedFile);
    m_changes->watchOnly({m_watchedFile, folder, folderOf(folder)});
}

void MainForm::closeEvent(QCloseEvent* event) {
    // While a save or load waits, closing ends the wait first (nothing written, nothing loaded);
    // the program then ends.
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
