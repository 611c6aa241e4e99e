#include "window_fixture.h"

#include "window/layout.h"
#include "window/pictures.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QSet>
#include <QWindow>

#include <cmath>

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(QColor c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor mostCommon(const QImage &image, const QRect &area) {
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    }
    return QColor(best);
}

// The colours along a card's four edges, just inside its bevel: top, right, bottom, left.
QList<QColor> edgeColours(PictureButton *card) {
    // The focus ring runs there too; the mark must show without it.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    const QImage image = card->grab().toImage();
    const int w = image.width(), h = image.height();
    QList<QColor> result;
    for (QPoint p :
         {QPoint(w / 2, 1), QPoint(w - 2, h / 2), QPoint(w / 2, h - 2), QPoint(1, h / 2)})
        result << image.pixelColor(p);
    return result;
}

// The words and names the pupil and a screen reader get from the window.
QStringList textsShown(const Game &game) {
    QStringList result{game.window->windowTitle()};
    for (CaptionLabel *label : game.window->findChildren<CaptionLabel *>())
        result << label->objectName() + u'=' + label->text();
    for (int i = 0; i < 24; ++i)
        result << game.button(i)->text() << accessibleName(game.button(i));
    return result;
}

} // namespace

class WindowLookTest : public QObject {
    Q_OBJECT

private slots:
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
        QCOMPARE(card->mapTo(game.window->centralWidget(), QPoint(0, 0)),
                 QPoint(qRound((left + 200) / 15.0) - 0, qRound((top + 360) / 15.0)));
        QCOMPARE(card->grab().toImage().pixelColor(6, 50), background);
    }

    void windowGrows_data() {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("first size") << QSize(515, 530) << 1.0 << QPoint(0, 0);
        QTest::newRow("twice") << QSize(1030, 1060) << 2.0 << QPoint(0, 0);
        QTest::newRow("wide: centred across") << QSize(1545, 1060) << 2.0 << QPoint(257, 0);
        QTest::newRow("tall: centred down") << QSize(515, 1060) << 1.0 << QPoint(0, 265);
        QTest::newRow("smaller") << QSize(412, 424) << 0.8 << QPoint(0, 0);
    }
    // The window starts at the board's size and then grows or shrinks with the whole board:
    // every control at its place of the table at one scale, its text and pictures too,
    // centred; and a screen reader is told where the controls are now.
    void windowGrows() {
        QFETCH(QSize, client);
        QFETCH(double, scale);
        QFETCH(QPoint, origin);
        Game game;
        game.random.addBoard(6, inOrder, inOrder);
        game.startShown();
        QCOMPARE(game.window->centralWidget()->size(), QSize(515, 530));
        game.click(0);
        game.window->resize(client.width(), client.height() + game.window->menuBar()->height());
        QTRY_COMPARE(game.window->centralWidget()->size(), client);
        QCOMPARE(game.window->boardScale(), scale);
        QCOMPARE(game.window->boardOrigin(), origin);

        QWidget *central = game.window->centralWidget();
        const QPoint frame = origin + layout::pixels(layout::Frame1, scale).topLeft();
        for (int index : {0, 23}) {
            PictureButton *card = game.button(index);
            QCOMPARE(card->geometry(), layout::pixels(layout::card(index), scale));
            QCOMPARE(card->mapTo(central, QPoint(0, 0)), frame + card->pos());
            QCOMPARE(card->font().pointSizeF(), 8.25 * scale);
            QCOMPARE(QAccessible::queryAccessibleInterface(card)->rect(),
                     QRect(card->mapToGlobal(QPoint(0, 0)), card->size()));
        }
        // The face fills the card as at first; the backs and decorations grow alike.
        const QSize face = game.button(0)->picture().deviceIndependentSize().toSize();
        QVERIFY2(face.height() >= qFloor(38 * scale), qPrintable(QString::number(face.height())));
        QCOMPARE(game.button(1)->picture().deviceIndependentSize().toSize(),
                 QSize(qRound(32 * scale), qRound(32 * scale)));
        auto *exit = game.window->findChild<QWidget *>(QStringLiteral("cmdexit"));
        QCOMPARE(exit->geometry(), layout::pixels(layout::cmdexit, scale).translated(origin));
        QCOMPARE(game.label("lblconto")->font().pointSizeF(), 12 * scale);
    }

    // A screen too small for the first size, as at 200 % on a 1080-pixel screen: the
    // window starts at the size that fits, never cut off.
    void startsWithinASmallScreen() {
        Game game;
        game.start();
        game.window = std::make_unique<MainWindow>(*game.form);
        const QSize room = game.window->screen()->availableGeometry().size();
        QCOMPARE(game.window->size(),
                 QSize(515, 530 + game.window->menuBar()->sizeHint().height()));
        // The offscreen screen is 800 x 600: the first size fits it.
        QVERIFY(room.height() >= 600);
        QVERIFY(game.window->minimumSize().height() < 530);
    }

    void captionsReadUnderADarkPalette_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("band");
        const auto row = [](const char *caption, const char *band) {
            QTest::newRow(caption) << caption << band;
        };
        row("Label3", "Shape4");
        row("lblnome1", "Shape4");
        row("Label4", "Shape3_5");
        row("lblconto", "Shape3_5");
        row("Label5", "Shape3_5");
        row("lblconto1", "Shape3_5");
        row("Label1", "Shape2");
        row("lblnome", "Shape2");
        row("Label2", "Shape2");
        row("lblpunti", "Shape2");
    }
    // A dark desktop palette cannot hide a caption: on a grab of the window, the text's
    // colour reads on its band at a contrast of 4.5 to 1 at least.
    void captionsReadUnderADarkPalette() {
        QFETCH(QString, caption);
        QFETCH(QString, band);
        const QPalette desktop = QApplication::palette();
        QPalette dark(QColor(53, 53, 53), QColor(42, 42, 42));
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            dark.setColor(role, QColor(240, 240, 240));
        QApplication::setPalette(dark);
        Game game;
        game.dialogs.name = QStringLiteral("Margherita");
        game.writeRecord(QStringLiteral("tris.txt"), "12\r\n");
        game.writeRecord(QStringLiteral("ntris.txt"), "Massimiliano\r\n");
        game.startShown();
        FormProbe::setLabel(*game.form, Label::lblconto1, QStringLiteral("3"));
        QWidget *central = game.window->centralWidget();
        const QImage shot = central->grab().toImage();
        QApplication::setPalette(desktop);

        const auto area = [&](const QString &name) {
            auto *widget = game.window->findChild<QWidget *>(name);
            return QRect(widget->mapTo(central, QPoint(0, 0)), widget->size());
        };
        const QRect measured = (area(caption) & area(band)).adjusted(2, 2, -2, -2);
        QVERIFY(!measured.isEmpty());
        const QColor background = mostCommon(shot, measured);
        double best = 1;
        for (int y = measured.top(); y <= measured.bottom(); ++y)
            for (int x = measured.left(); x <= measured.right(); ++x)
                best = qMax(best, contrast(shot.pixelColor(x, y), background));
        QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("%1 reads at %2 to 1 on %3")
                                             .arg(caption)
                                             .arg(best, 0, 'f', 2)
                                             .arg(background.name())));
    }

    // Every text of the window fits the box it was laid out for.
    void textsFit() {
        Game game;
        game.dialogs.name = QStringLiteral("Margherita");
        game.writeRecord(QStringLiteral("tris.txt"), "12\r\n");
        game.writeRecord(QStringLiteral("ntris.txt"), "Massimiliano\r\n");
        game.startShown();
        for (CaptionLabel *label : game.window->findChildren<CaptionLabel *>()) {
            QString shown = label->text(); // an empty last line shows nothing
            while (shown.endsWith(u'\n'))
                shown.chop(1);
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

    void foundCardsShowAsFound_data() {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QList<int>>("found");
        QTest::addColumn<QList<int>>("upNotFound"); // face up, still in play
        QList<int> oneBoard;
        for (int i = 0; i <= 6; ++i)
            oneBoard << i << 12 + i;
        QTest::newRow("the first card of a pair") << QList<int>{0} << QList<int>{} << QList<int>{0};
        QTest::newRow("an unequal pair") << QList<int>{0, 13} << QList<int>{} << QList<int>{0, 13};
        QTest::newRow("a found pair") << QList<int>{0, 12} << QList<int>{0, 12} << QList<int>{};
        // The first card of the pair becomes found with no change of its own.
        QTest::newRow("a found pair, turned from the second half")
            << QList<int>{12, 0} << QList<int>{0, 12} << QList<int>{};
        QTest::newRow("a found pair beside an unequal pair")
            << QList<int>{0, 12, 1, 14} << QList<int>{0, 12} << QList<int>{1, 14};
        QTest::newRow("a found pair beside the first card of the next")
            << QList<int>{0, 12, 1, 14, 3} << QList<int>{0, 12} << QList<int>{3};
        QTest::newRow("a new board after a completed one")
            << (oneBoard + QList<int>{2}) << QList<int>{} << QList<int>{2};
    }
    // A found card carries a frame, one colour along its four edges that reads on the
    // card's own colour; no other card has it, face up or down: not the first card of
    // the pair in play, not an unequal pair, not a card of a new board.
    void foundCardsShowAsFound() {
        QFETCH(QList<int>, clicks);
        QFETCH(QList<int>, found);
        QFETCH(QList<int>, upNotFound);
        Game game;
        game.random.addBoard(4, inOrder, inOrder);
        game.random.addBoard(5, inOrder, inOrder);
        game.startShown();
        for (int index : clicks)
            game.click(index);
        for (int i = 0; i < 24; ++i) {
            const QString which = QStringLiteral("card %1").arg(i);
            const bool isFound = found.contains(i);
            QCOMPARE(game.faceUp(i), isFound || upNotFound.contains(i));
            QVERIFY2(game.button(i)->isFound() == isFound, qPrintable(which));
            const QColor background = layout::cardColours(layout::cardRow(i)).background;
            const QList<QColor> edges = edgeColours(game.button(i));
            if (!isFound) {
                QVERIFY2(edges == QList<QColor>(4, background), qPrintable(which));
                continue;
            }
            QVERIFY2(edges == QList<QColor>(4, edges.first()), qPrintable(which));
            QVERIFY2(contrast(edges.first(), background) >= 3,
                     qPrintable(which + u' ' + edges.first().name()));
        }
    }

    void completedBoardShows_data() {
        QTest::addColumn<bool>("bySpace");
        QTest::newRow("completed by a click") << false;
        QTest::newRow("completed by Space") << true;
    }
    // Only the turn that completes a board shows the completed board: a glow over the
    // board that goes within a second, changes no text and lets the next click through.
    void completedBoardShows() {
        QFETCH(bool, bySpace);
        Game game;
        game.random.addBoard(4, inOrder, inOrder);
        game.random.addBoard(5, inOrder, inOrder);
        game.startActive();
        auto *glow = game.window->findChild<QWidget *>(QStringLiteral("celebration"));
        QVERIFY(glow);
        QWindow *window = game.window->windowHandle();
        const auto clickOnScreen = [&](int i) {
            PictureButton *card = game.button(i);
            QTest::mouseClick(window, Qt::LeftButton, {},
                              card->mapTo(game.window.get(), card->rect().center()));
        };
        const auto turn = [&](int i) {
            if (bySpace) {
                game.button(i)->setFocus();
                QTest::keyClick(game.button(i), Qt::Key_Space);
            } else {
                clickOnScreen(i);
            }
        };
        // An unequal pair, a found card clicked again, six found pairs: nothing shows.
        const QList<int> before = {0, 13, 0, 12, 0, 1, 13, 2, 14, 3, 15, 4, 16, 5, 17, 6};
        for (int index : before) {
            turn(index);
            QVERIFY2(!glow->isVisible(), qPrintable(QString::number(index)));
        }
        QCOMPARE(game.caption(Label::lblconto1), QString());

        turn(18);
        QElapsedTimer shown;
        shown.start();
        QCOMPARE(game.caption(Label::lblconto1), QStringLiteral("1"));
        QVERIFY(glow->isVisible());
        QCOMPARE(glow->geometry(), glow->parentWidget()->rect());
        // The middle of the board, away from the card clicked next.
        const QRect middle(glow->mapTo(game.window.get(), glow->rect().center()) - QPoint(20, 20),
                           QSize(40, 40));
        const QImage glowing = game.window->grab(middle).toImage();

        // The next click turns its card at once, through the glow.
        clickOnScreen(3);
        QVERIFY(glow->isVisible());
        QVERIFY(game.faceUp(3));
        QCOMPARE(game.faceUpCount(), 1);
        const QStringList texts = textsShown(game);

        QTRY_VERIFY_WITH_TIMEOUT(!glow->isVisible(), 2000);
        // Under a second, and a margin for a loaded machine.
        QVERIFY2(shown.elapsed() < 1500, qPrintable(QString::number(shown.elapsed())));
        QCOMPARE(textsShown(game), texts);
        QVERIFY(game.window->grab(middle).toImage() != glowing);

        // The next board's turns show nothing.
        for (int index : {4, 16, 5}) {
            turn(index);
            QVERIFY2(!glow->isVisible(), qPrintable(QString::number(index)));
        }
    }

    void clockWarnsInTheLastMinute_data() {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("warning");
        QTest::newRow("start") << 0 << "00:15:00" << false;
        QTest::newRow("ten minutes left, 59 seconds") << 241 << "00:10:59" << false;
        QTest::newRow("one minute left") << 840 << "00:01:00" << false;
        QTest::newRow("59 seconds left") << 841 << "00:00:59" << true;
        QTest::newRow("one second left") << 899 << "00:00:01" << true;
        QTest::newRow("none left") << 900 << "00:00:00" << true;
    }
    // From 00:00:59 on the clock is drawn in the warning colour, which reads on its
    // band; its text stays what the game shows.
    void clockWarnsInTheLastMinute() {
        QFETCH(int, ticks);
        QFETCH(QString, shown);
        QFETCH(bool, warning);
        Game game;
        game.startShown();
        for (int tick = 0; tick < ticks; ++tick)
            game.form->Timer1_Timer();
        QCOMPARE(game.caption(Label::lblconto), shown);
        CaptionLabel *clock = game.label("lblconto");
        QCOMPARE(clock->text(), shown);

        const QImage image = clock->grab().toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y));
        const QColor expected = warning ? layout::warningText : layout::nameText;
        const QColor other = warning ? layout::nameText : layout::warningText;
        QVERIFY2(colours.contains(expected.rgb()), qPrintable(expected.name()));
        QVERIFY2(!colours.contains(other.rgb()), qPrintable(other.name()));
        QVERIFY(contrast(expected, layout::topBand) >= 4.5);
    }

    // A board under a back already shown parses no picture again.
    void newBoardUsesRenderedPictures() {
        Game game;
        game.random.addBoard(4, inOrder, inOrder);
        game.random.addBoard(4, inOrder, inOrder);
        game.startShown();
        for (int i = 0; i < 6; ++i)
            game.findPair(i);
        // The last pair's face shown once before, so that only the new board could parse,
        // whichever tests ran in this process first.
        game.click(6);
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
        QCOMPARE(pictures().naturalSize({PictureRef::Kind::Bitmap, number}), size);
    }

    // No back is the exit button's door or a decoration of the window: a pupil facing 24
    // backs must not see 24 exit buttons, nor take the window's decoration for a card.
    void backsAreNotTheWindowsPictures() {
        using Decoration = PictureCatalogue::Decoration;
        const auto bytes = [](const QPixmap &pixmap) {
            const QImage image = pixmap.toImage();
            return QByteArray(reinterpret_cast<const char *>(image.constBits()),
                              image.sizeInBytes());
        };
        QSet<QByteArray> windows;
        for (Decoration d :
             {Decoration::Smiley, Decoration::Flower, Decoration::Tile, Decoration::ExitDoor})
            windows.insert(bytes(pictures().decoration(d, QSize(32, 32))));
        QCOMPARE(windows.size(), 4);
        for (int n = 1; n <= 22; ++n)
            QVERIFY2(!windows.contains(bytes(pictures().picture(PictureRef::back(n), {32, 32}))),
                     qPrintable(QString::number(n)));
        Game game;
        game.startShown();
        const auto shown = [&](const char *name) {
            return bytes(game.window->findChild<QLabel *>(QLatin1String(name))->pixmap());
        };
        QVERIFY(windows.contains(shown("Image1")));
        QVERIFY(windows.contains(shown("Image2")));
    }

    // Every back is there, faces all differ, rendering is cached, unknown numbers are named.
    void pictureCatalogue() {
        for (int n = 1; n <= 22; ++n)
            QCOMPARE(pictures().naturalSize({PictureRef::Kind::Icon, n}), QSize(32, 32));
        QSet<QByteArray> faces;
        for (int n = 1; n <= 12; ++n) {
            const QImage image =
                pictures().picture({PictureRef::Kind::Bitmap, n}, QSize(60, 60)).toImage();
            faces.insert(
                QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
        }
        QCOMPARE(faces.size(), 12);

        const PictureRef back{PictureRef::Kind::Icon, 5};
        QCOMPARE(pictures().picture(back, QSize(32, 32)).cacheKey(),
                 pictures().picture(back, QSize(32, 32)).cacheKey());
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

QTEST_MAIN(WindowLookTest)
#include "window_look_test.moc"
