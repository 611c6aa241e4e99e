#pragma once

// The colour maths the look tests measure the window with: contrast as WCAG 2 defines it,
// colour as a pupil with one kind of cone missing sees it, and how far apart two colours
// look. Colours are sRGB; the sums run on linear RGB.

#include <QColor>
#include <QImage>
#include <QRect>

#include <array>

// An sRGB component (0-1) as linear light.
double linear(double v);
// WCAG 2's relative luminance, 0 for black to 1 for white.
double luminance(QColor c);
// WCAG 2's contrast ratio, 1 to 21, of two colours or of two relative luminances.
double contrast(QColor a, QColor b);
double luminanceContrast(double la, double lb);

// How a pupil with one kind of cone missing sees a colour (Machado, Oliveira and Fernandes
// 2009, full severity): a 3 x 3 matrix on linear RGB, by rows.
using ConeMatrix = std::array<double, 9>;
extern const ConeMatrix protanopiaMatrix, deuteranopiaMatrix, tritanopiaMatrix;
QColor seenWithout(const ConeMatrix &m, QColor c);
// Every pixel so.
QImage seenWithout(const ConeMatrix &m, const QImage &image);

// CIE 1976 distance in L*a*b* (D65): about 2 is the least a person tells apart.
double labDistance(QColor a, QColor b);

// The colour most pixels of the area have (of two as common, either).
QColor mostCommon(const QImage &image, const QRect &area);
// The mean relative luminance of an image, as its area reads from afar.
double meanLuminance(const QImage &image);
// The best contrast of any pixel on the image's most common colour: its text on its ground.
double textContrast(const QImage &image);
