// The baseline for start-up time and memory: a bare Qt Widgets program that shows an empty main
// window of the editor's size, and nothing else.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare Window"));
    window.menuBar()->addMenu(QStringLiteral("&File"));
    auto* client = new QWidget(&window);
    client->setFixedSize(274, 103);
    window.setCentralWidget(client);
    window.show();
    return QApplication::exec();
}
