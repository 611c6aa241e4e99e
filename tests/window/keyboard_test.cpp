/*
 * Drives the game window with real key presses and checks where the focus lands, which card turns
 * and how the focused card is drawn. Each test builds its own WindowGame, queues the deals it will
 * need, starts the window active and then gives a card the focus, because both the presses and the
 * checks depend on QApplication::focusWidget(). Cards are named by index, and the indices run down
 * the screen columns: 0 to 5, then 12 to 17, 6 to 11 and 18 to 23 from left to right. The data
 * functions hold the boards and moves, and the test of the same name plays them.
 */
#include "window_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>

#include <optional>

class KeyboardTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test, so accessibility is already on when the
    // windows are built and accessible names are read.
    void initTestCase() { QAccessible::setActive(true); }

    // Arrows move as the cards stand on screen: for every card and every arrow, the
    // focus goes to the nearest enabled card on the same screen row or column in that
    // direction, or stays at the edge. Found cards are passed over.
    void arrowsFollowTheScreen_data() {
        QTest::addColumn<QList<int>>("pairsFound");
        QTest::newRow("nothing found") << QList<int>{};
        QTest::newRow("some found") << QList<int>{0, 2, 7, 12, 16};
        // In an ordered deal these six pairs also take cards 12 to 17, so the two left screen
        // columns go. A seventh pair would complete the board and deal a new one with nothing
        // found.
        QTest::newRow("a whole column found") << QList<int>{0, 1, 2, 3, 4, 5};
    }
    void arrowsFollowTheScreen() {
        QFETCH(QList<int>, pairsFound);
        WindowGame game;
        game.random.addOrderedBoard(3);
        game.startActive();
        for (int card : pairsFound)
            game.findPair(card);

        // The expected card is worked out from where the buttons stand, not from their indices, so
        // the test does not repeat any index arithmetic of the window's own.
        const auto centre = [&](int i) { return game.button(i)->geometry().center(); };
        struct Direction {
            Qt::Key key;
            int dx, dy;
        };
        const Direction directions[] = {{Qt::Key_Up, 0, -1},
                                        {Qt::Key_Down, 0, 1},
                                        {Qt::Key_Left, -1, 0},
                                        {Qt::Key_Right, 1, 0}};
        for (int from = 0; from < 24; ++from) {
            if (!game.card(from).enabled)
                continue;
            for (const Direction &d : directions) {
                std::optional<int> expected;
                int best = 0;
                for (int to = 0; to < 24; ++to) {
                    const QPoint delta = centre(to) - centre(from);
                    // Distance in the arrow's direction, positive ahead of the card. The card
                    // itself gives 0 and those behind it give less, so both are dropped below. The
                    // offset across must be exactly 0, which keeps the search to one row or
                    // column.
                    const int along = d.dx ? delta.x() * d.dx : delta.y() * d.dy;
                    const int across = d.dx ? delta.y() : delta.x();
                    if (across != 0 || along <= 0 || !game.card(to).enabled)
                        continue;
                    // The nearest card wins whatever the index order: for Left from card 7, card 1
                    // is met first, then card 13 replaces it because it is closer.
                    if (!expected || along < best) {
                        expected = to;
                        best = along;
                    }
                }
                game.button(from)->setFocus();
                QTest::keyClick(game.button(from), d.key);
                const QString where = QStringLiteral("from %1, key %2").arg(from).arg(int(d.key));
                // With no enabled card ahead, the expected value is empty and the focus has to
                // stay on the starting card.
                QVERIFY2(QApplication::focusWidget() == game.button(expected.value_or(from)),
                         qPrintable(where));
            }
        }
    }

    // A few moves spelled out, as a pupil would make them.
    void arrowExamples_data() {
        QTest::addColumn<QList<int>>("pairsFound");
        QTest::addColumn<int>("from");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("to");
        const int up = Qt::Key_Up, down = Qt::Key_Down, left = Qt::Key_Left, right = Qt::Key_Right;
        // Row 3 reads 2, 14, 8, 20 from left to right, so three presses cross it.
        QTest::newRow("right across the four screen columns")
            << QList<int>{} << 2 << QList<int>{right, right, right} << 20;
        QTest::newRow("no wrap at the right edge") << QList<int>{} << 20 << QList<int>{right} << 20;
        QTest::newRow("no wrap at the bottom") << QList<int>{} << 11 << QList<int>{down} << 11;
        QTest::newRow("no wrap at the top") << QList<int>{} << 12 << QList<int>{up} << 12;
        QTest::newRow("left from the third column") << QList<int>{} << 7 << QList<int>{left} << 13;
        // Here the second half is dealt in reverse, so pairs lie on different rows.
        QTest::newRow("over a found card, down") << QList<int>{1} << 0 << QList<int>{down} << 2;
        // Card 12 pairs with card 11 in this deal, so row 1 loses only card 12 and the focus goes
        // from 0 straight to 6.
        QTest::newRow("over a found card, right") << QList<int>{12} << 0 << QList<int>{right} << 6;
        QTest::newRow("over a found card, left") << QList<int>{12} << 6 << QList<int>{left} << 0;
        // Finding 12 and 6 also takes their partners 11 and 17; row 1 is left with cards 0 and 18.
        QTest::newRow("over two found cards") << QList<int>{12, 6} << 0 << QList<int>{right} << 18;
        // The card found at the bottom is 11, the partner of 12, so nothing enabled lies below
        // card 10.
        QTest::newRow("found card at the bottom edge")
            << QList<int>{12} << 10 << QList<int>{down} << 10;
        // Up leads from 2 to 1; Right then passes the found card 13 and ends on 7.
        QTest::newRow("up and across") << QList<int>{13} << 2 << QList<int>{up, right} << 7;
    }
    void arrowExamples() {
        QFETCH(QList<int>, pairsFound);
        QFETCH(int, from);
        QFETCH(QList<int>, keys);
        QFETCH(int, to);
        WindowGame game;
        game.random.addBoard(3, inOrder, reversed);
        game.startActive();
        for (int card : pairsFound)
            game.findPair(card);
        game.button(from)->setFocus();
        // Each key goes to whichever card holds the focus by then, so the moves chain from one
        // card to the next.
        for (int key : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(QApplication::focusWidget(), game.button(to));
    }

    // A whole board played with the keyboard alone, the focus moved by arrows only.
    void wholeBoardByKeyboard() {
        WindowGame game;
        game.random.addOrderedBoard(3);
        // Completing the first board deals another, so a second deal is queued.
        game.random.addOrderedBoard(4);
        game.startActive();
        game.button(0)->setFocus();

        // Towards the target with real arrow presses: vertical first, sideways when blocked.
        const auto goTo = [&](int target) {
            // The guard ends a walk that gets nowhere, so the test fails with the target's number
            // instead of hanging.
            for (int guard = 0; guard < 30 && QApplication::focusWidget() != game.button(target);
                 ++guard) {
                const QRect here = QApplication::focusWidget()->geometry();
                const QRect there = game.button(target)->geometry();
                Qt::Key key = there.y() < here.y()   ? Qt::Key_Up
                              : there.y() > here.y() ? Qt::Key_Down
                              : there.x() < here.x() ? Qt::Key_Left
                                                     : Qt::Key_Right;
                QWidget *before = QApplication::focusWidget();
                QTest::keyClick(before, key);
                // This is needed from card 17 to card 6: cards 12 to 16 above are found, so Up
                // does nothing. Right leads to 11, and the next rounds go up the third column to
                // 6.
                if (QApplication::focusWidget() == before) {
                    // Blocked vertically: step sideways first.
                    QTest::keyClick(before, there.x() < here.x() ? Qt::Key_Left : Qt::Key_Right);
                }
            }
            return QApplication::focusWidget() == game.button(target);
        };
        for (int i = 0; i <= 6; ++i) {
            QVERIFY2(goTo(i), qPrintable(QString::number(i)));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QVERIFY2(goTo(12 + i), qPrintable(QString::number(12 + i)));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        }
        QCOMPARE(game.caption(Label::lblconto1), QStringLiteral("1"));
    }

    // Space turns the focused card and the focus stays on it, whatever the turn did, so
    // a screen reader that reads the focused card reads the one just turned.
    void turnedCardKeepsTheFocus_data() {
        QTest::addColumn<QList<int>>("turns");
        QTest::addColumn<QString>("name");
        QTest::newRow("first card")
            << QList<int>{3} << "Carta 4, riga 4, colonna 1, scoperta: mela";
        QTest::newRow("unequal pair")
            << QList<int>{3, 14} << "Carta 15, riga 3, colonna 2, scoperta: gatto";
        QTest::newRow("found pair")
            << QList<int>{11, 23} << "Carta 24, riga 6, colonna 4, trovata: luna";
        QList<int> oneBoard;
        for (int i = 0; i <= 6; ++i)
            oneBoard << i << 12 + i;
        // The last turn completes the board, so card 18 keeps the focus but already belongs to the
        // new deal, face down.
        QTest::newRow("completed board") << oneBoard << "Carta 19, riga 1, colonna 4, coperta";
    }
    void turnedCardKeepsTheFocus() {
        QFETCH(QList<int>, turns);
        QFETCH(QString, name);
        WindowGame game;
        game.random.addOrderedBoard(3);
        game.random.addOrderedBoard(4);
        game.startActive();
        for (int index : turns) {
            game.button(index)->setFocus();
            QTest::keyClick(game.button(index), Qt::Key_Space);
            QCOMPARE(QApplication::focusWidget(), game.button(index));
        }
        QCOMPARE(accessibleName(game.button(turns.last())), name);
        // Space on the card it holds, now disabled, changes nothing.
        const QString before = accessibleName(game.button(turns.last()));
        const int faceUp = game.faceUpCount();
        // Read before the extra Space, since a card that is still enabled may turn on it; only a
        // disabled one must stay as it was.
        const bool disabled = !game.card(turns.last()).enabled;
        QTest::keyClick(game.button(turns.last()), Qt::Key_Space);
        if (disabled) {
            QCOMPARE(game.faceUpCount(), faceUp);
            QCOMPARE(accessibleName(game.button(turns.last())), before);
        }
    }

    // The focus ring shows on every card colour: black outside, white inside, on
    // pixels that are neither without the focus.
    void focusRingOnEveryColour() {
        WindowGame game;
        game.random.addOrderedBoard(3);
        game.startActive();
        for (int row = 0; row < 6; ++row) {
            PictureButton *card = game.button(row);
            // Moves the focus to another card first, so that the plain picture has no ring; for
            // card 5 the focus wraps to card 0.
            game.button((row + 1) % 6)->setFocus();
            const QImage plain = card->grab().toImage();
            card->setFocus();
            const QImage focused = card->grab().toImage();
            const qreal ratio = focused.devicePixelRatio();
            // A grab is in device pixels, so the logical points are scaled: at a ratio of 2, x = 1
            // becomes 2 and x = 2 becomes 4.
            const QPoint outer = QPoint(1, card->height() / 2) * ratio;
            const QPoint inner = QPoint(2, card->height() / 2) * ratio;
            QCOMPARE(focused.pixelColor(outer), QColor(Qt::black));
            QCOMPARE(focused.pixelColor(inner), QColor(Qt::white));
            QVERIFY(plain.pixelColor(outer) != QColor(Qt::black));
            QVERIFY(plain.pixelColor(inner) != QColor(Qt::white));
        }
    }
};

// Widgets need the QApplication this macro creates. The moc output is included after it because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
