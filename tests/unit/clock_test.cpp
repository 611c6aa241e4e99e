/*
 * Drives the game's countdown by calling Timer1_Timer() by hand, one call for each second of game
 * time. The table checks the bare arithmetic; the other tests run a whole form and read the clock
 * label, the dialog texts and the recorded exit statuses. The label takes part in the logic: its
 * text decides the end, while the time counted down is kept apart from it, so writing the label
 * brings the end without 900 ticks.
 */
#include "game_fixture.h"

#include "game/timeleft.h"

class ClockTest : public QObject {
    Q_OBJECT

    static int goodbyes(const GameFixture &game) {
        return int(game.dialogs.texts().filter(QStringLiteral("Ciao a presto")).size());
    }

private slots:
    void countDown_data() {
        QTest::addColumn<int>("ore");
        QTest::addColumn<int>("minuti");
        QTest::addColumn<int>("secondi");
        QTest::addColumn<QString>("after");
        QTest::newRow("first tick") << 0 << 15 << 0 << "00:14:59";
        QTest::newRow("minute boundary") << 0 << 14 << 0 << "00:13:59";
        // The borrow runs through two fields: no minutes to take from, so the hour gives 59
        // minutes and 59 seconds.
        QTest::newRow("hour boundary") << 1 << 0 << 0 << "00:59:59";
        QTest::newRow("two seconds left") << 0 << 0 << 2 << "00:00:01";
        QTest::newRow("one second left") << 0 << 0 << 1 << "00:00:00";
        QTest::newRow("within a minute") << 0 << 7 << 31 << "00:07:30";
    }
    void countDown() {
        QFETCH(int, ore);
        QFETCH(int, minuti);
        QFETCH(int, secondi);
        QFETCH(QString, after);
        // Without the leading :: the name would find this test slot, not the free function.
        QCOMPARE(clockText(::countDown({ore, minuti, float(secondi)})), after);
    }

    // The 900th tick shows 00:00:00 and the 901st ends the game; never a negative time
    // nor 60 seconds on the way.
    void fifteenMinutes() {
        GameFixture game;
        game.start();
        const auto display = [&] { return game.caption(Label::lblconto); };
        for (int tick = 1; tick <= 900; ++tick) {
            game.form->Timer1_Timer();
            const QString text = display();
            QVERIFY2(!text.contains(u'-') && !text.endsWith(QStringLiteral(":60")),
                     qPrintable(text));
            if (tick == 1)
                QCOMPARE(text, QStringLiteral("00:14:59"));
        }
        QCOMPARE(display(), QStringLiteral("00:00:00"));
        QCOMPARE(goodbyes(game), 0);
        QVERIFY(game.ending.statuses.isEmpty());

        game.form->Timer1_Timer();
        QCOMPARE(goodbyes(game), 1);
        QCOMPARE(game.ending.statuses, QList<int>{0});
        QCOMPARE(display(), QStringLiteral("00:00:00"));
    }

    // Only the exact text ends the game.
    void nearlyZeroIsNotTheEnd() {
        GameFixture game;
        game.start();
        // The same time with a one-digit hour. The tick then shows 00:14:59, so it counted from
        // the form's own time and not from this text.
        FormProbe::setLabel(*game.form, Label::lblconto, QStringLiteral("0:00:00"));
        game.form->Timer1_Timer();
        QCOMPARE(goodbyes(game), 0);
        QCOMPARE(game.caption(Label::lblconto), QStringLiteral("00:14:59"));
    }

    // The clock goes on ticking under the goodbye box, but opens no second one.
    void oneGoodbyeOnly() {
        GameFixture game;
        // Runs while a box is open, so the tick and the exit press below arrive inside the
        // goodbye, before the outer tick has returned.
        game.dialogs.answer = [&](const Message &message) {
            if (message.text.startsWith(QStringLiteral("Ciao"))) {
                game.form->Timer1_Timer();
                game.form->cmdexit_Click();
            }
            return Dialogs::Answer::Ok;
        };
        game.start();
        FormProbe::setLabel(*game.form, Label::lblconto, QStringLiteral("00:00:00"));
        game.form->Timer1_Timer();
        QCOMPARE(goodbyes(game), 1);
        // The word belongs to the exit question: the press under the goodbye asked nothing.
        QVERIFY(game.dialogs.texts().filter(QStringLiteral("lasciarmi")).isEmpty());
        QCOMPARE(game.ending.statuses, QList<int>{0});
    }

    // The clock is off while the name prompt and the greeting are open, and on after.
    void clockStopsForTheStartUpDialogs() {
        GameFixture game;
        QList<bool> running;
        game.dialogs.whileOpen = [&] { running << game.state().Timer1Enabled; };
        // Form_Load() is called separately, so the clock can be seen running before it opens the
        // two dialogs.
        game.create();
        QVERIFY(game.state().Timer1Enabled);
        game.form->Form_Load();
        QCOMPARE(running, (QList<bool>{false, false})); // the prompt, the greeting
        QVERIFY(game.state().Timer1Enabled);
    }
};

QTEST_MAIN(ClockTest)
#include "clock_test.moc"
