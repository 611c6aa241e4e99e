#include "wire/channel.h"

#include <QElapsedTimer>
#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

using wire::Channel;
using Clock = std::chrono::steady_clock;

class ChannelTest : public QObject {
    Q_OBJECT

private slots:
    // A wait for an answer ends at its deadline, whether the peer is silent or keeps
    // sending bytes that never make a line; and as soon as the answer comes.
    void waitKeepsItsDeadline_data() {
        QTest::addColumn<QByteArray>("sent"); // by the peer during the wait
        QTest::addColumn<bool>("answered");
        QTest::newRow("silent") << QByteArray() << false;
        QTest::newRow("part of a line") << QByteArray("clic") << false;
        QTest::newRow("a line that is no message") << QByteArray("nonsense\n") << false;
        QTest::newRow("the answer") << QByteArray("ready\n") << true;
    }
    void waitKeepsItsDeadline() {
        QFETCH(QByteArray, sent);
        QFETCH(bool, answered);
        int pair[2];
        QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0);
        Channel channel(pair[0]);
        bool ready = false;
        channel.onMessage = [&](const wire::Packet &m) {
            ready = ready || m.verb == wire::Verb::Ready;
        };
        if (!sent.isEmpty())
            QVERIFY(::send(pair[1], sent.data(), sent.size(), MSG_NOSIGNAL) == sent.size());
        QElapsedTimer clock;
        clock.start();
        const bool done =
            channel.waitUntil([&] { return ready; }, Clock::now() + std::chrono::milliseconds(400));
        const qint64 took = clock.elapsed();
        QCOMPARE(done, answered);
        if (answered)
            QVERIFY2(took < 200, qPrintable(QString::number(took)));
        else
            QVERIFY2(took >= 390 && took < 1000, qPrintable(QString::number(took)));
        ::close(pair[1]);
    }
};

QTEST_GUILESS_MAIN(ChannelTest)
#include "channel_test.moc"
