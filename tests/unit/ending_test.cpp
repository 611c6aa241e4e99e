/*
 * Plays scripted games to their end and checks what is left behind: the two record files, the
 * boxes shown and the exit status. A test usually calls prepared() to fill the files and play some
 * boards, sets how dialogs are answered, then leaves by the exit button or by time. The number of
 * boards completed is the score compared with tris.txt; ntris.txt holds the name that goes with
 * it. Answers are set after prepared() where they must not touch the start-up dialogs.
 */
#include "game_fixture.h"

#include <QDir>

namespace {

// Compared as whole strings, so the double space here and the lone quote at the end of the next
// text count.
const QString question = QStringLiteral("Vuoi veramente lasciarmi  ?");
const QString saved = QStringLiteral("Ok ho registrato il tuo record, C A M P I O N E\"");

// Plays `boards` boards to completion, each dealt in order so that card i pairs with 12 + i.
void complete(GameFixture &game, int boards) {
    // Seven pairs are enough, because a board is complete once cards 0 to 6 are found. The last
    // click also deals the next board, so the loop can go straight on.
    for (int b = 0; b < boards; ++b) {
        for (int i = 0; i <= 6; ++i)
            game.findPair(i);
    }
}

GameFixture *prepared(GameFixture &game, const QByteArray &score, const QByteArray &holder,
                      int boards) {
    // One board more than will be played: completing a board deals another at once. For 2 boards
    // three are queued, two to play and one left on the table; for 0 the single one serves the
    // start.
    for (int b = 0; b <= boards; ++b)
        game.random.addOrderedBoard(3);
    game.writeRecord(QStringLiteral("tris.txt"), score);
    game.writeRecord(QStringLiteral("ntris.txt"), holder);
    game.start();
    complete(game, boards);
    return &game;
}

void answerYes(GameFixture &game) {
    // Only a Yes/No box gets Yes; the others have just Ok to give.
    game.dialogs.answer = [](const Message &m) {
        return m.buttons == Message::Buttons::YesNo ? Dialogs::Answer::Yes : Dialogs::Answer::Ok;
    };
}

void timeOut(GameFixture &game) {
    game.timeOut();
}

// The two ways out: the exit button (its question answered by the test) or the time.
void leave(GameFixture &game, bool byExit) {
    if (byExit)
        game.form->cmdexit_Click();
    else
        timeOut(game);
}

} // namespace

class EndingTest : public QObject {
    Q_OBJECT

private slots:
    void recordCheck_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<int>("boards");
        QTest::addColumn<bool>("beaten");
        QTest::newRow("1 against 2") << QByteArray("1\r\n") << 2 << true;
        QTest::newRow("a tie") << QByteArray("2\r\n") << 2 << false;
        QTest::newRow("empty files, score 1") << QByteArray() << 1 << true;
        // Text without a leading number reads as 0, so one board beats it.
        QTest::newRow("no number, score 1") << QByteArray("campione\r\n") << 1 << true;
        // A negative record counts as it stands: 0 is higher than -1, so even a game without a
        // finished board sets a record.
        QTest::newRow("negative, no board") << QByteArray("-1\r\n") << 0 << true;
        QTest::newRow("3 CR LF against 2") << QByteArray("3\r\n") << 2 << false;
        QTest::newRow("nothing against no board") << QByteArray() << 0 << false;
        // Rounded to 3, the record would tie with the score and stand.
        QTest::newRow("2.6 is beaten by 3, not rounded up") << QByteArray("2.6\r\n") << 3 << true;
        QTest::newRow("a fraction too small for a double is 0")
            << QByteArray("0.") + QByteArray(400, '0') + "1\r\n"
            << 1 << true;
    }
    // On both ways out, only a strictly higher score is saved, and the program ends.
    void recordCheck() {
        QFETCH(QByteArray, record);
        QFETCH(int, boards);
        QFETCH(bool, beaten);
        // A new game for each way out, since the first pass has ended its own and may have
        // rewritten the files.
        for (bool byExit : {true, false}) {
            GameFixture game;
            prepared(game, record, "Bea\r\n", boards);
            answerYes(game);
            leave(game, byExit);
            const QByteArray score = QByteArray::number(boards) + "\r\n";
            // A record that stands must keep its exact bytes, so the empty and the oddly written
            // ones are not tidied up either.
            QCOMPARE(game.readRecord(QStringLiteral("tris.txt")), beaten ? score : record);
            // Anna is the name the fixture gives at the prompt unless a test sets another.
            QCOMPARE(game.readRecord(QStringLiteral("ntris.txt")), beaten ? "Anna\r\n" : "Bea\r\n");
            QCOMPARE(game.dialogs.texts().contains(saved), beaten);
            QCOMPARE(game.ending.statuses, QList<int>{0});
            QCOMPARE(game.caption(Label::lblconto1), QString::number(boards));
        }
    }

    void emptyNameIsSavedAsAnEmptyLine() {
        GameFixture game;
        // Has to come before prepared(), which starts the game and so answers the name prompt.
        game.dialogs.name.clear();
        prepared(game, "", "", 1);
        timeOut(game);
        QCOMPARE(game.dialogs.texts().filter(QStringLiteral("Ciao")),
                 QStringList{QStringLiteral("Ciao a presto. Ore ")});
        QCOMPARE(game.readRecord(QStringLiteral("tris.txt")), "1\r\n");
        QCOMPARE(game.readRecord(QStringLiteral("ntris.txt")), "\r\n");
        QCOMPARE(game.dialogs.texts().last(), saved);
        QCOMPARE(game.dialogs.messages.last().title, QStringLiteral("Memoria"));
    }

    void exitQuestion() {
        GameFixture game;
        // No answer is set, and the fixture's default does not accept the exit. The game goes on,
        // and the question is still the last message.
        prepared(game, "5\r\n", "Bea\r\n", 1);
        game.form->cmdexit_Click();
        const Message asked = game.dialogs.messages.last();
        QCOMPARE(asked.text, question);
        QCOMPARE(asked.title, QStringLiteral("Uscire dal programma"));
        QCOMPARE(asked.buttons, Message::Buttons::YesNo);
        QCOMPARE(asked.icon, Message::Icon::Question);
        QVERIFY(asked.defaultNo);
    }

    // No changes nothing: the board, the clock and the files stay, and play goes on.
    void exitAnsweredNo() {
        GameFixture game;
        prepared(game, "5\r\n", "Bea\r\n", 0);
        // Leaves half a pair open and the clock one second down, so that a reset of either would
        // show afterwards.
        game.click(4);
        game.form->Timer1_Timer();
        game.form->cmdexit_Click();
        QVERIFY(game.ending.statuses.isEmpty());
        QCOMPARE(game.caption(Label::lblconto1), QString());
        QCOMPARE(game.caption(Label::lblconto), QStringLiteral("00:14:59"));
        QVERIFY(!game.card(4).enabled);
        QCOMPARE(game.faceUpCount(), 1);
        QCOMPARE(game.readRecord(QStringLiteral("tris.txt")), "5\r\n");
        // Card 16 is the twin of card 4 (12 + 4). A counter of 2 shows that the card turned before
        // the question was still waiting for its partner.
        game.click(16);
        QCOMPARE(game.state().lblcelle, QStringLiteral("2"));
        game.form->Timer1_Timer();
        QCOMPARE(game.caption(Label::lblconto), QStringLiteral("00:14:58"));
    }

    // Closing the window while the exit question is open asks nothing more.
    void oneQuestionAtATime() {
        GameFixture game;
        prepared(game, "", "", 0);
        game.dialogs.answer = [&](const Message &m) {
            // Presses exit again from inside the open question. The bound on messages ends the
            // recursion if that press did open another question, so a failure shows as a wrong
            // count and not as endless nesting.
            if (m.buttons == Message::Buttons::YesNo && game.dialogs.messages.size() < 4)
                game.form->cmdexit_Click();
            return Dialogs::Answer::No;
        };
        game.form->cmdexit_Click();
        QCOMPARE(game.dialogs.texts().count(question), 1);
        game.form->cmdexit_Click(); // answered: the next press asks again
        QCOMPARE(game.dialogs.texts().count(question), 2);
        QVERIFY(game.ending.statuses.isEmpty());
    }

    // Time running out under the exit question ends the game from there, once.
    void timeOutDuringTheQuestion() {
        GameFixture game;
        prepared(game, "", "", 1);
        // Set by hand so that the next tick, made inside the question, finds the time already
        // over.
        FormProbe::setLabel(*game.form, Label::lblconto, QStringLiteral("00:00:00"));
        game.dialogs.answer = [&](const Message &m) {
            if (m.buttons == Message::Buttons::YesNo) {
                game.form->Timer1_Timer();
                // By now the tick has said goodbye, saved and ended the game. This Yes goes back
                // to the exit press still in progress, which must not do any of it again.
                return Dialogs::Answer::Yes;
            }
            return Dialogs::Answer::Ok;
        };
        game.form->cmdexit_Click();
        QCOMPARE(game.dialogs.texts().filter(QStringLiteral("Ciao")).size(), 1);
        QCOMPARE(game.dialogs.texts().count(saved), 1);
        QCOMPARE(game.ending.statuses, QList<int>{0});
        QCOMPARE(game.readRecord(QStringLiteral("tris.txt")), "1\r\n");
    }

    void failedSave_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("a directory in place of the name file") << "directory";
        QTest::newRow("a directory that refuses the write") << "read-only";
    }
    // The old record stays whole in both files; one critical box names the file; the
    // program ends with a failure status and says nothing of a record.
    void failedSave() {
        QFETCH(QString, how);
        GameFixture game;
        prepared(game, "1\r\n", "Bea\r\n", 2);
        answerYes(game);
        QString named;
        if (how == u"directory") {
            QVERIFY(QFile::remove(game.recordFile(QStringLiteral("ntris.txt"))));
            // The inner directory keeps ntris.txt from being empty, so it cannot be removed as an
            // empty directory to make room for the file.
            QVERIFY(QDir(game.dir.path()).mkpath(QStringLiteral("ntris.txt/inside")));
            named = QStringLiteral("ntris.txt");
        } else {
            // Without write permission on the directory its files can still be read, but none can
            // be created, renamed or removed there.
            QFile::setPermissions(game.dir.path(), QFile::ReadOwner | QFile::ExeOwner);
            named = QStringLiteral("tris.txt");
        }
        game.form->cmdexit_Click();
        // Restored before the first check, because a failing QCOMPARE returns at once and would
        // leave the directory locked.
        QFile::setPermissions(game.dir.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // Holds in the directory case too, where only the name file is blocked: score and name are
        // saved together or not at all.
        QCOMPARE(game.readRecord(QStringLiteral("tris.txt")), "1\r\n");
        if (how == u"read-only")
            QCOMPARE(game.readRecord(QStringLiteral("ntris.txt")), "Bea\r\n");
        QCOMPARE(game.ending.statuses, QList<int>{1});
        const Message box = game.dialogs.messages.last();
        QCOMPARE(box.icon, Message::Icon::Critical);
        QVERIFY2(box.text.contains(named), qPrintable(box.text));
        QVERIFY(!game.dialogs.texts().contains(saved));
        // Nothing left behind: no temporary file, no half of a new record.
        QStringList expected{QStringLiteral("memoria.lock"), QStringLiteral("tris.txt")};
        // Position 1 keeps the name order of the listing. In the other case ntris.txt is a
        // directory, which QDir::Files leaves out.
        if (how == u"read-only")
            expected.insert(1, QStringLiteral("ntris.txt"));
        QCOMPARE(QDir(game.dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    }

    void withoutTheService_data() {
        QTest::addColumn<int>("boards");
        QTest::addColumn<bool>("byExit");
        QTest::newRow("a beaten record, by exit") << 2 << true;
        QTest::newRow("a beaten record, on time-out") << 2 << false;
        QTest::newRow("the record stands") << 1 << true;
    }
    // A game that started without the service ends as any other: a beaten record gets a
    // plain box saying it could not be saved, nothing is written, and the status is 0.
    void withoutTheService() {
        QFETCH(int, boards);
        QFETCH(bool, byExit);
        GameFixture game;
        // Set before the start, since the game has to begin without the service. The closing
        // message repeats this reason after its colon.
        game.unsavable = QStringLiteral("il servizio dei record non è in funzione");
        prepared(game, "1\r\n", "Bea\r\n", boards);
        answerYes(game);
        // Marks where the start-up boxes end, so that only those shown while leaving are compared.
        const qsizetype before = game.dialogs.messages.size();
        leave(game, byExit);
        QStringList shown = game.dialogs.texts().mid(before);
        // The question depends on the way out. With it and the goodbye removed, one expected list
        // serves both ways.
        shown.removeAll(question);
        shown.removeAll(QStringLiteral("Ciao a presto. Ore Anna"));
        const QString unsaved = QStringLiteral(
            "Hai battuto il record, ma non ho potuto registrarlo: il servizio dei record non "
            "è in funzione.");
        QCOMPARE(shown, boards > 1 ? QStringList{unsaved} : QStringList());
        // No critical icon and status 0, unlike a save that was tried and failed.
        if (boards > 1)
            QCOMPARE(game.dialogs.messages.last().icon, Message::Icon::None);
        QCOMPARE(game.ending.statuses, QList<int>{0});
        QCOMPARE(game.readRecord(QStringLiteral("tris.txt")), "1\r\n");
        QCOMPARE(game.readRecord(QStringLiteral("ntris.txt")), "Bea\r\n");
    }

    // A pasted name may hold controls: they never reach a record file, the rest does.
    void controlsLeaveTheSavedName() {
        GameFixture game;
        // Escape, bell, tab, U+0085 and delete are controls and go. The printable "]0;x" between
        // them stays, and so does U+00A0, a space and not a control.
        game.dialogs.name = QStringLiteral("An\x1b]0;x\x07na\tRossi\u0085\u00a0!\x7f");
        prepared(game, "", "", 1);
        timeOut(game);
        QCOMPARE(game.readRecord(QStringLiteral("ntris.txt")),
                 QStringLiteral("An]0;xnaRossi\u00a0!\r\n").toUtf8());
        // Only the saved copy is filtered; the label keeps the name as it was entered.
        QCOMPARE(game.caption(Label::lblnome1), game.dialogs.name);
    }

    // The pause after the goodbye counts past 1000, then the game ends with no board: 0.
    void timeOutWithoutBoards() {
        GameFixture game;
        prepared(game, "", "", 0);
        timeOut(game);
        QCOMPARE(game.dialogs.texts().filter(QStringLiteral("Ciao")),
                 QStringList{QStringLiteral("Ciao a presto. Ore Anna")});
        // Blank during play until a board is finished; the ending fills in the 0. The empty record
        // also reads as 0, a tie, so nothing is written.
        QCOMPARE(game.caption(Label::lblconto1), QStringLiteral("0"));
        QCOMPARE(game.readRecord(QStringLiteral("tris.txt")), "");
        QCOMPARE(game.ending.statuses, QList<int>{0});
    }
};

QTEST_MAIN(EndingTest)
#include "ending_test.moc"
