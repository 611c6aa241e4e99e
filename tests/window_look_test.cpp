/*
 * Checks how the shown game window looks: where the cards sit and how they are coloured, whether
 * the texts fit, which of two overlapping controls is in front, and what the picture store
 * returns. Each window test builds its own Game, sets names, record files or boards first, calls
 * startShown and then measures widgets or grabs their pixels. The picture tests need no Game and
 * ask pictures() directly. That store is shared by the whole process, so its parse count carries
 * over from one test to the next.
 */
#include "fixture.h"

#include "window/layout.h"
#include "window/pictures.h"

#include <QSet>

class WindowLookTest : public QObject {
    Q_OBJECT

private slots:
    // Indexes run down a column of six, 960 twips apart, and the columns stand from left to right
    // in the order 0, 12, 6, 18. Card 14 is row 2 of the column at 2280, so its top is 720 + 2 *
    // 960 = 2640. The colour follows index % 6.
    void cardPlaces_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<QColor>("background");
        const auto row = [](int i, int left, int top, QColor background) {
            QTest::addRow("card %d", i) << i << left << top << background;
        };
        row(0, 720, 720, {128, 255, 255});
        row(5, 720, 5520, {128, 128, 255});
        row(6, 3840, 720, {128, 255, 255});
        row(9, 3840, 3600, {255, 192, 192});
        row(12, 2280, 720, {128, 255, 255});
        row(14, 2280, 2640, {192, 255, 192});
        row(17, 2280, 5520, {128, 128, 255});
        row(19, 5400, 1680, {192, 192, 255});
        row(22, 5400, 4560, {128, 255, 128});
        row(23, 5400, 5520, {128, 128, 255});
    }
    // Places in twips inside the board frame, 80 x 60 pixels each, coloured by row.
    void cardPlaces() {
        QFETCH(int, index);
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(QColor, background);
        Game game;
        game.startShown();
        PictureButton *card = game.button(index);
        QCOMPARE(card->geometry(), QRect(qRound(left / 15.0), qRound(top / 15.0), 80, 60));
        // The frame adds 200 by 360 twips. For card 0 that gives 920 / 15 = 61.33, so 61 pixels
        // from the left, and 1080 / 15 = 72 from the top.
        QCOMPARE(card->mapTo(game.window->centralWidget(), QPoint(0, 0)),
                 QPoint(qRound((left + 200) / 15.0) - 0, qRound((top + 360) / 15.0)));
        // This pixel lies near the lower left corner of the card, where neither picture nor
        // caption may cover the background.
        QCOMPARE(card->grab().toImage().pixelColor(6, 50), background);
    }

    void clientAreaIsFixed() {
        Game game;
        game.startShown();
        QCOMPARE(game.window->centralWidget()->size(), QSize(515, 530));
        // Equal limits are what keep the user from resizing the window.
        QCOMPARE(game.window->minimumSize(), game.window->maximumSize());
    }

    // Every text of the window fits the box it was laid out for.
    void textsFit() {
        Game game;
        game.dialogs.name = QStringLiteral("Margherita");
        // Both record files must exist before startShown, because start-up is what reads them into
        // the labels.
        game.writeRecord(QStringLiteral("tris.txt"), "12\r\n");
        game.writeRecord(QStringLiteral("ntris.txt"), "Massimiliano\r\n");
        game.startShown();
        for (CaptionLabel *label : game.window->findChildren<CaptionLabel *>()) {
            QString shown = label->text(); // an empty last line shows nothing
            while (shown.endsWith(u'\n'))
                shown.chop(1);
            // With word wrap the rectangle grows downwards and may leave the box that is passed
            // in, which is how a text that is too long shows up.
            const QRect needed = label->fontMetrics().boundingRect(
                label->contentsRect(), int(label->alignment()) | Qt::TextWordWrap, shown);
            QVERIFY2(label->contentsRect().contains(needed),
                     qPrintable(QStringLiteral("%1 %2 needs %3x%4 in %5x%6")
                                    .arg(label->objectName(), label->text())
                                    .arg(needed.width())
                                    .arg(needed.height())
                                    .arg(label->width())
                                    .arg(label->height())));
        }
    }

    // A board under a back already shown parses no picture again.
    void newBoardUsesRenderedPictures() {
        Game game;
        // The first board is played to its end and the second is dealt after it. Both use back 4,
        // so the new board needs no other back picture.
        game.random.addBoard(4, inOrder, inOrder);
        game.random.addBoard(4, inOrder, inOrder);
        game.startShown();
        for (int i = 0; i < 6; ++i)
            game.findPair(i);
        // The last pair's face shown once before, so that only the new board could parse,
        // whichever tests ran in this process first.
        game.click(6);
        // Card 19 pairs with 7, not with 6, so these two clicks show both faces without finding a
        // pair.
        game.click(19);
        const int parsed = pictures().parseCount();
        game.findPair(6);
        QCOMPARE(game.caption(Label::lblconto1), QStringLiteral("1"));
        QCOMPARE(pictures().parseCount(), parsed);
    }

    // No card shows its value, face down or up: every row's card looks the same as with
    // a blank caption, which takes the same room.
    void captionsCannotBeSeen() {
        Game game;
        game.random.addBoard(4, inOrder, reversed);
        game.startShown();
        game.click(3); // one face up too
        for (int row = 0; row < 6; ++row) {
            for (int card : {row, 12 + row, 3}) {
                PictureButton *button = game.button(card);
                QVERIFY(!button->text().isEmpty());
                const QImage withCaption = button->grab().toImage();
                const QString caption = button->text();
                button->setText(QStringLiteral(" "));
                const QImage without = button->grab().toImage();
                // Card 3 is compared again in each row, so its caption has to come back. Otherwise
                // later passes would compare blank with blank and prove nothing.
                button->setText(caption);
                QVERIFY2(withCaption == without, qPrintable(QString::number(card)));
            }
        }
    }

    void stacking_data() {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QPoint>("twips"); // in the container
        QTest::addColumn<QString>("front");
        QTest::newRow("a label over its band") << "Frame1" << QPoint(200, 200) << "Label4";
        QTest::newRow("card 0 over the bar below it")
            << "Frame1" << QPoint(1000, 1600) << "CMDOK_0";
        QTest::newRow("the bar over the top of card 23")
            << "Frame1" << QPoint(5600, 5522) << "Shape3_4";
        QTest::newRow("card 23 over the bar below it")
            << "Frame1" << QPoint(5600, 6400) << "CMDOK_23";
        QTest::newRow("card 6 over the bar at its left")
            << "Frame1" << QPoint(3850, 1000) << "CMDOK_6";
        QTest::newRow("the exit button over the frame")
            << "client" << QPoint(3500, 7400) << "cmdexit";
        QTest::newRow("the frame over the tiles") << "client" << QPoint(350, 6400) << "Frame1";
    }
    // Where controls overlap, the one in front is seen.
    void stacking() {
        QFETCH(QString, container);
        QFETCH(QPoint, twips);
        QFETCH(QString, front);
        Game game;
        game.startShown();
        auto *parent = game.window->findChild<QWidget *>(container);
        // Dividing a QPoint rounds to the nearest pixel. At 15 twips to the pixel, (1000, 1600)
        // becomes (67, 107), and 107 is the last pixel row of card 0, which covers 48 to 107.
        QWidget *seen = parent->childAt(twips / layout::twipsPerPixel);
        QVERIFY(seen);
        QCOMPARE(seen->objectName(), front);
    }

    void pictureSet_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QSize>("size");
        const QSize sizes[12] = {{111, 142}, {134, 100}, {113, 98},  {86, 100},
                                 {111, 142}, {50, 50},   {120, 200}, {120, 200},
                                 {90, 79},   {152, 111}, {130, 106}, {95, 120}};
        for (int i = 0; i < 12; ++i)
            QTest::addRow("bitmap %d", i + 1) << i + 1 << sizes[i];
    }
    void pictureSet() {
        QFETCH(int, number);
        QFETCH(QSize, size);
        // The natural size is that of the picture itself, before any scaling to a card.
        QCOMPARE(pictures().naturalSize({PictureRef::Kind::Bitmap, number}), size);
    }

    // Every back is there, faces all differ, rendering is cached, unknown numbers are named.
    void pictureCatalogue() {
        for (int n = 1; n <= 22; ++n)
            QCOMPARE(pictures().naturalSize({PictureRef::Kind::Icon, n}), QSize(32, 32));
        QSet<QByteArray> faces;
        for (int n = 1; n <= 12; ++n) {
            const QImage image =
                pictures().picture({PictureRef::Kind::Bitmap, n}, QSize(60, 60)).toImage();
            // The set keeps equal images once, so two faces that render alike would leave fewer
            // than 12 entries. The bytes are copied, as the image ends with each pass.
            faces.insert(
                QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
        }
        QCOMPARE(faces.size(), 12);

        const PictureRef back{PictureRef::Kind::Icon, 5};
        // Copies of one pixmap share a cache key, while a second rendering would get a new one.
        QCOMPARE(pictures().picture(back, QSize(32, 32)).cacheKey(),
                 pictures().picture(back, QSize(32, 32)).cacheKey());
        // These numbers lie just outside the valid ranges, 1 to 12 for bitmaps and 1 to 22 for
        // icons.
        for (PictureRef unknown :
             {PictureRef{PictureRef::Kind::Bitmap, 13}, PictureRef{PictureRef::Kind::Icon, 0},
              PictureRef{PictureRef::Kind::Icon, 23}}) {
            try {
                pictures().picture(unknown, QSize(32, 32));
                QFAIL("an unknown picture was returned");
            } catch (const std::out_of_range &error) {
                QVERIFY2(QString::fromUtf8(error.what()).contains(QString::number(unknown.number)),
                         error.what());
            }
        }
    }
};

// Makes a main with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(WindowLookTest)
#include "window_look_test.moc"
