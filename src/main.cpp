#include "game/form1.h"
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
    Form1 game(dialogs, random, ending,
               {QStringLiteral(MEMORIA_RECORD_DIR), QStringLiteral(MEMORIA_RECORD_SOCKET)});
    // The name prompt comes first, as fast as any window; the board is built behind it.
    game.Form_Load();
    app->setWindowIcon(applicationIcon());
    MainWindow window(game);
    QString problem;
    window.setSchoolTexts(readSchoolTexts(QStringLiteral(MEMORIA_SCHOOL_FILE), &problem));
    if (!problem.isEmpty())
        std::fprintf(stderr, "memoria: %s: uso i testi predefiniti\n", qPrintable(problem));
    window.show();
    return app->exec();
}
