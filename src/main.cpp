#include "game/form1.h"
#include "platform/application.h"
#include "platform/commandline.h"
#include "platform/qtseams.h"
#include "service/remotegame.h"
#include "window/mainwindow.h"
#include "window/pictures.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

int showAndRun(QApplication &app, auto &game) {
    app.setWindowIcon(applicationIcon());
    MainWindow window(game);
    QString problem;
    window.setSchoolTexts(readSchoolTexts(QStringLiteral(MEMORIA_SCHOOL_FILE), &problem));
    if (!problem.isEmpty())
        std::fprintf(stderr, "memoria: %s: uso i testi predefiniti\n", qPrintable(problem));
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char *argv[]) {
    if (const auto status = handleCommandLine(argc, argv))
        return *status;
    const auto app = startApplication(argc, argv);
    setUpApplication(*app);

    QtDialogs dialogs;
    SystemRandom random;
    ProcessEnding ending;
    const RecordPlace records{QStringLiteral(MEMORIA_RECORD_DIR),
                              QStringLiteral(MEMORIA_RECORD_SOCKET)};

    // Installed, the game is played in the record service, so that a record means a game
    // was played; the name prompt comes first, while the service starts.
    if (!records.service.isEmpty()) {
        remote::RemoteGame played(dialogs, ending, records.service);
        // The prompt shows first, as fast as any window; the service starts while the name
        // is typed.
        QTimer::singleShot(0, app.get(), [&] { played.open(); });
        const QString name = dialogs.inputBox(Form1::namePrompt(), Form1::applicationTitle(),
                                              records::maxNameLength);
        const auto started = played.start(name);
        if (started == remote::RemoteGame::Started::Ready)
            return showAndRun(*app, played);
        remote::NamedDialogs named(dialogs, name);
        // The game plays here, as the record files allow, and the box after the greeting
        // says why its record cannot be saved: no service, or another game of this account.
        const RecordPlace here =
            started == remote::RemoteGame::Started::Busy
                ? RecordPlace{records.directory, records.service,
                              QStringLiteral(
                                  "stai già giocando un'altra partita su questo computer")}
                : records;
        Form1 game(named, random, ending, here);
        game.Form_Load();
        return showAndRun(*app, game);
    }

    Form1 game(dialogs, random, ending, records);
    // The name prompt comes first, as fast as any window; the board is built behind it.
    game.Form_Load();
    return showAndRun(*app, game);
}
