#include "game_fixture.h"

#include "game/captions.h"
#include "game/pace.h"

#include <cmath>

// Lets QTest carry an optional in a data column, as the strict reader's table needs.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// The first board in order under back 4, the next one reversed under back 9: whether the
// board was completed shows in the back and the captions at once.
void startWithTheNextBoardReversed(GameFixture &game) {
    game.random.addOrderedBoard(4);
    game.random.addBoard(9, reversed, reversed);
    game.start();
}

} // namespace

class PlayTest : public QObject {
    Q_OBJECT

private slots:
    void firstClickShowsAndLocksTheCard() {
        GameFixture game;
        game.random.addOrderedBoard(4);
        game.start();
        game.click(3);
        QCOMPARE(game.card(3).picture, face(3));
        QVERIFY(!game.card(3).enabled);
        QCOMPARE(game.faceUpCount(), 1);
        QCOMPARE(game.state().lblcelle, QStringLiteral("24"));
        QCOMPARE(game.caption(Label::lblconto1), QString());
        // A second click on the same card is not a second card.
        game.click(3);
        QCOMPARE(game.faceUpCount(), 1);
    }

    void equalPairStaysFound() {
        GameFixture game;
        game.random.addOrderedBoard(4);
        game.start();
        game.findPair(8);
        for (int i : {8, 20}) {
            QVERIFY(!game.card(i).enabled);
            QCOMPARE(game.card(i).picture, face(8));
        }
        QCOMPARE(game.state().lblcelle, QStringLiteral("2"));
        game.click(1); // the next pair does not turn the found one back
        QCOMPARE(game.card(8).picture, face(8));
        QCOMPARE(game.card(20).picture, face(8));
    }

    void unequalPairShowsUntilTheNextClick_data() {
        QTest::addColumn<int>("next");
        QTest::newRow("another card") << 5;
        QTest::newRow("the first of the two") << 2;
        QTest::newRow("the second of the two") << 15;
    }
    void unequalPairShowsUntilTheNextClick() {
        QFETCH(int, next);
        GameFixture game;
        game.random.addOrderedBoard(4);
        game.start();
        game.click(2);
        game.click(15); // value 3
        QCOMPARE(game.card(2).picture, face(2));
        QCOMPARE(game.card(15).picture, face(3));
        QVERIFY(game.card(2).enabled);
        QVERIFY(game.card(15).enabled);
        QCOMPARE(game.state().lblcelle, QStringLiteral("0"));

        game.click(next);
        QCOMPARE(game.faceUpCount(), 1);
        QCOMPARE(game.card(next).picture, face(game.form->cardValue(next)));
        QVERIFY(!game.card(next).enabled);
        for (int i : {2, 15}) {
            if (i != next)
                QCOMPARE(game.card(i).picture, back(4));
        }
    }

    // Cards 0 to 6 found first: the seventh pair completes the board with 14 cards up,
    // and the next board is dealt within the same click.
    void boardCompletesWhenTheFirstSevenAreFound() {
        GameFixture game;
        startWithTheNextBoardReversed(game);
        for (int i = 0; i < 6; ++i)
            game.findPair(i);
        QCOMPARE(game.caption(Label::lblconto1), QString());

        game.findPair(6);
        QCOMPARE(game.state().lblcelle, QStringLiteral("14"));
        QCOMPARE(game.caption(Label::lblconto1), QStringLiteral("1"));
        QCOMPARE(game.state().caption,
                 QStringLiteral(" Allena la tua memoria e che la forza sia con te "));
        QCOMPARE(game.form->currentBack(), 9);
        QCOMPARE(captions(game, 0, 12), ::numbers(reversed));
        for (int i = 0; i < 24; ++i) {
            QVERIFY(game.card(i).enabled);
            QCOMPARE(game.card(i).picture, back(9));
        }
        QVERIFY(!game.state().cmdnewEnabled);

        // The next click is the first of a pair on the new board.
        game.click(23);
        QVERIFY(!game.card(23).enabled);
        QCOMPARE(game.faceUpCount(), 1);
        game.click(11);
        QCOMPARE(game.state().lblcelle, QStringLiteral("2"));
        for (int i = 0; i <= 6; ++i)
            game.findPair(i);
        QCOMPARE(game.caption(Label::lblconto1), QStringLiteral("2"));
    }

    // The count of boards stops at the record files' limit: the largest score shows and is
    // saved as itself, never as another number for being large.
    void boardCountStopsAtTheFilesLimit() {
        GameFixture game;
        for (int board = 0; board < 4; ++board)
            game.random.addOrderedBoard(4);
        game.start();
        FormProbe::setBoards(*game.form, records::maxScore - 1);
        for (const char *shown : {"32766", "32767", "32767"}) {
            for (int i = 0; i <= 6; ++i)
                game.findPair(i);
            QCOMPARE(game.caption(Label::lblconto1), QString::fromLatin1(shown));
        }
        QCOMPARE(game.form->score(), records::maxScore);
        game.timeOut();
        QCOMPARE(game.readRecord(QStringLiteral("tris.txt")), QByteArray("32767\r\n"));
    }

    void handsPace_data() {
        QTest::addColumn<int>("cards");
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<bool>("kept");
        QTest::newRow("three a second for the whole game") << 2700 << 901'000 << true;
        QTest::newRow("a lucky board at three a second") << 8 << 2'700 << true;
        QTest::newRow("ten a second, the bound") << 100 << 10'000 << true;
        QTest::newRow("just past it") << 101 << 10'000 << false;
        QTest::newRow("a board in less than a second") << 8 << 700 << false;
        QTest::newRow("the bot: 32767 boards in 76 s") << 262'136 << 76'000 << false;
        QTest::newRow("past the bound for the whole game") << 9011 << 901'000 << false;
        QTest::newRow("nothing turned") << 0 << 0 << true;
    }
    // A record is a person's: the mean pace over the game, wherever the clicks fell.
    void handsPace() {
        QFETCH(int, cards);
        QFETCH(int, milliseconds);
        QFETCH(bool, kept);
        QCOMPARE(pace::atHandsPace(cards, std::chrono::milliseconds(milliseconds)), kept);
    }

    // Whichever of cards 0-6 is found last, the board is not complete until it is: one row
    // a card, the other six found first, then its pair turned from either side.
    void boardWaitsForEachOfTheFirstSeven_data() {
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("twinFirst");
        for (int k = 0; k <= 6; ++k) {
            QTest::addRow("card %d, itself first", k) << k << false;
            QTest::addRow("card %d, its twin first", k) << k << true;
        }
    }
    void boardWaitsForEachOfTheFirstSeven() {
        QFETCH(int, last);
        QFETCH(bool, twinFirst);
        GameFixture game;
        startWithTheNextBoardReversed(game);
        for (int i = 0; i <= 6; ++i) {
            if (i != last)
                game.findPair(i);
        }
        QCOMPARE(game.caption(Label::lblconto1), QString());
        QVERIFY(game.card(last).enabled);
        QVERIFY(!game.faceUp(last));

        game.click(twinFirst ? 12 + last : last);
        QCOMPARE(game.caption(Label::lblconto1), QString());
        QCOMPARE(game.form->currentBack(), 4);
        game.click(twinFirst ? last : 12 + last);
        QCOMPARE(game.caption(Label::lblconto1), QStringLiteral("1"));
        QCOMPARE(game.form->currentBack(), 9);
    }

    // Cards 0 to 6 found last: the board is played to its twelfth pair, and the counter
    // stops at 22, on this board and on every later one.
    void cellsCounterFreezesAt22() {
        GameFixture game;
        game.random.addOrderedBoard(4);
        game.random.addOrderedBoard(5);
        game.start();
        for (int i = 7; i < 12; ++i)
            game.findPair(i);
        QCOMPARE(game.state().lblcelle, QStringLiteral("10"));
        for (int i = 0; i < 6; ++i)
            game.findPair(i);
        QCOMPARE(game.state().lblcelle, QStringLiteral("22"));
        QCOMPARE(game.caption(Label::lblconto1), QString());

        game.findPair(6);
        QCOMPARE(game.state().lblcelle, QStringLiteral("22"));
        QCOMPARE(game.caption(Label::lblconto1), QStringLiteral("1"));
        game.findPair(3);
        QCOMPARE(game.state().lblcelle, QStringLiteral("22"));
    }

    void unequalPairNeverCompletesTheBoard() {
        GameFixture game;
        game.random.addOrderedBoard(4);
        game.start();
        for (int i = 0; i < 6; ++i)
            game.findPair(i);
        game.click(6);
        game.click(20); // value 8
        QCOMPARE(game.caption(Label::lblconto1), QString());
        QCOMPARE(game.form->currentBack(), 4);
        QVERIFY(game.card(6).enabled);
    }

    void numbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::addColumn<int>("value");
        QTest::newRow("3 CR LF") << "3\r\n" << 3.0 << 3;
        QTest::newRow("empty") << "" << 0.0 << 0;
        QTest::newRow("no number") << "abc" << 0.0 << 0;
        QTest::newRow("negative") << "-2\r\n" << -2.0 << -2;
        QTest::newRow("blanks, tabs, line feeds first") << " \t\n12" << 12.0 << 12;
        // A CR may follow the number, as in the first row, but before it the CR ends the reading
        // with nothing read.
        QTest::newRow("a CR is not passed over") << "\r5" << 0.0 << 0;
        QTest::newRow("trailing text") << "7abc" << 7.0 << 7;
        QTest::newRow("2.5 to even") << "2.5" << 2.5 << 2;
        QTest::newRow("3.5 to even") << "3.5" << 3.5 << 4;
        QTest::newRow(".5 to even") << ".5" << 0.5 << 0;
        QTest::newRow("2.6") << "2.6" << 2.6 << 3;
        QTest::newRow("exponent") << "1e3" << 1000.0 << 1000;
        QTest::newRow("exponent without digits") << "4e" << 4.0 << 4;
        QTest::newRow("plus sign") << "+4" << 4.0 << 4;
        // Too large for a double, the number becomes infinity; as a card's value it is held to
        // 32767, the top of the signed 16-bit range.
        QTest::newRow("huge") << "1e400" << HUGE_VAL << 32767;
        QTest::newRow("tiny") << "1e-400" << 0.0 << 0;
        QTest::newRow("tiny without exponent")
            << QStringLiteral("0.%11").arg(QString(400, u'0')) << 0.0 << 0;
        QTest::newRow("sign alone") << "-" << 0.0 << 0;
        // Reading stops at the first colon, so only the 00 counts.
        QTest::newRow("clock text") << "00:15:00" << 0.0 << 0;
        QTest::newRow("accented text") << "Niccolò 5" << 0.0 << 0;
    }
    // The lenient reader as the record check uses it (as it stands) and as a card's value
    // (rounded, halves to even, within 16 bits).
    void numbers() {
        QFETCH(QString, text);
        QFETCH(double, number);
        QFETCH(int, value);
        QCOMPARE(leadingNumber(text), number);
        QCOMPARE(valueOfCaption(text), value);
    }

    void wholeNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<int>>("expected");
        QTest::newRow("12") << "12" << std::optional<int>(12);
        QTest::newRow("blanks around") << " 22 " << std::optional<int>(22);
        QTest::newRow("empty") << "" << std::optional<int>();
        QTest::newRow("fraction") << "1.5" << std::optional<int>();
        QTest::newRow("trailing text") << "3\r\n4" << std::optional<int>();
        // Out of range gives no number at all here, where the lenient reader would hold the value
        // to 32767. Likewise 1.5 is refused and not rounded.
        QTest::newRow("beyond 16 bits") << "40000" << std::optional<int>();
    }
    // The strict reader of the cells counter and the score.
    void wholeNumber() {
        QFETCH(QString, text);
        QFETCH(std::optional<int>, expected);
        QCOMPARE(::wholeNumber(text), expected);
    }
};

QTEST_MAIN(PlayTest)
#include "play_test.moc"
