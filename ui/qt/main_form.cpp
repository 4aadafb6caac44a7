#include "ui/qt/main_form.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <limits>

#include "core/save_state_fields.h"
#include "ui/qt/file_names.h"

namespace quenmoor {
namespace {

// The layout is kept in pixels at 96 dots per inch (15 twips to a pixel).
constexpr QRect kClientArea(0, 0, 274, 103);

template <class Widget, class... Args>
Widget* makeControl(const char* name, QWidget* parent, const QRect& geometry, Args&&... args) {
    auto* widget = new Widget(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

// The layout was drawn for a font smaller than most desktops' default; labels that would be
// clipped in their fixed rectangles get a smaller size of the same font instead, both alike.
void fitTextToWidth(std::initializer_list<QLabel*> labels) {
    QFont font = (*labels.begin())->font();
    auto clipped = [&] {
        for (QLabel* label : labels)
            if (QFontMetrics(font).horizontalAdvance(label->text()) > label->width())
                return true;
        return false;
    };
    while (clipped() && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    for (QLabel* label : labels)
        label->setFont(font);
}

} // namespace

MainForm::MainForm(OpenFileDialog& commonDialog, MessageBox& messages, ProgramEnd& programEnd,
                   QWidget* parent)
    : QMainWindow(parent), m_commands(*this, commonDialog, messages, programEnd) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Quenmoor 1.0"));
    setAcceptDrops(true);

    MenuFile = menuBar()->addMenu(QStringLiteral("&File"));
    MenuFile->setObjectName(QStringLiteral("MenuFile"));
    MenuFileLoad = MenuFile->addAction(QStringLiteral("&Load"));
    MenuFileLoad->setObjectName(QStringLiteral("MenuFileLoad"));
    MenuFileExit = MenuFile->addAction(QStringLiteral("E&xit"));
    MenuFileExit->setObjectName(QStringLiteral("MenuFileExit"));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(kClientArea.size());
    setCentralWidget(client);

    Frame1 = makeControl<QGroupBox>("Frame1", client, {8, 8, 257, 89},
                                    QStringLiteral("Fantastic Dizzy "));
    Label1 = makeControl<QLabel>("Label1", Frame1, {8, 24, 49, 17});
    Label2 = makeControl<QLabel>("Label2", Frame1, {8, 48, 49, 17});
    QLabel* labels[] = {Label1, Label2};
    for (const Field& field : kFields) {
        labels[index(field.id)]->setTextFormat(Qt::PlainText);
        labels[index(field.id)]->setText(
            QString::fromUtf8(field.label.data(), static_cast<qsizetype>(field.label.size())));
    }
    Text1 = makeControl<QLineEdit>("Text1", Frame1, {64, 16, 41, 19});
    Text2 = makeControl<QLineEdit>("Text2", Frame1, {64, 40, 41, 19});
    // The buttons sit inside the frame's rectangle but belong to the window, drawn above it.
    Command1 =
        makeControl<QPushButton>("Command1", client, {128, 24, 57, 25}, QStringLiteral("Save!"));
    Command2 =
        makeControl<QPushButton>("Command2", client, {128, 56, 57, 25}, QStringLiteral("Cancel"));
    Command1->raise();
    Command2->raise();

    for (QLineEdit* box : {Text1, Text2}) {
        box->setMaxLength(std::numeric_limits<int>::max()); // any text is kept until a save
        box->setAcceptDrops(false); // a dropped file goes to the window, not into the text
    }
    fitTextToWidth({Label1, Label2});
    Text1->setAccessibleName(Label1->text());
    Text2->setAccessibleName(Label2->text());
    for (QPushButton* button : {Command1, Command2}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Command1);
    setTabOrder(Command1, Command2);
    Text1->setFocus();

    // The window is exactly as large as its menu bar and client area, and stays so.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(MenuFileLoad, &QAction::triggered, this, [this] { m_commands.MenuFileLoad_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { m_commands.Command1_Click(); });
    connect(MenuFileExit, &QAction::triggered, this, [this] { m_commands.MenuFileExit_Click(); });
    // "Cancel" has no action of its own.
}

QLineEdit* MainForm::box(FieldId field) const {
    return field == FieldId::StarsLeft ? Text1 : Text2;
}

std::string MainForm::fieldText(FieldId field) const {
    return box(field)->text().toStdString();
}

void MainForm::setFieldText(FieldId field, const std::string& text) {
    box(field)->setText(QString::fromStdString(text));
}

void MainForm::focusField(FieldId field) {
    box(field)->setFocus(Qt::OtherFocusReason);
    box(field)->selectAll();
}

void MainForm::afterCurrentEvent(std::function<void()> work) {
    QTimer::singleShot(0, this, std::move(work));
}

void MainForm::currentFileChanged(const std::string& file) {
    (void)file;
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
