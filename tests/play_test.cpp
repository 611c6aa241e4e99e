#include "fixture.h"

#include "play/deal.h"
#include "window/pictures.h"

class PlayTest : public QObject {
    Q_OBJECT

    static QStringList captions(const Game &game, int first, int count) {
        QStringList result;
        for (int i = first; i < first + count; ++i)
            result << game.card(i)->text();
        return result;
    }
    static QStringList numbers(const QList<int> &values) {
        QStringList result;
        for (int v : values)
            result << QString::number(v);
        return result;
    }
    static PictureRef back(int number) { return {PictureRef::Kind::Icon, number}; }
    static PictureRef face(int value) { return {PictureRef::Kind::Bitmap, value + 1}; }

private slots:
    void deal_data() {
        QTest::addColumn<QList<double>>("draws");
        QTest::addColumn<double>("fallback");
        QTest::addColumn<QStringList>("firstHalf");

        // The back is drawn first, then the twelve values of the first half.
        QList<double> steps = {0.0};
        for (int v = 0; v < 12; ++v)
            steps << v / 12.0;
        QTest::newRow("0/12 to 11/12 in turn: no redraw") << steps << 0.5 << numbers(inOrder);
        QTest::newRow("constant u: every card alike")
            << QList<double>{} << 0.3 << QStringList(12, QStringLiteral("3"));
        QTest::newRow("u just below 1 gives 11")
            << QList<double>{} << std::nextafter(1.0, 0.0) << QStringList(12, QStringLiteral("11"));
        QTest::newRow("u = 0 gives 0")
            << QList<double>{} << 0.0 << QStringList(12, QStringLiteral("0"));
    }
    // Captions are plain whole numbers; the deal leaves every card enabled and both
    // dealing controls disabled, however many redraws it made.
    void deal() {
        QFETCH(QList<double>, draws);
        QFETCH(double, fallback);
        QFETCH(QStringList, firstHalf);
        Game game;
        game.random.values = draws;
        game.random.fallback = fallback;
        game.start();

        QCOMPARE(captions(game, 0, 12), firstHalf);
        for (int i = 0; i < 24; ++i)
            QVERIFY(game.card(i)->isPlayable());
        QVERIFY(!game.form->unseen().CommandButton2Enabled);
        QVERIFY(!game.form->unseen().CommandButton4Enabled);
        // Reseeded before every single draw.
        QCOMPARE(game.random.reseeds, game.random.draws);
    }

    // A redraw does not restart the comparison: 3, 7, 7 with redraws 3 then 7 leaves
    // slots 1 and 2 both at 7 after one pass.
    void passDoesNotRestart() {
        Valori valori{};
        const float start[12] = {3, 7, 7, 0, 1, 2, 4, 5, 6, 8, 9, 10};
        std::copy(std::begin(start), std::end(start), valori.begin());
        QList<float> redraws = {3, 7};
        int drawn = 0;
        matrice(valori, [&] {
            ++drawn;
            return redraws.takeFirst();
        });
        QCOMPARE(drawn, 2);
        QCOMPARE(valori[0], 3.f);
        QCOMPARE(valori[1], 7.f);
        QCOMPARE(valori[2], 7.f);
    }

    // Whatever the previous board left (found cards, new values), a new deal overwrites
    // every caption and enables every card.
    void secondHalfIsDrawnAfresh() {
        Game game;
        game.random.addBoard(1, inOrder, reversed);
        game.start();
        QCOMPARE(captions(game, 0, 12), numbers(inOrder));
        QCOMPARE(captions(game, 12, 12), numbers(reversed));
        for (int i = 0; i < 24; ++i)
            QCOMPARE(game.card(i)->pictureRef(), back(1));
    }

    void firstClickShowsAndLocksTheCard() {
        Game game;
        game.random.addBoard(4, inOrder, inOrder);
        game.startShown();
        game.click(3);
        QCOMPARE(game.card(3)->pictureRef(), face(3));
        QVERIFY(!game.card(3)->isPlayable());
        QCOMPARE(game.faceUpCount(), 1);
        QCOMPARE(game.form->unseen().lblcelle, QStringLiteral("24"));
        QCOMPARE(game.caption("lblconto1"), QString());
        // A second click on the same card is not a second card.
        game.click(3);
        QCOMPARE(game.faceUpCount(), 1);
    }

    void equalPairStaysFound() {
        Game game;
        game.random.addBoard(4, inOrder, inOrder);
        game.startShown();
        game.findPair(8);
        for (int i : {8, 20}) {
            QVERIFY(!game.card(i)->isPlayable());
            QCOMPARE(game.card(i)->pictureRef(), face(8));
        }
        QCOMPARE(game.form->unseen().lblcelle, QStringLiteral("2"));
        game.click(1); // the next pair does not turn the found one back
        QCOMPARE(game.card(8)->pictureRef(), face(8));
        QCOMPARE(game.card(20)->pictureRef(), face(8));
    }

    void unequalPairShowsUntilTheNextClick_data() {
        QTest::addColumn<int>("next");
        QTest::newRow("another card") << 5;
        QTest::newRow("the first of the two") << 2;
        QTest::newRow("the second of the two") << 15;
    }
    void unequalPairShowsUntilTheNextClick() {
        QFETCH(int, next);
        Game game;
        game.random.addBoard(4, inOrder, inOrder);
        game.startShown();
        game.click(2);
        game.click(15); // value 3
        QCOMPARE(game.card(2)->pictureRef(), face(2));
        QCOMPARE(game.card(15)->pictureRef(), face(3));
        QVERIFY(game.card(2)->isPlayable());
        QVERIFY(game.card(15)->isPlayable());
        QCOMPARE(game.form->unseen().lblcelle, QStringLiteral("0"));

        game.click(next);
        QCOMPARE(game.faceUpCount(), 1);
        QCOMPARE(game.card(next)->pictureRef(), face(game.form->cardValue(next)));
        QVERIFY(!game.card(next)->isPlayable());
        for (int i : {2, 15}) {
            if (i != next)
                QCOMPARE(game.card(i)->pictureRef(), back(4));
        }
    }

    // Cards 0 to 6 found first: the seventh pair completes the board with 14 cards up,
    // and the next board is dealt within the same click.
    void boardCompletesWhenTheFirstSevenAreFound() {
        Game game;
        game.random.addBoard(4, inOrder, inOrder);
        game.random.addBoard(9, reversed, reversed);
        game.startShown();
        for (int i = 0; i < 6; ++i)
            game.findPair(i);
        QCOMPARE(game.caption("lblconto1"), QString());

        game.findPair(6);
        QCOMPARE(game.form->unseen().lblcelle, QStringLiteral("14"));
        QCOMPARE(game.caption("lblconto1"), QStringLiteral("1"));
        QCOMPARE(game.form->windowTitle(),
                 QStringLiteral(" Allena la tua memoria e che la forza sia con te "));
        QCOMPARE(game.form->currentBack(), 9);
        QCOMPARE(captions(game, 0, 12), numbers(reversed));
        for (int i = 0; i < 24; ++i) {
            QVERIFY(game.card(i)->isPlayable());
            QCOMPARE(game.card(i)->pictureRef(), back(9));
        }
        QVERIFY(!game.form->unseen().cmdnewEnabled);

        // The next click is the first of a pair on the new board.
        game.click(23);
        QVERIFY(!game.card(23)->isPlayable());
        QCOMPARE(game.faceUpCount(), 1);
        game.click(11);
        QCOMPARE(game.form->unseen().lblcelle, QStringLiteral("2"));
        for (int i = 0; i <= 6; ++i)
            game.findPair(i);
        QCOMPARE(game.caption("lblconto1"), QStringLiteral("2"));
    }

    // Cards 0 to 6 found last: the board is played to its twelfth pair, and the counter
    // stops at 22, on this board and on every later one.
    void cellsCounterFreezesAt22() {
        Game game;
        game.random.addBoard(4, inOrder, inOrder);
        game.random.addBoard(5, inOrder, inOrder);
        game.startShown();
        for (int i = 7; i < 12; ++i)
            game.findPair(i);
        QCOMPARE(game.form->unseen().lblcelle, QStringLiteral("10"));
        for (int i = 0; i < 6; ++i)
            game.findPair(i);
        QCOMPARE(game.form->unseen().lblcelle, QStringLiteral("22"));
        QCOMPARE(game.caption("lblconto1"), QString());

        game.findPair(6);
        QCOMPARE(game.form->unseen().lblcelle, QStringLiteral("22"));
        QCOMPARE(game.caption("lblconto1"), QStringLiteral("1"));
        game.findPair(3);
        QCOMPARE(game.form->unseen().lblcelle, QStringLiteral("22"));
    }

    void unequalPairNeverCompletesTheBoard() {
        Game game;
        game.random.addBoard(4, inOrder, inOrder);
        game.startShown();
        for (int i = 0; i < 6; ++i)
            game.findPair(i);
        game.click(6);
        game.click(20); // value 8
        QCOMPARE(game.caption("lblconto1"), QString());
        QCOMPARE(game.form->currentBack(), 4);
        QVERIFY(game.card(6)->isPlayable());
    }

    // Mouse, double click and Space are one path; a disabled card reacts to neither.
    void keyboardAndMouseAreOnePath() {
        Game game;
        game.random.addBoard(4, inOrder, inOrder);
        game.startShown();
        // A double click as the X server delivers it: a click, then a double-click press.
        QTest::mouseClick(game.card(0), Qt::LeftButton);
        QTest::mouseDClick(game.card(0), Qt::LeftButton);
        QCOMPARE(game.faceUpCount(), 1);
        QVERIFY(!game.card(0)->isPlayable());

        game.card(12)->setFocus();
        QTest::keyClick(game.card(12), Qt::Key_Space);
        QVERIFY(!game.card(12)->isPlayable()); // found: a pair with card 0
        QCOMPARE(game.form->unseen().lblcelle, QStringLiteral("2"));

        QTest::keyClick(game.card(12), Qt::Key_Space);
        game.click(0);
        QCOMPARE(game.faceUpCount(), 2);
    }

    // After a board is dealt the focus is on a card, not lost or on the exit button.
    void focusStaysOnTheCards() {
        Game game;
        game.random.addBoard(4, inOrder, inOrder);
        game.random.addBoard(5, inOrder, inOrder);
        game.startShown();
        game.form->activateWindow();
        for (int i = 0; i <= 6; ++i) {
            game.card(i)->setFocus();
            QTest::keyClick(game.card(i), Qt::Key_Space);
            game.card(12 + i)->setFocus();
            QTest::keyClick(game.card(12 + i), Qt::Key_Space);
            if (i < 6)
                QVERIFY(qobject_cast<PictureButton *>(QApplication::focusWidget()) != nullptr);
        }
        QCOMPARE(game.caption("lblconto1"), QStringLiteral("1"));
        QCOMPARE(QApplication::focusWidget(), game.card(18));
    }

    // A board under a back already shown parses no picture again.
    void newBoardUsesRenderedPictures() {
        Game game;
        game.random.addBoard(4, inOrder, inOrder);
        game.random.addBoard(4, inOrder, inOrder);
        game.startShown();
        for (int i = 0; i < 6; ++i)
            game.findPair(i);
        const int parsed = pictures().parseCount();
        game.findPair(6);
        QCOMPARE(game.caption("lblconto1"), QStringLiteral("1"));
        QCOMPARE(pictures().parseCount(), parsed);
    }
};

QTEST_MAIN(PlayTest)
#include "play_test.moc"
