#include "game_fixture.h"

#include "game/deal.h"

#include <QSet>

#include <cmath>
#include <random>

class DealTest : public QObject {
    Q_OBJECT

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
        GameFixture game;
        game.random.values = draws;
        game.random.fallback = fallback;
        game.start();

        QCOMPARE(captions(game, 0, 12), firstHalf);
        for (int i = 0; i < 24; ++i)
            QVERIFY(game.card(i).enabled);
        QVERIFY(!game.state().CommandButton2Enabled);
        QVERIFY(!game.state().CommandButton4Enabled);
        // Reseeded before every single draw.
        QCOMPARE(game.random.reseeds, game.random.draws);
    }

    // With every draw alike, every comparison of every pass redraws: the back, then per
    // half twelve draws and 236 passes of 66 comparisons. A pass that skips a slot, or one
    // pass fewer, changes the count.
    void drawCount() {
        GameFixture game;
        game.random.fallback = 0.3;
        game.start();
        QCOMPARE(game.random.draws, 1 + 2 * (12 + 236 * 66));
    }

    // With a fair generator every half is the twelve values once each: a duplicate
    // surviving 236 passes is practically impossible.
    void everyHalfHoldsEveryValue() {
        struct Uniform : Random {
            std::mt19937_64 engine{20261218};
            void randomize() override {}
            double rnd() override { return std::uniform_real_distribution<double>(0, 1)(engine); }
        } uniform;
        FakeDialogs dialogs;
        RecordingEnding ending;
        for (int deal = 0; deal < 50; ++deal) {
            Form1 form(dialogs, uniform, ending, {});
            form.CommandButton2_Click();
            for (int half : {0, 12}) {
                QSet<QString> values;
                for (int k = half; k < half + 12; ++k)
                    values.insert(form.state().CMDOK[k].caption);
                QCOMPARE(values.size(), 12);
            }
        }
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
        GameFixture game;
        game.random.addBoard(1, inOrder, reversed);
        game.start();
        QCOMPARE(captions(game, 0, 12), numbers(inOrder));
        QCOMPARE(captions(game, 12, 12), numbers(reversed));
        for (int i = 0; i < 24; ++i)
            QCOMPARE(game.card(i).picture, back(1));
    }

    void backAtBothEndsOfTheDraw_data() {
        QTest::addColumn<double>("u");
        QTest::addColumn<bool>("laterBoard");
        QTest::addColumn<int>("back");
        const double top = std::nextafter(1.0, 0.0);
        QTest::newRow("first board, draw 0") << 0.0 << false << 1;
        QTest::newRow("first board, draw just below 1") << top << false << 22;
        QTest::newRow("later board, draw 0") << 0.0 << true << 1;
        QTest::newRow("later board, draw just below 1") << top << true << 22;
    }
    // The back's draw covers 1 to 22 exactly, on the first board and on every later one:
    // a draw over 1-21 would never show back 22 again.
    void backAtBothEndsOfTheDraw() {
        QFETCH(double, u);
        QFETCH(bool, laterBoard);
        QFETCH(int, back);
        GameFixture game;
        const auto deal = [&] {
            for (int v : inOrder + inOrder)
                game.random.values << ScriptedRandom::drawing(v, 12);
        };
        if (laterBoard) {
            game.random.addOrderedBoard(back == 1 ? 22 : 1);
        } else {
            game.random.values << u;
            deal();
        }
        game.start();
        if (laterBoard) {
            QVERIFY(game.form->currentBack() != back);
            game.random.values << u;
            deal();
            for (int i = 0; i <= 6; ++i)
                game.findPair(i);
            QCOMPARE(game.caption(Label::lblconto1), QStringLiteral("1"));
        }
        QCOMPARE(game.form->currentBack(), back);
        for (int i = 0; i < 24; ++i)
            QCOMPARE(game.card(i).picture, PictureRef::back(back));
    }
};

QTEST_MAIN(DealTest)
#include "deal_test.moc"
