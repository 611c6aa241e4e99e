// The instruments of the look tests: a fault here would let a window that cannot be read pass
// them, so each is held to values known apart from its own sums.
#include "colour_maths.h"

#include <QTest>

class ColourMathsTest : public QObject {
    Q_OBJECT

private slots:
    void contrastRatios_data() {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("ground");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("one colour") << QColor(128, 0, 128) << QColor(128, 0, 128) << 1.0;
        // The greys either side of WCAG's 4.5 to 1 on white.
        QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
        QTest::newRow("#777777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
        QTest::newRow("pure red on white") << QColor(Qt::red) << QColor(Qt::white) << 4.00;
        QTest::newRow("pure blue on black") << QColor(Qt::blue) << QColor(Qt::black) << 2.44;
    }
    // WCAG 2's published figures, to two decimals.
    void contrastRatios() {
        QFETCH(QColor, text);
        QFETCH(QColor, ground);
        QFETCH(double, ratio);
        QCOMPARE(std::round(contrast(text, ground) * 100) / 100, ratio);
        QCOMPARE(luminanceContrast(luminance(text), luminance(ground)), contrast(text, ground));
    }

    // CIE 1976: black to white is the whole lightness scale; sRGB's red lies at
    // L* 53.24, a* 80.09, b* 67.20.
    void labDistances() {
        QVERIFY(qAbs(labDistance(Qt::black, Qt::white) - 100) < 0.01);
        QVERIFY(qAbs(labDistance(Qt::black, Qt::red) - 117.34) < 0.05);
        QCOMPARE(labDistance(QColor(0, 75, 0), QColor(0, 75, 0)), 0.0);
    }

    // What each kind of colour vision loses: protanopes and deuteranopes confuse red and
    // green, tritanopes blue and yellow but not red and green; a grey stays the grey it is.
    void colourVisions() {
        const struct {
            const char *name;
            const ConeMatrix &matrix;
            bool redGreenConfused, blueYellowConfused;
        } visions[] = {{"protanopia", protanopiaMatrix, true, false},
                       {"deuteranopia", deuteranopiaMatrix, true, false},
                       {"tritanopia", tritanopiaMatrix, false, true}};
        const QColor red(220, 40, 40), green(60, 160, 40), blue(40, 120, 220), yellow(220, 200, 40);
        for (const auto &vision : visions) {
            const auto seen = [&](QColor c) { return seenWithout(vision.matrix, c); };
            const double redGreen = labDistance(seen(red), seen(green));
            const double blueYellow = labDistance(seen(blue), seen(yellow));
            qInfo("%s: red and green %.1f apart, blue and yellow %.1f", vision.name, redGreen,
                  blueYellow);
            QVERIFY2((redGreen < 0.5 * labDistance(red, green)) == vision.redGreenConfused,
                     vision.name);
            QVERIFY2((blueYellow < 0.5 * labDistance(blue, yellow)) == vision.blueYellowConfused,
                     vision.name);
            for (int level : {0, 64, 160, 255}) {
                const QColor grey(level, level, level), shown = seen(grey);
                QVERIFY2(qAbs(shown.red() - level) <= 1 && qAbs(shown.green() - level) <= 1 &&
                             qAbs(shown.blue() - level) <= 1,
                         qPrintable(QStringLiteral("%1: grey %2 seen as %3")
                                        .arg(vision.name)
                                        .arg(level)
                                        .arg(shown.name())));
            }
        }
        QImage image(2, 1, QImage::Format_RGB32);
        image.setPixelColor(0, 0, red);
        image.setPixelColor(1, 0, green);
        const QImage shown = seenWithout(deuteranopiaMatrix, image);
        QCOMPARE(shown.pixel(0, 0), seenWithout(deuteranopiaMatrix, red).rgb());
        QCOMPARE(shown.pixel(1, 0), seenWithout(deuteranopiaMatrix, green).rgb());
    }

    // A white ground with three black pixels of text: the ground is the most common colour,
    // and from afar the whole is 97 % white. On a grey ground, black text reads best, at
    // 4.69 to 1 (white at 4.48), and neither is taken for the ground.
    void measuresOfAnImage() {
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int x : {2, 3, 4})
            image.setPixelColor(x, 5, Qt::black);
        QCOMPARE(mostCommon(image, image.rect()), QColor(Qt::white));
        QCOMPARE(mostCommon(image, QRect(2, 5, 3, 1)), QColor(Qt::black));
        QVERIFY(qAbs(meanLuminance(image) - 0.97) < 1e-9);
        QCOMPARE(textContrast(image), 21.0);
        image.fill(QColor(0x77, 0x77, 0x77));
        QCOMPARE(textContrast(image), 1.0);
        image.setPixelColor(0, 0, Qt::black);
        image.setPixelColor(1, 0, Qt::black);
        image.setPixelColor(2, 0, Qt::white);
        QCOMPARE(std::round(textContrast(image) * 100) / 100, 4.69);
    }
};

QTEST_GUILESS_MAIN(ColourMathsTest)
#include "colour_maths_test.moc"
