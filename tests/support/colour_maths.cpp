/*
 * Measures colours as a viewer might perceive them: contrast, difference, and the look of a colour
 * or image under a colour-vision deficiency. Nearly everything passes through linear(), since
 * weighted sums of channels only make sense on linear light, not on stored sRGB values. The
 * functions keep no shared state and leave the images they are given unchanged.
 */
#include "colour_maths.h"

#include <QHash>

#include <algorithm>
#include <cmath>

double linear(double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(QColor c) {
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// The order of the arguments doesn't matter. The result runs from 1 for equal luminances to 21 for
// white on black: (1 + 0.05) / (0 + 0.05).
double luminanceContrast(double la, double lb) {
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

double contrast(QColor a, QColor b) {
    return luminanceContrast(luminance(a), luminance(b));
}

// Row by row, the weights of linear red, green and blue. The rows of all three matrices sum to 1
// within rounding, so greys stay grey; an edit must keep that.
const ConeMatrix protanopiaMatrix{0.152286, 1.052583,  -0.204868, 0.114503, 0.786281,
                                  0.099216, -0.003882, -0.048116, 1.051998};
const ConeMatrix deuteranopiaMatrix{0.367322, 0.860646,  -0.227968, 0.280085, 0.672501,
                                    0.047413, -0.011820, 0.042940,  0.968881};
const ConeMatrix tritanopiaMatrix{1.255528, -0.076749, -0.178779, -0.078411, 0.930809,
                                  0.147602, 0.004733,  0.691367,  0.303900};

QColor seenWithout(const ConeMatrix &m, QColor c) {
    const double r = linear(c.redF()), g = linear(c.greenF()), b = linear(c.blueF());
    const auto back = [](double v) {
        // Negative weights push saturated colours out of range: pure red through tritanopiaMatrix
        // gives 1.255528 red and -0.078411 green, which become 1 and 0.
        v = std::clamp(v, 0.0, 1.0);
        return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    };
    return QColor::fromRgbF(float(back(m[0] * r + m[1] * g + m[2] * b)),
                            float(back(m[3] * r + m[4] * g + m[5] * b)),
                            float(back(m[6] * r + m[7] * g + m[8] * b)));
}

QImage seenWithout(const ConeMatrix &m, const QImage &image) {
    QImage result = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x)
            result.setPixelColor(x, y, seenWithout(m, result.pixelColor(x, y)));
    return result;
}

double labDistance(QColor a, QColor b) {
    const auto lab = [](QColor c) {
        const double r = linear(c.redF()), g = linear(c.greenF()), bl = linear(c.blueF());
        // Dividing by the reference white brings white to about 1 on all axes, hence L near 100
        // and a and b near 0; black to white is a distance of about 100.
        const double x = (0.4124 * r + 0.3576 * g + 0.1805 * bl) / 0.95047;
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * bl;
        const double z = (0.0193 * r + 0.1192 * g + 0.9505 * bl) / 1.08883;
        const auto f = [](double t) {
            return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116;
        };
        return std::array<double, 3>{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
    };
    const auto p = lab(a), q = lab(b);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

// The area must lie within the image. An empty one gives black, and a tie goes to whichever colour
// the hash yields first.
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

double meanLuminance(const QImage &image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += luminance(image.pixelColor(x, y));
    return sum / (image.width() * image.height());
}

double textContrast(const QImage &image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            ground = it.key(), most = it.value();
    // Antialiased edge pixels blend text and ground, so the strongest contrast stands for the
    // text's full colour. A single-coloured image gives 1.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = qMax(best, contrast(QColor(it.key()), QColor(ground)));
    return best;
}
