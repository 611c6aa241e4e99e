#include "colour_maths.h"
#include "window_fixture.h"

#include "window/boardnotice.h"
#include "window/celebration.h"
#include "window/drawing.h"
#include "window/layout.h"
#include "window/pictures.h"
#include "window/starlegend.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QPainter>
#include <QRegularExpression>
#include <QDialog>
#include <QFile>
#include <QSet>
#include <QWindow>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Whether points make a five-point star: ten corners about a centre, every other one far
// out, one every 36 degrees.
bool isFivePointStar(const QPolygonF &points) {
    QPolygonF corners = points;
    if (corners.size() == 11 && corners.first() == corners.last())
        corners.removeLast();
    if (corners.size() != 10)
        return false;
    QPointF centre;
    for (const QPointF &p : corners)
        centre += p / 10;
    QList<double> radii, angles;
    for (const QPointF &p : corners) {
        radii << std::hypot(p.x() - centre.x(), p.y() - centre.y());
        angles << std::atan2(p.y() - centre.y(), p.x() - centre.x());
    }
    for (int i = 0; i < 10; ++i) {
        const double step = std::remainder(angles[(i + 1) % 10] - angles[i], 2 * M_PI);
        if (std::abs(std::abs(step) - M_PI / 5) > 0.12)
            return false;
        const double outer = qMax(radii[i], radii[(i + 1) % 10]);
        const double inner = qMin(radii[i], radii[(i + 1) % 10]);
        if (inner > 0.75 * outer)
            return false;
    }
    return true;
}

// Every outline of an SVG file drawn with straight lines: polygons, polylines and paths of
// M, L, H, V and Z alone (a curve makes no star's sharp corners).
QList<QPolygonF> outlines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QPolygonF> result;
    QXmlStreamReader xml(&file);
    static const QRegularExpression number(QStringLiteral("-?[0-9]*\\.?[0-9]+(?:e-?[0-9]+)?"));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString tag = xml.name().toString();
        QList<double> values;
        QString text;
        if (tag == u"polygon" || tag == u"polyline")
            text = xml.attributes().value(QStringLiteral("points")).toString();
        else if (tag == u"path")
            text = xml.attributes().value(QStringLiteral("d")).toString();
        if (text.isEmpty() || text.contains(QRegularExpression(QStringLiteral("[CcSsQqTtAa]"))))
            continue;
        if (text.contains(QRegularExpression(QStringLiteral("[a-z]"))))
            continue; // relative moves: not among our pictures' straight outlines
        for (auto match = number.globalMatch(text); match.hasNext();)
            values << match.next().captured().toDouble();
        QPolygonF polygon;
        for (int i = 0; i + 1 < values.size(); i += 2)
            polygon << QPointF(values[i], values[i + 1]);
        result << polygon;
    }
    return result;
}

// For a person to look at: with MEMORIA_LOOK_SHOTS=DIR, a window as drawn is kept there.
void keepShot(QWidget *window, const char *name) {
    if (const QString dir = qEnvironmentVariable("MEMORIA_LOOK_SHOTS"); !dir.isEmpty())
        window->grab().save(dir + u'/' + QLatin1String(name) + QStringLiteral(".png"));
}

// Where the marks' frame runs at the first size: inside the focus ring's 3 pixels.
constexpr int frameLine = 4;

// The colours along a card's four edges, on the marks' frame: top, right, bottom, left.
QList<QColor> edgeColours(PictureButton *card) {
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    const QImage image = card->grab().toImage();
    const int w = image.width(), h = image.height(), f = frameLine;
    QList<QColor> result;
    for (QPoint p :
         {QPoint(w / 2, f), QPoint(w - 1 - f, h / 2), QPoint(w / 2, h - 1 - f), QPoint(f, h / 2)})
        result << image.pixelColor(p);
    return result;
}

// The words and names the pupil and a screen reader get from the window.
QStringList textsShown(const WindowGame &game) {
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
        WindowGame game;
        game.startShown();
        PictureButton *card = game.button(index);
        QCOMPARE(card->geometry(), QRect(qRound(left / 15.0), qRound(top / 15.0), 80, 60));
        QCOMPARE(card->mapTo(game.window->centralWidget(), QPoint(0, 0)),
                 QPoint(qRound((left + 200) / 15.0) - 0, qRound((top + 360) / 15.0)));
        QCOMPARE(card->grab().toImage().pixelColor(8, 8), background);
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
        WindowGame game;
        game.random.addOrderedBoard(6);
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
        // The face fills what the focus ring, the frame and the band of 16-pixel badges
        // leave of the card (smaller, the ring and the frame keep 3 pixels each); the
        // backs and decorations grow alike.
        const QSize face = game.button(0)->picture().deviceIndependentSize().toSize();
        QVERIFY2(face.height() >= qFloor((scale < 1 ? 30 : 33) * scale),
                 qPrintable(QString::number(face.height())));
        QCOMPARE(game.button(1)->picture().deviceIndependentSize().toSize(),
                 QSize(qRound(32 * scale), qRound(32 * scale)));
        auto *exit = game.window->findChild<QWidget *>(QStringLiteral("cmdexit"));
        QCOMPARE(exit->geometry(), layout::pixels(layout::cmdexit, scale).translated(origin));
        QCOMPARE(game.label("lblconto")->font().pointSizeF(), 12 * scale);
    }

    // A screen too small for the first size, as at 200 % on a 1080-pixel screen: the
    // window starts at the size that fits, never cut off.
    void startsWithinASmallScreen() {
        WindowGame game;
        game.start();
        game.openWindow();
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
        WindowGame game;
        game.dialogs.name = QStringLiteral("Margherita");
        game.writeRecord(QStringLiteral("tris.txt"), "12\r\n");
        game.writeRecord(QStringLiteral("ntris.txt"), "Massimiliano\r\n");
        game.startShown();
        FormProbe::setLabel(*game.form, Label::lblconto1, QStringLiteral("3"));
        QWidget *central = game.window->centralWidget();
        const QImage shot = central->grab().toImage();
        keepShot(game.window.get(), "dark-palette");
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
        WindowGame game;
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
        QTest::addColumn<QList<int>>("wrong");      // the unequal pair just turned
        QList<int> oneBoard;
        for (int i = 0; i <= 6; ++i)
            oneBoard << i << 12 + i;
        using L = QList<int>;
        QTest::newRow("the first card of a pair") << L{0} << L{} << L{0} << L{};
        QTest::newRow("an unequal pair") << L{0, 13} << L{} << L{0, 13} << L{0, 13};
        QTest::newRow("a found pair") << L{0, 12} << L{0, 12} << L{} << L{};
        // The first card of the pair becomes found with no change of its own.
        QTest::newRow("a found pair, turned from the second half")
            << L{12, 0} << L{0, 12} << L{} << L{};
        QTest::newRow("a found pair beside an unequal pair")
            << L{0, 12, 1, 14} << L{0, 12} << L{1, 14} << L{1, 14};
        QTest::newRow("a found card clicked after an unequal pair")
            << L{0, 12, 1, 14, 0} << L{0, 12} << L{1, 14} << L{1, 14};
        QTest::newRow("an unequal pair covered by the first card of the next")
            << L{0, 12, 1, 14, 3} << L{0, 12} << L{3} << L{};
        QTest::newRow("an unequal pair covered by one of its own cards")
            << L{1, 14, 14} << L{} << L{14} << L{};
        QTest::newRow("a new board after a completed one")
            << (oneBoard + L{2}) << L{} << L{2} << L{};
    }
    // A found card carries a frame, one colour along its four edges that reads on the
    // card's own colour; no other card has it, face up or down: not the first card of
    // the pair in play, not an unequal pair, not a card of a new board. The unequal pair
    // just turned carries a dashed frame of its own instead, until a turn covers it.
    void foundCardsShowAsFound() {
        QFETCH(QList<int>, clicks);
        QFETCH(QList<int>, found);
        QFETCH(QList<int>, upNotFound);
        QFETCH(QList<int>, wrong);
        WindowGame game;
        game.random.addOrderedBoard(4);
        game.random.addOrderedBoard(5);
        game.startShown();
        for (int index : clicks)
            game.click(index);
        for (int i = 0; i < 24; ++i) {
            const QString which = QStringLiteral("card %1").arg(i);
            const bool isFound = found.contains(i);
            QCOMPARE(game.faceUp(i), isFound || upNotFound.contains(i));
            QVERIFY2(game.button(i)->isFound() == isFound, qPrintable(which));
            const QColor background = layout::cardColours(layout::cardRow(i)).background;
            QVERIFY2(game.button(i)->has(PictureButton::Mark::Wrong) == wrong.contains(i),
                     qPrintable(which));
            const QList<QColor> edges = edgeColours(game.button(i));
            if (wrong.contains(i)) {
                // Dashes: the top edge shows the frame's colour and the card's between.
                const QImage image = game.button(i)->grab().toImage();
                QSet<QRgb> top;
                for (int x = 4; x < image.width() - 4; ++x)
                    top.insert(image.pixel(x, frameLine));
                QVERIFY2(top.contains(background.rgb()) && top.size() >= 2, qPrintable(which));
                const QColor frame =
                    QColor(*std::max_element(top.cbegin(), top.cend(), [&](QRgb a, QRgb b) {
                        return contrast(QColor(a), background) < contrast(QColor(b), background);
                    }));
                QVERIFY2(contrast(frame, background) >= 3, qPrintable(which + u' ' + frame.name()));
                continue;
            }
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
        WindowGame game;
        game.random.addOrderedBoard(4);
        game.random.addOrderedBoard(5);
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
        // The check mark, at the end of the time and score line.
        const QRect middle(
            glow->mapTo(game.window.get(), layout::pixels(layout::celebrationCheck).center()) -
                QPoint(8, 8),
            QSize(16, 16));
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

    void marksNeverHideAFace_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QList<int>>("wrong");
        // Card i and card 12 + i show value i; card 10 shows bitmap 11, the boat.
        const QList<int> found = {10, 22, 2, 14, 4, 16};
        for (double scale : {1.0, 2.0}) {
            QTest::addRow("%g, an unequal pair", scale)
                << scale << found + QList<int>{0, 13} << QList<int>{0, 13};
            QTest::addRow("%g, the first card of a pair", scale)
                << scale << found + QList<int>{0, 13, 6} << QList<int>{};
        }
    }
    // Every face shows whole, whatever marks its card carries: found (the boat's pair
    // among them), the unequal pair, the first card of a pair, the seven that complete a
    // board, face down and up. The seven carry their star, and only they.
    void marksNeverHideAFace() {
        QFETCH(double, scale);
        QFETCH(QList<int>, clicks);
        QFETCH(QList<int>, wrong);
        WindowGame game;
        game.random.addOrderedBoard(4);
        game.startShown();
        game.window->resize(game.window->size() * scale);
        QTRY_COMPARE(game.window->boardScale(), scale);
        for (int index : clicks)
            game.click(index);
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        QVERIFY(game.button(10)->isFound());
        if (!wrong.isEmpty())
            keepShot(game.window.get(), scale == 1 ? "marks" : "marks-twice");
        for (int i = 0; i < 24; ++i) {
            PictureButton *card = game.button(i);
            const QString which = QStringLiteral("card %1").arg(i);
            const QColor background = layout::cardColours(layout::cardRow(i)).background;
            const QRect face = card->pictureRect();
            QVERIFY2(!face.isEmpty(), qPrintable(which));
            const QImage shown = card->grab().toImage();
            QImage alone(shown.size(), shown.format());
            alone.setDevicePixelRatio(shown.devicePixelRatio());
            alone.fill(background);
            QPainter(&alone).drawPixmap(face.topLeft(), card->picture());
            const qreal ratio = shown.devicePixelRatio();
            const QRect pixels(face.topLeft() * ratio, face.size() * ratio);
            if (wrong.contains(i)) {
                // The unequal pair's face shows whole under a light veil of the card's colour.
                QVERIFY2(shown.copy(pixels) != alone.copy(pixels), qPrintable(which));
                QColor veil = background;
                veil.setAlphaF(PictureButton::wrongVeil);
                QPainter(&alone).fillRect(face, veil);
            }
            QCOMPARE(shown.copy(pixels), alone.copy(pixels));
            QVERIFY2(!card->badgeRect().intersects(face) && !card->starRect().intersects(face),
                     qPrintable(which));
            QVERIFY2(
                card->badgeRect().width() >= 16 * scale && card->starRect().width() >= 16 * scale,
                qPrintable(
                    QStringLiteral("%1: a badge of %2").arg(which).arg(card->badgeRect().width())));
            const QColor star = shown.pixelColor((card->starRect().center() * ratio).toPoint());
            QVERIFY2(card->has(PictureButton::Mark::CompletesBoard) == (i < 7), qPrintable(which));
            QVERIFY2(card->has(PictureButton::Mark::Wrong) == wrong.contains(i), qPrintable(which));
            QVERIFY2((star != background) == (i < 7), qPrintable(which + u' ' + star.name()));
        }
    }

    // The seven cards say that they complete the board, in their description, face down
    // and up; the others do not.
    void completingCardsAreDescribed() {
        WindowGame game;
        game.random.addOrderedBoard(4);
        game.startShown();
        game.click(0);
        for (int i = 0; i < 24; ++i) {
            const QString description = QAccessible::queryAccessibleInterface(game.button(i))
                                            ->text(QAccessible::Description);
            QVERIFY2(description.contains(QStringLiteral("completano il quadro")) == (i < 7),
                     qPrintable(QString::number(i) + u' ' + description));
        }
    }

    void glowStaysOffTheCards_data() {
        QTest::addColumn<double>("grownBy"); // while the glow fades; 1: not resized
        QTest::newRow("as completed") << 1.0;
        QTest::newRow("grown to twice the size") << 2.0;
        QTest::newRow("shrunk to the smallest") << 0.5;
    }
    // The completed board's glow covers the whole board, resized with it while it fades,
    // and none of the new board's cards: each shows as it does once the glow has gone.
    void glowStaysOffTheCards() {
        QFETCH(double, grownBy);
        WindowGame game;
        game.random.addOrderedBoard(4);
        game.random.addOrderedBoard(5);
        game.startShown();
        auto *glow = game.window->findChild<Celebration *>(QStringLiteral("celebration"));
        for (int i = 0; i <= 6; ++i)
            game.findPair(i);
        QCOMPARE(game.caption(Label::lblconto1), QStringLiteral("1"));
        QVERIFY(glow->running());
        // The smallest window the first size allows.
        game.window->resize((QSizeF(game.window->size()) * grownBy)
                                .toSize()
                                .expandedTo(game.window->minimumSize()));
        QTRY_COMPARE(glow->geometry(), glow->parentWidget()->rect());
        QVERIFY(glow->isVisible());
        QWidget *frame = glow->parentWidget();
        QVERIFY(qAbs(frame->width() - 489 * game.window->boardScale()) <= 1);
        const auto shot = [&] { return frame->grab().toImage(); };
        const QImage glowing = shot();
        keepShot(game.window.get(), grownBy == 1   ? "glow"
                                    : grownBy == 2 ? "glow-twice"
                                                   : "glow-small");
        QTRY_VERIFY_WITH_TIMEOUT(!glow->isVisible(), 2000);
        const QImage after = shot();
        for (int i = 0; i < 24; ++i) {
            const QRect card = game.button(i)->geometry();
            const qreal ratio = after.devicePixelRatio();
            const QRect pixels(card.topLeft() * ratio, card.size() * ratio);
            QVERIFY2(glowing.copy(pixels) == after.copy(pixels), qPrintable(QString::number(i)));
        }
        // The glow runs along the whole frame: its lower right corner too.
        const qreal ratio = after.devicePixelRatio();
        const QPoint corner = (QPointF(frame->width() - 3, frame->height() - 3) * ratio).toPoint();
        QVERIFY2(glowing.pixelColor(corner) != after.pixelColor(corner),
                 qPrintable(glowing.pixelColor(corner).name()));
    }

    // A name with room to grow: twice the window, twice the room, the name cut short only
    // where that room ends.
    void namesTakeTheirRoomWhenTheWindowGrows() {
        WindowGame game;
        game.dialogs.name = QStringLiteral("Maria Immacolata Addolorata Concetta Filomena Rossi "
                                           "Bianchi Verdi Esposito");
        game.writeRecord(QStringLiteral("ntris.txt"), game.dialogs.name.toUtf8() + "\r\n");
        game.startShown();
        game.window->resize(game.window->size() * 2);
        QTRY_COMPARE(game.window->boardScale(), 2.0);
        for (const auto &[name, room] : {std::pair{"lblnome1", layout::lblnome1Room},
                                         std::pair{"lblnome", layout::lblnomeRoom}}) {
            CaptionLabel *label = game.label(name);
            const int width = qRound(room * 2.0 / layout::twipsPerPixel);
            QVERIFY2(label->text().endsWith(u'…'), qPrintable(label->text()));
            const int used = label->fontMetrics().horizontalAdvance(label->text());
            const int letter = label->fontMetrics().horizontalAdvance(QStringLiteral("MM"));
            QVERIFY2(
                used <= width && used >= width - letter,
                qPrintable(
                    QStringLiteral("%1: %2 of %3").arg(QLatin1String(name)).arg(used).arg(width)));
            QVERIFY(label->geometry().right() <
                    game.window
                        ->findChild<QWidget *>(
                            QLatin1String(name == QLatin1String("lblnome1") ? "Image1" : "Label2"))
                        ->geometry()
                        .left());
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
    // From 00:00:59 on the clock turns over, bold, with its text what the game shows: its
    // ground changes lightness by 3 to 1 at least from the clock before, so that it shows
    // without colour vision, and its text reads at 4.5 to 1, for a pupil with deuteranopia
    // too. Measured on grabs of the clock, after a resize as well.
    void clockWarnsInTheLastMinute() {
        QFETCH(int, ticks);
        QFETCH(QString, shown);
        QFETCH(bool, warning);
        WindowGame game;
        game.startShown();
        CaptionLabel *clock = game.label("lblconto");
        QWidget *central = game.window->centralWidget();
        // As it shows on its band, the frame's line inside it.
        const auto grabClock = [&] {
            return central->grab(QRect(clock->mapTo(central, QPoint(0, 0)), clock->size()))
                .toImage();
        };
        const QImage before = grabClock();
        for (int tick = 0; tick < ticks; ++tick)
            game.form->Timer1_Timer();
        QCOMPARE(game.caption(Label::lblconto), shown);
        QCOMPARE(clock->text(), shown);
        for (bool grown : {false, true}) {
            if (grown) {
                game.window->resize(game.window->size() * 2);
                QTRY_COMPARE(game.window->boardScale(), 2.0);
            }
            QCOMPARE(clock->font().bold(), warning);
            if (ticks == 841 && !grown)
                keepShot(game.window.get(), "last-minute");
            const QImage now = grabClock();
            const QImage first = grown ? before.scaled(now.size()) : before;
            // The ground of the box, and the whole box as it reads from afar.
            const QRect all = now.rect();
            const double change = contrast(mostCommon(first, all), mostCommon(now, all));
            const auto seen = [](const QImage &image) {
                return seenWithout(deuteranopiaMatrix, image);
            };
            const double changeSeen =
                contrast(mostCommon(seen(first), all), mostCommon(seen(now), all));
            const double mean = luminanceContrast(meanLuminance(first), meanLuminance(now));
            const double text = textContrast(now), textSeen = textContrast(seen(now));
            qInfo("%s%s: ground %.2f:1 from the first (deuteranopia %.2f:1), whole box %.2f:1, "
                  "text %.2f:1 (deuteranopia %.2f:1)",
                  qPrintable(shown), grown ? ", twice the size" : "", change, changeSeen, mean,
                  text, textSeen);
            QVERIFY2(warning ? change >= 3 && changeSeen >= 3 && mean >= 2.5 : change < 1.1,
                     qPrintable(QString::number(change)));
            QVERIFY(text >= 4.5 && textSeen >= 4.5);
        }
    }

    // A board under a back already shown parses no picture again.
    void newBoardUsesRenderedPictures() {
        WindowGame game;
        game.random.addOrderedBoard(4);
        game.random.addOrderedBoard(4);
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
        WindowGame game;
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
        WindowGame game;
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
        WindowGame game;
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

    void focusRingNeverCoversAMark_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<int>("card");
        for (double scale : {1.0, 2.0}) {
            QTest::addRow("%g, wrong pair", scale) << scale << QList<int>{0, 13} << 13;
            QTest::addRow("%g, found, with its star", scale) << scale << QList<int>{12, 0} << 0;
            QTest::addRow("%g, face down, with its star", scale) << scale << QList<int>{} << 3;
        }
    }
    // The focus ring and the marks never share a pixel: what the focus changes on the card
    // just turned and what its marks change there lie apart, at the first size and twice it.
    void focusRingNeverCoversAMark() {
        QFETCH(double, scale);
        QFETCH(QList<int>, clicks);
        QFETCH(int, card);
        WindowGame game;
        game.random.addOrderedBoard(4);
        game.startActive();
        game.window->resize(game.window->size() * scale);
        QTRY_COMPARE(game.window->boardScale(), scale);
        for (int index : clicks)
            game.click(index);
        PictureButton *button = game.button(card);
        const auto shot = [&](bool focused) {
            if (focused)
                button->setFocus();
            else if (QWidget *widget = QApplication::focusWidget())
                widget->clearFocus();
            return button->grab().toImage();
        };
        const QImage marked = shot(false), ringed = shot(true);
        if (scale == 2 && card == 13)
            keepShot(button, "focus-on-a-wrong-card-200");
        QList<PictureButton::Mark> had;
        for (auto mark : {PictureButton::Mark::Found, PictureButton::Mark::Wrong,
                          PictureButton::Mark::CompletesBoard})
            if (button->has(mark))
                had << mark, button->setMark(mark, false);
        QVERIFY(!had.isEmpty());
        const QImage bare = shot(false);
        for (auto mark : had)
            button->setMark(mark, true);
        int ringPixels = 0, markPixels = 0;
        for (int y = 0; y < bare.height(); ++y)
            for (int x = 0; x < bare.width(); ++x) {
                const bool ring = ringed.pixel(x, y) != marked.pixel(x, y);
                const bool mark = marked.pixel(x, y) != bare.pixel(x, y);
                ringPixels += ring, markPixels += mark;
                QVERIFY2(!(ring && mark), qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
            }
        QVERIFY(ringPixels > 0 && markPixels > 0);
    }

    // Found and wrong tell apart for every kind of colour vision, by their colours as each
    // sees them, and by their shapes; the wrong pair's face is veiled besides.
    void foundAndWrongDifferForEveryColourVision() {
        const QColor found = PictureButton::foundColour, wrong = PictureButton::wrongColour;
        for (const auto &[name, matrix] : {std::pair{"protanopia", protanopiaMatrix},
                                           std::pair{"deuteranopia", deuteranopiaMatrix},
                                           std::pair{"tritanopia", tritanopiaMatrix}}) {
            const double distance =
                labDistance(seenWithout(matrix, found), seenWithout(matrix, wrong));
            qInfo("%s: found %s and wrong %s seen %.1f apart", name, qPrintable(found.name()),
                  qPrintable(wrong.name()), distance);
            QVERIFY2(distance >= 25, name);
        }
        QVERIFY(labDistance(found, wrong) >= 25);
        for (int row = 0; row < 6; ++row) {
            const QColor background = layout::cardColours(row).background;
            QVERIFY(contrast(found, background) >= 3 && contrast(wrong, background) >= 3);
        }
        QVERIFY(PictureButton::wrongVeil >= 0.25 && PictureButton::wrongVeil <= 0.5);
    }

    // The gold five-point star is the mark's alone: no face, back or decoration draws one
    // (the navy back once was all stars, and the moon had three); the check itself knows
    // the mark for a star.
    void onlyTheMarkIsAStar() {
        QVERIFY(isFivePointStar(completingStar(QRectF(0, 0, 16, 16))));
        QVERIFY(!isFivePointStar(QPolygonF(QRectF(0, 0, 16, 16))));
        QStringList files;
        for (int n = 1; n <= PictureCatalogue::bitmapCount; ++n)
            files << PictureCatalogue::path({PictureRef::Kind::Bitmap, n});
        for (int n = 1; n <= PictureCatalogue::iconCount; ++n)
            files << PictureCatalogue::path({PictureRef::Kind::Icon, n});
        using Decoration = PictureCatalogue::Decoration;
        for (Decoration d :
             {Decoration::Smiley, Decoration::Flower, Decoration::Tile, Decoration::ExitDoor})
            files << PictureCatalogue::path(d);
        files << PictureCatalogue::pointerPath();
        int read = 0;
        for (const QString &file : files) {
            const QList<QPolygonF> shapes = outlines(file);
            read += QFile::exists(file);
            for (const QPolygonF &shape : shapes)
                QVERIFY2(!isFivePointStar(shape), qPrintable(file));
        }
        QCOMPARE(read, files.size());
    }

    void legendSaysWhatTheStarMeans_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("dark");
        QTest::newRow("100 %") << 1.0 << false;
        QTest::newRow("200 %") << 2.0 << false;
        QTest::newRow("dark palette") << 1.0 << true;
    }
    // Under the board, left of the exit button, one line says what the star means: the
    // star as the cards draw it, and its text whole, at any size and under any palette; a
    // screen reader finds it as one text.
    void legendSaysWhatTheStarMeans() {
        QFETCH(double, scale);
        QFETCH(bool, dark);
        const QPalette usual = QApplication::palette();
        if (dark) {
            QPalette night(QColor(40, 40, 40), QColor(30, 30, 30));
            night.setColor(QPalette::WindowText, Qt::white);
            night.setColor(QPalette::Text, Qt::white);
            QApplication::setPalette(night);
        }
        WindowGame game;
        game.startShown();
        game.window->resize(game.window->size() * scale);
        QTRY_COMPARE(game.window->boardScale(), scale);
        auto *legend = game.window->findChild<StarLegend *>(QStringLiteral("legenda"));
        QVERIFY(legend && legend->isVisible());
        qInfo("the legend needs %d of its %d pixels", legend->neededWidth(), legend->width());
        QVERIFY2(
            legend->neededWidth() <= legend->width(),
            qPrintable(QStringLiteral("%1 > %2").arg(legend->neededWidth()).arg(legend->width())));
        auto *exit = game.window->findChild<QWidget *>(QStringLiteral("cmdexit"));
        auto *frame = legend->parentWidget();
        const QRect exitInFrame(frame->mapFrom(exit->parentWidget(), exit->pos()), exit->size());
        QVERIFY(!legend->geometry().intersects(exitInFrame));
        const QRect record = game.label("Label1")->geometry();
        QVERIFY(legend->geometry().top() >= record.bottom());
        QVERIFY(legend->geometry().bottom() < frame->height());
        const QImage shown = legend->grab().toImage();
        const QColor star =
            shown.pixelColor((legend->starRect().center() * shown.devicePixelRatio()).toPoint());
        QCOMPARE(star, QColor(255, 200, 0));
        const QRect words((legend->textLeft() + 1) * shown.devicePixelRatio(), 0,
                          (legend->width() - legend->textLeft() - 1) * shown.devicePixelRatio(),
                          shown.height());
        QVERIFY(textContrast(shown.copy(words)) >= 4.5);
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(legend);
        QCOMPARE(read->role(), QAccessible::StaticText);
        QCOMPARE(read->text(QAccessible::Name),
                 QStringLiteral("Stella: le 7 carte che completano il quadro"));
        keepShot(game.window.get(), dark ? "legend-dark" : scale == 1 ? "legend" : "legend-200");
        QApplication::setPalette(usual);
    }

    // The turn that completes a board shows what completed it over the new board: the last
    // pair's face twice, "Quadro completato!" and the count; the next click turns the card
    // under it, and a turn or two seconds take it away.
    void completedBoardIsShownOverTheNewOne() {
        WindowGame game;
        game.random.addOrderedBoard(4);
        game.random.addOrderedBoard(5);
        game.startActive();
        auto *notice = game.window->findChild<BoardNotice *>(QStringLiteral("quadroCompletato"));
        QVERIFY(notice);
        for (int i = 0; i < 6; ++i) {
            game.findPair(i);
            QVERIFY(!notice->isVisible());
        }
        game.click(6);
        game.click(18);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->title(), QStringLiteral("Quadro completato!"));
        QCOMPARE(notice->line(), QStringLiteral("Quadri completati: 1"));
        QCOMPARE(game.faceUpCount(), 0); // the new board, dealt within the click
        // Both faces are the last pair's: the tree, value 6's face, as the catalogue draws
        // it, on the notice's ground.
        const QImage image = notice->grab().toImage();
        const QRectF left = notice->faceRect(0), right = notice->faceRect(1);
        QVERIFY(!left.isEmpty() && !left.intersects(right));
        QVERIFY(QRectF(notice->rect()).contains(left) && QRectF(notice->rect()).contains(right));
        const qreal ratio = image.devicePixelRatio();
        const auto pixels = [&](const QRectF &r) {
            return image.copy(QRectF(r.topLeft() * ratio, r.size() * ratio).toRect());
        };
        QCOMPARE(pixels(left), pixels(right));
        QImage tree = pixels(left);
        tree.fill(BoardNotice::ground);
        QPainter(&tree).drawImage(
            0, 0,
            pictures()
                .fitted({PictureRef::Kind::Bitmap, 7}, left.size().toSize(), ratio)
                .toImage());
        QCOMPARE(pixels(left), tree);
        keepShot(game.window.get(), "completed");
        // A click on a card under the notice turns that card.
        int under = -1;
        for (int i = 0; i < 24 && under < 0; ++i)
            if (QRect(notice->pos(), notice->size()).contains(game.button(i)->geometry().center()))
                under = i;
        QVERIFY(under >= 0);
        QWindow *window = game.window->windowHandle();
        PictureButton *card = game.button(under);
        QTest::mouseClick(window, Qt::LeftButton, {},
                          card->mapTo(game.window.get(), card->rect().center()));
        QCOMPARE(game.faceUpCount(), 1);
        QVERIFY(game.faceUp(under));
        QVERIFY(!notice->isVisible());
        game.click(game.twin(under));

        // Left alone, it goes by itself.
        for (int i = 0; i <= 6; ++i)
            if (!game.button(i)->isFound())
                game.findPair(i);
        QCOMPARE(game.caption(Label::lblconto1), QStringLiteral("2"));
        QVERIFY(notice->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), MainWindow::completedNoticeMs + 1000);
    }

    // Once the clock shows no time left, the box that ends the game has "Tempo scaduto" and
    // the boards completed behind it, where a box in the window's middle leaves them in
    // view; a box before that time shows nothing.
    void timeOverShowsBehindTheBox() {
        WindowGame game;
        game.random.addOrderedBoard(4);
        game.random.addOrderedBoard(5);
        game.startShown();
        for (int i = 0; i <= 6; ++i)
            game.findPair(i);
        auto *notice = game.window->findChild<BoardNotice *>(QStringLiteral("tempoScaduto"));
        QVERIFY(notice);
        const auto openBox = [&] {
            auto *box = new QDialog(game.window.get());
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::ApplicationModal);
            box->show();
            QApplication::processEvents();
            return box;
        };
        for (int tick = 0; tick < 899; ++tick)
            game.form->Timer1_Timer();
        QCOMPARE(game.caption(Label::lblconto), QStringLiteral("00:00:01"));
        openBox()->close();
        QVERIFY(!notice->isVisible());
        game.form->Timer1_Timer();
        QDialog *box = openBox();
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->title(), QStringLiteral("Tempo scaduto"));
        QCOMPARE(notice->line(), QStringLiteral("Quadri completati: 1"));
        keepShot(game.window.get(), "time-over");
        // Over the upper cards, clear of the window's middle.
        const QRect inWindow(notice->mapTo(game.window.get(), QPoint(0, 0)), notice->size());
        QVERIFY(inWindow.bottom() < game.window->height() / 2);
        box->close();
    }
};

QTEST_MAIN(WindowLookTest)
#include "window_look_test.moc"
