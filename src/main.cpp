#include "client/play.h"
#include "platform/application.h"
#include "platform/commandline.h"
#include "platform/qtseams.h"
#include "window/mainwindow.h"
#include "window/pictures.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[]) {
    if (const auto status = handleCommandLine(argc, argv))
        return *status;
    const auto app = startApplication(argc, argv);
    setUpApplication(*app);

    QtDialogs dialogs;
    SystemRandom random;
    ProcessEnding ending;
    // Installed, the game is played in the record service, so that a record means a game
    // was played; in the build tree, here.
    client::Play play(dialogs, random, ending, QStringLiteral(MEMORIA_RECORD_DIR),
                      QStringLiteral(MEMORIA_RECORD_SOCKET));
    PlayedGame &game = play.start();

    app->setWindowIcon(applicationIcon());
    MainWindow window(game);
    QString problem;
    window.setSchoolTexts(readSchoolTexts(QStringLiteral(MEMORIA_SCHOOL_FILE), &problem));
    if (!problem.isEmpty())
        std::fprintf(stderr, "memoria: %s: uso i testi predefiniti\n", qPrintable(problem));
    window.show();
    return app->exec();
}
