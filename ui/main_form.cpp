#include "ui/main_form.h"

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
#include <QUrl>
#include <limits>

#include "core/save_state.h"
#include "core/save_state_fields.h"
#include "ui/file_names.h"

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
    : QMainWindow(parent), CommonDialog1(commonDialog), m_messages(messages),
      m_programEnd(programEnd) {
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
    Label1 = makeControl<QLabel>("Label1", Frame1, {8, 24, 49, 17},
                                 QString::fromUtf8(field(FieldId::StarsLeft).label));
    Label2 = makeControl<QLabel>("Label2", Frame1, {8, 48, 49, 17},
                                 QString::fromUtf8(field(FieldId::Lives).label));
    for (QLabel* label : {Label1, Label2})
        label->setTextFormat(Qt::PlainText);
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

    CommonDialog1.setFilter(kFilter);
    connect(MenuFileLoad, &QAction::triggered, this, &MainForm::MenuFileLoad_Click);
    connect(Command1, &QPushButton::clicked, this, &MainForm::Command1_Click);
    connect(MenuFileExit, &QAction::triggered, this, &MainForm::MenuFileExit_Click);
    // "Cancel" has no action of its own.
}

void MainForm::MenuFileLoad_Click() {
    // A cancelled dialog changes nothing: the file and the typed values stay as they were.
    auto chosen = CommonDialog1.showOpen();
    if (!chosen) {
        showError(chosen.error().message());
        return;
    }
    if (*chosen)
        openFile(CommonDialog1.fileName());
}

void MainForm::openFile(const std::string& fileName) {
    if (fileName.empty())
        return;
    // The file becomes current only once its values are shown, so "Save!" never writes the
    // values of one file into another.
    if (LoadState(fileName))
        CurrentFile = fileName;
}

void MainForm::Command1_Click() {
    if (CurrentFile.empty())
        return;
    SaveState(CurrentFile);
}

void MainForm::MenuFileExit_Click() {
    m_programEnd.end();
}

bool MainForm::LoadState(const std::string& fileName) {
    auto loaded = quenmoor::LoadState(fileName);
    if (!loaded) {
        showError(loaded.error().message());
        return false;
    }
    const FieldTexts texts = toTexts(loaded->values);
    Text1->setText(QString::fromStdString(texts[index(FieldId::StarsLeft)]));
    Text2->setText(QString::fromStdString(texts[index(FieldId::Lives)]));
    return true;
}

void MainForm::SaveState(const std::string& fileName) {
    const std::string starsLeft = Text1->text().toStdString();
    const std::string lives = Text2->text().toStdString();
    auto update = ParseFieldTexts({starsLeft, lives});
    if (!update) {
        // A value's message names the field; the file it was meant for is named here.
        showError("Cannot save " + Error::quoted(fileName) + ": " + update.error().message());
        return;
    }
    auto saved = quenmoor::SaveState(fileName, *update);
    if (!saved) {
        showError(saved.error().message());
        return;
    }
    m_messages.show("Saved!", kTitle, MessageBox::Icon::Exclamation);
}

void MainForm::showError(const std::string& message) {
    m_messages.show(message, kTitle, MessageBox::Icon::Critical);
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
    QMetaObject::invokeMethod(
        this,
        [this, dropped = std::move(dropped)] {
            if (!dropped)
                showError(dropped.error().message());
            else
                openFile(*dropped);
        },
        Qt::QueuedConnection);
}

} // namespace quenmoor
