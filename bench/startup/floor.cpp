// The floor of what any Qt Widgets program costs to start and to idle: one window with
// 24 buttons and a label, nothing loaded, no timer.
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Floor"));
    auto *grid = new QGridLayout(&window);
    for (int i = 0; i < 24; ++i)
        grid->addWidget(new QPushButton(QString::number(i + 1), &window), i / 6, i % 6);
    grid->addWidget(new QLabel(QStringLiteral("Qt Widgets"), &window), 4, 0, 1, 6);
    window.show();
    return app.exec();
}
