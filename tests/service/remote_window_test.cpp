#include "served_window.h"
#include "window_fixture.h"

#include "game/pace.h"
#include "client/play.h"
#include "client/remotegame.h"
#include "platform/systemseams.h"

#include <QElapsedTimer>

#include <atomic>

using recordtest::Directory;
using recordtest::ServedWindow;
using recordtest::Service;

namespace {

// Plays the window's board by what it shows, as a player with a good memory: clicks with
// the mouse until a board is completed. Returns each click's time, in nanoseconds.
QList<qint64> playBoard(MainWindow &window, const PlayedGame &game) {
    std::array<int, cardCount> faces{};
    QList<qint64> times;
    const auto click = [&](int card) {
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(window.card(card), Qt::LeftButton);
        times << clock.nsecsElapsed();
        if (game.state().CMDOK[card].picture.isFace())
            faces[card] = game.state().CMDOK[card].picture.number;
    };
    const auto inPlay = [&](int i) { return game.state().CMDOK[i].enabled; };
    const auto pick = [&](int after) {
        for (int i = 0; i < cardCount; ++i) {
            if (!inPlay(i) || !faces[i] || i == after)
                continue;
            if (after >= 0 && faces[i] == faces[after])
                return i;
            for (int j = 0; after < 0 && j < cardCount; ++j) {
                if (j != i && inPlay(j) && faces[j] == faces[i])
                    return i;
            }
        }
        for (int i = 0; i < cardCount; ++i) {
            if (i != after && inPlay(i) && !faces[i])
                return i;
        }
        for (int i = 0; i < cardCount; ++i) {
            if (i != after && inPlay(i))
                return i;
        }
        return 0;
    };
    const QString before = game.state()[Label::lblconto1];
    for (int turn = 0; turn < 100 && game.state()[Label::lblconto1] == before; ++turn) {
        const int a = pick(-1);
        click(a);
        click(pick(a));
    }
    return times;
}

qint64 mean(const QList<qint64> &times) {
    qint64 sum = 0;
    for (const qint64 t : times)
        sum += t;
    return times.isEmpty() ? 0 : sum / times.size();
}

} // namespace

class RemoteWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The window plays a game in the service as it plays one of its own: the greeting, a
    // board by mouse, the clock ticking, the exit and the record; no value ever reaches it.
    void windowPlaysInTheService() {
        ServedWindow served;
        auto &[dir, service, dialogs, ending] = served;
        client::RemoteGame game(dialogs, ending, QString::fromStdString(service.socket));
        QVERIFY(game.open());
        QCOMPARE(game.start(QStringLiteral("Giò")), client::RemoteGame::Started::Ready);
        QCOMPARE(dialogs.prompts, QStringList()); // asked by the window, before
        QCOMPARE(dialogs.texts(), QStringList{" Giò vediamo se sei un vero campione  "});
        QCOMPARE(dialogs.messages.first().nameAt, 1);
        QCOMPARE(dialogs.messages.first().nameLength, 3);

        QElapsedTimer played;
        played.start();
        MainWindow window(game);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(),
                 QStringLiteral(" Allena la tua memoria e che la forza sia con te!"));
        QVERIFY(window.hasBackgroundPicture());
        const QList<qint64> remoteTimes = playBoard(window, game);
        QCOMPARE(game.state()[Label::lblconto1], QStringLiteral("1"));
        QCOMPARE(game.score(), 1);
        for (int i = 0; i < cardCount; ++i) {
            QCOMPARE(game.state().CMDOK[i].caption, QString());
            QCOMPARE(window.card(i)->text(), QString());
        }
        QTRY_COMPARE_WITH_TIMEOUT(game.state()[Label::lblconto], QStringLiteral("00:14:59"), 3000);
        QCOMPARE(game.timeLeft(), (TimeLeft{0, 14, 59}));

        // The same board in the window's own process, for the time of a click.
        WindowGame local;
        local.random.addBoard(4, inOrder, reversed);
        local.startShown();
        const QList<qint64> localTimes = playBoard(*local.window, *local.played);
        qInfo("a click, window act to state drawn: in the service %.3f ms (slowest %.3f), in "
              "the window's process %.3f ms, over %lld and %lld clicks",
              mean(remoteTimes) / 1e6,
              *std::max_element(remoteTimes.begin(), remoteTimes.end()) / 1e6,
              mean(localTimes) / 1e6, qlonglong(remoteTimes.size()), qlonglong(localTimes.size()));

        // Played at a hand's pace, or the record would not be kept.
        QTest::qWait(int(std::max<qint64>(0, remoteTimes.size() * 1000 / pace::maxCardsPerSecond +
                                                 300 - played.elapsed())));
        dialogs.answer = [](const Message &m) {
            return m.buttons == Message::Buttons::YesNo ? Dialogs::Answer::Yes
                                                        : Dialogs::Answer::Ok;
        };
        QTest::mouseClick(window.findChild<QAbstractButton *>(QStringLiteral("cmdexit")),
                          Qt::LeftButton);
        QTRY_COMPARE(ending.statuses, QList<int>{0});
        QCOMPARE(dialogs.texts().mid(1),
                 (QStringList{"Vuoi veramente lasciarmi  ?",
                              "Ok ho registrato il tuo record, C A M P I O N E\""}));
        service.settle();
        QCOMPARE(Directory::bytesOf(dir.file(records::scoreName)), std::string("1\r\n"));
    }

    // The window marks the cards as the service tells it, deriving nothing: the first card
    // of a pair waits unmarked, a pair found is marked found, and no other card is.
    void marksAsTheServiceTells() {
        ServedWindow served;
        auto &[dir, service, dialogs, ending] = served;
        client::RemoteGame game(dialogs, ending, QString::fromStdString(service.socket));
        QVERIFY(game.open());
        QCOMPARE(game.start(QStringLiteral("Anna")), client::RemoteGame::Started::Ready);
        MainWindow window(game);
        int twin = -1;
        for (int j = 1; j < cardCount && twin < 0; ++j) {
            QTest::mouseClick(window.card(0), Qt::LeftButton);
            QCOMPARE(game.firstCard(), std::optional<int>(0));
            QVERIFY(!window.card(0)->isFound());
            QTest::mouseClick(window.card(j), Qt::LeftButton);
            if (game.found(j))
                twin = j;
        }
        QVERIFY(twin > 0);
        for (int i = 0; i < cardCount; ++i)
            QCOMPARE(window.card(i)->isFound(), i == 0 || i == twin);
        QVERIFY(window.card(twin)->accessibleName().contains(QStringLiteral("trovata")));
    }

    // Past its bound the service ends the game without the window, which hears the end;
    // a service that breaks off instead gets one critical box that names it, and status 1.
    void serviceEndsOrBreaksOff() {
        Directory dir;
        dir.make();
        {
            Service service(dir.path, {}, {}, {"1", "1"});
            FakeDialogs dialogs;
            RecordingEnding ending;
            client::RemoteGame game(dialogs, ending, QString::fromStdString(service.socket));
            QVERIFY(game.open());
            QCOMPARE(game.start(QStringLiteral("Anna")), client::RemoteGame::Started::Ready);
            QTRY_COMPARE_WITH_TIMEOUT(ending.statuses, QList<int>{0}, 5000);
        }

        const std::string socket = dir.file("muto.socket");
        const int listener = recordtest::listeningSocket(socket);
        std::thread breaking([listener] {
            const int connection = ::accept(listener, nullptr, nullptr);
            std::string heard;
            char buffer[256];
            while (heard.find("name") == std::string::npos) {
                const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                heard.append(buffer, std::size_t(got));
            }
            (void)!::send(connection, "ready\n", 6, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::close(connection);
        });
        FakeDialogs dialogs;
        RecordingEnding ending;
        client::RemoteGame game(dialogs, ending, QString::fromStdString(socket));
        QVERIFY(game.open());
        QCOMPARE(game.start(QStringLiteral("Anna")), client::RemoteGame::Started::Ready);
        QTRY_COMPARE_WITH_TIMEOUT(ending.statuses, QList<int>{1}, 5000);
        breaking.join();
        ::close(listener);
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.messages.first().icon == Message::Icon::Critical);
        QCOMPARE(dialogs.texts().first(), "Problema con il servizio dei record\n" +
                                              QString::fromStdString(socket) +
                                              "\n\nil servizio dei record si è interrotto");
    }

    void failsBeforeTheGame_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<int>("leastMs");
        QTest::addColumn<int>("mostMs");
        // Tried again for 1.5 s: a socket being restarted.
        QTest::newRow("missing") << "missing" << 1400 << 3000;
        QTest::newRow("refusing") << "refusing" << 1400 << 3000;
        // The door closes what it does not admit.
        QTest::newRow("dropped after accepting") << "dropping" << 0 << 1000;
        QTest::newRow("silent") << "silent" << 14000 << 17000;
    }
    // A service that fails before the game began never ends the window: it plays without
    // the record (main's local game and its box), no box from here, no end.
    void failsBeforeTheGame() {
        QFETCH(QString, service);
        QFETCH(int, leastMs);
        QFETCH(int, mostMs);
        const QTemporaryDir tmp;
        const std::string socket = tmp.path().toStdString() + "/record.socket";
        int listener = -1;
        std::atomic<bool> done = false;
        std::thread door;
        if (service == "refusing") {
            listener = recordtest::listeningSocket(socket);
            ::close(listener); // the file stays, and no one listens
            listener = -1;
        } else if (service != "missing") {
            listener = recordtest::listeningSocket(socket);
            door = std::thread([&, listener] {
                std::vector<int> held;
                while (!done) {
                    pollfd ready{listener, POLLIN, 0};
                    if (::poll(&ready, 1, 50) != 1)
                        continue;
                    const int connection = ::accept(listener, nullptr, nullptr);
                    if (service == "dropping")
                        ::close(connection);
                    else
                        held.push_back(connection);
                }
                for (const int fd : held)
                    ::close(fd);
            });
        }
        FakeDialogs dialogs;
        RecordingEnding ending;
        QElapsedTimer clock;
        clock.start();
        client::RemoteGame game(dialogs, ending, QString::fromStdString(socket));
        game.open();
        QTest::qWait(200); // the prompt open
        QCOMPARE(game.start(QStringLiteral("Anna")), client::RemoteGame::Started::Unavailable);
        const qint64 took = clock.elapsed();
        QVERIFY2(took >= leastMs && took <= mostMs, QByteArray::number(took));
        done = true;
        if (door.joinable())
            door.join();
        if (listener >= 0)
            ::close(listener);
        QCOMPARE(dialogs.messages.size(), 0);
        QCOMPARE(ending.statuses, QList<int>());
    }

    // A socket that comes back within the 1.5 s, as a restarted one does, starts the game.
    void socketComingBack() {
        Directory dir;
        dir.make();
        const QTemporaryDir tmp;
        const std::string path = tmp.path().toStdString() + "/record.socket";
        std::unique_ptr<Service> service; // outlives the game, which ends its connection
        FakeDialogs dialogs;
        RecordingEnding ending;
        client::RemoteGame game(dialogs, ending, QString::fromStdString(path));
        QVERIFY(!game.open());
        QTest::qWait(300); // tried from the prompt's event loop
        // And from start(), the name typed before the socket is back.
        std::thread restarted([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            service = std::make_unique<Service>(dir.path, std::vector<std::string>{}, path);
        });
        const auto started = game.start(QStringLiteral("Anna"));
        restarted.join();
        QCOMPARE(started, client::RemoteGame::Started::Ready);
        QCOMPARE(ending.statuses, QList<int>());
    }

    // A name typed after the service gave up waiting for it still starts a game.
    void slowNameStartsAGame() {
        ServedWindow served(std::vector<std::string>{"1", "60"});
        auto &[dir, service, dialogs, ending] = served;
        client::RemoteGame game(dialogs, ending, QString::fromStdString(service.socket));
        QVERIFY(game.open());
        QTest::qWait(2000); // the prompt open, the service's wait for the name over
        QCOMPARE(game.start(QStringLiteral("Anna")), client::RemoteGame::Started::Ready);
        QCOMPARE(dialogs.texts(), QStringList{" Anna vediamo se sei un vero campione  "});
        QCOMPARE(ending.statuses, QList<int>());
    }

    // A second game of the same account is told so before it shows anything.
    void secondGameIsBusy() {
        ServedWindow served;
        auto &[dir, service, dialogs, ending] = served;
        client::RemoteGame first(dialogs, ending, QString::fromStdString(service.socket));
        QVERIFY(first.open());
        QCOMPARE(first.start(QStringLiteral("Anna")), client::RemoteGame::Started::Ready);
        client::RemoteGame second(dialogs, ending, QString::fromStdString(service.socket));
        QVERIFY(second.open());
        QCOMPARE(second.start(QStringLiteral("Anna")), client::RemoteGame::Started::Busy);
        QCOMPARE(ending.statuses, QList<int>());
    }

    // Where the game is played is chosen once: in the service when it answers, else here,
    // with the name typed once and one box saying why the record cannot be saved.
    void whereTheGameIsPlayed_data() {
        QTest::addColumn<QString>("service"); // up, busy (another game of this account), none
        QTest::addColumn<QString>("unsavable");
        QTest::newRow("the service answers") << "up" << QString();
        QTest::newRow("another game of this account") << "busy" << client::Play::otherGame();
        QTest::newRow("no service") << "none" << client::Play::serviceDown();
    }
    void whereTheGameIsPlayed() {
        QFETCH(QString, service);
        QFETCH(QString, unsavable);
        ServedWindow served;
        auto &[dir, running, dialogs, ending] = served;
        SystemRandom random;
        client::RemoteGame first(dialogs, ending, QString::fromStdString(running.socket));
        if (service == u"busy") {
            QVERIFY(first.open());
            QCOMPARE(first.start(QStringLiteral("Anna")), client::RemoteGame::Started::Ready);
            dialogs.messages.clear();
        }
        const QString socket = service == u"none" ? QString::fromStdString(dir.file("no.socket"))
                                                  : QString::fromStdString(running.socket);
        client::Play play(dialogs, random, ending, QString::fromStdString(dir.path), socket);
        PlayedGame &game = play.start();
        QStringList texts{QStringLiteral(" Anna vediamo se sei un vero campione  ")};
        if (!unsavable.isEmpty())
            texts << QStringLiteral("Puoi giocare, ma il record di questa partita non potrà "
                                    "essere registrato: %1.")
                         .arg(unsavable);
        QCOMPARE(dialogs.texts(), texts);
        QCOMPARE(dialogs.prompts, QStringList{QStringLiteral("Come ti chiami?")});
        // Played in the service, no card's value reaches the window.
        QCOMPARE(game.state().CMDOK[0].caption.isEmpty(), unsavable.isEmpty());
        QCOMPARE(game.CMDOK_Click(0).turn, Turn::FirstCard);
        QCOMPARE(ending.statuses, QList<int>());
    }
};

QTEST_MAIN(RemoteWindowTest)
#include "remote_window_test.moc"
