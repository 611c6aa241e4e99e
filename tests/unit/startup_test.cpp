#include "game_fixture.h"

#include <QDir>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The reason a window gives a game it plays here, the service not answering.
const QString serviceDown = QStringLiteral("il servizio dei record non è in funzione");
const QString notice = QStringLiteral(
    "Puoi giocare, ma il record di questa partita non potrà essere registrato: il servizio dei "
    "record non è in funzione.");

// A socket bound at path and not listening, as a stopped socket unit can leave it.
int boundSocket(const QString &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", qPrintable(path));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        qFatal("cannot bind %s", qPrintable(path));
    return fd;
}

QStringList entries(const QString &path) {
    return QDir(path).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void withoutTheService_data() {
        QTest::addColumn<int>("socket"); // 0 none, 1 bound, 2 listening
        QTest::newRow("no socket") << 0;
        QTest::newRow("a socket that refuses") << 1;
        // Back since the window gave up on it: the game played here saves nothing, so it
        // asks nothing of it.
        QTest::newRow("a socket that listens again") << 2;
    }
    // Where the service could not be reached the game still starts: the record as the files
    // hold it, and one plain box after the greeting saying why it cannot be saved.
    void withoutTheService() {
        QFETCH(int, socket);
        GameFixture game;
        QTemporaryDir elsewhere;
        const QString socketPath = elsewhere.filePath(QStringLiteral("memoria-record.socket"));
        game.unsavable = serviceDown;
        const int fd = socket > 0 ? boundSocket(socketPath) : -1;
        if (socket == 2)
            QVERIFY(::listen(fd, 4) == 0);
        game.writeRecord(QStringLiteral("tris.txt"), "3\r\n");
        game.writeRecord(QStringLiteral("ntris.txt"), "Bea\r\n");
        game.start();
        if (socket == 2) {
            // No connection waits to be accepted.
            pollfd asked{fd, POLLIN, 0};
            QCOMPARE(::poll(&asked, 1, 0), 0);
        }
        if (fd >= 0)
            ::close(fd);
        QVERIFY(game.ending.statuses.isEmpty());
        QCOMPARE(game.dialogs.texts(),
                 (QStringList{QStringLiteral(" Anna vediamo se sei un vero campione  "), notice}));
        QCOMPARE(game.dialogs.messages.last().icon, Message::Icon::None);
        QCOMPARE(game.dialogs.messages.last().title, QStringLiteral("Memoria"));
        QCOMPARE(game.caption(Label::lblpunti), QStringLiteral("3\r\n"));
        QCOMPARE(game.caption(Label::lblnome), QStringLiteral("Bea\r\n"));
        QCOMPARE(game.caption(Label::lblconto), QStringLiteral("00:15:00"));
        QVERIFY(game.state().Timer1Enabled);
        // It plays.
        game.click(0);
        QVERIFY(game.faceUp(0));
    }

    // No files, and no service to create them: no record yet, and nothing is made.
    void withoutTheServiceNorFiles() {
        GameFixture game;
        game.unsavable = serviceDown;
        const QString missing = game.recordFile(QStringLiteral("records"));
        game.start(missing);
        QVERIFY(game.ending.statuses.isEmpty());
        QCOMPARE(game.dialogs.texts().last(), notice);
        QCOMPARE(game.caption(Label::lblpunti), QString());
        QCOMPARE(game.caption(Label::lblnome), QString());
        QCOMPARE(entries(game.dir.path()), QStringList());
    }

    // A record file that cannot be read stops the game as ever, service or not.
    void unreadableFileWithoutTheService() {
        GameFixture game;
        game.unsavable = serviceDown;
        QVERIFY(QDir(game.dir.path()).mkdir(QStringLiteral("tris.txt")));
        game.start();
        QCOMPARE(game.ending.statuses, QList<int>{1});
        const Message box = game.dialogs.messages.last();
        QCOMPARE(box.icon, Message::Icon::Critical);
        QCOMPARE(box.text, QStringLiteral("Problema con il file dei record\n%1\n\nnon è un file "
                                          "normale")
                               .arg(game.recordFile(QStringLiteral("tris.txt"))));
        QVERIFY(!game.dialogs.texts().contains(notice));
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
