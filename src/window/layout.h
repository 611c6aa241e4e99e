#pragma once

#include "game/board.h"

#include <QColor>
#include <QRect>

// The window is laid out in twips, as it was designed; 15 twips are one pixel at 96 dpi.
namespace layout {

struct Twips {
    int left, top, width, height;
};

constexpr int twipsPerPixel = 15;

// At a scale of the board (1 at its first size), in device-independent pixels.
inline QRect pixels(Twips t, qreal scale = 1.0) {
    const auto px = [scale](int twips) { return qRound(twips * scale / twipsPerPixel); };
    return {px(t.left), px(t.top), px(t.width), px(t.height)};
}

constexpr Twips clientArea{0, 0, 7725, 7950};

// On the window.
constexpr Twips Shape4{0, 0, 7695, 375};
constexpr Twips Label3{120, 0, 975, 495};
constexpr Twips lblnome1{1200, 0, 75, 360};
constexpr Twips Image1{7200, 0, 480, 480};
constexpr Twips Frame1{200, 360, 7335, 7215};
constexpr Twips cmdexit{3240, 7200, 1215, 855};
constexpr Twips Image3{0, 360, 7815, 7695};

// Inside Frame1.
constexpr Twips Shape3_5{120, 120, 7095, 615};
constexpr Twips Label4{120, 120, 1455, 615};
constexpr Twips lblconto{1800, 120, 1815, 375};
constexpr Twips Label5{3960, 120, 1935, 615};
constexpr Twips lblconto1{5760, 120, 1695, 615};
constexpr Twips Image2{0, 720, 480, 480};

constexpr Twips Shape2{360, 6480, 6615, 495};
constexpr Twips Label1{360, 6480, 1335, 495};
constexpr Twips lblnome{2040, 6480, 60, 300};
constexpr Twips Label2{5160, 6480, 1215, 495};
constexpr Twips lblpunti{6360, 6480, 615, 495};

// The completed board's check mark: the end of the time and score line, above no card.
constexpr Twips celebrationCheck{6630, 135, 555, 555};

// What the window adds inside Frame1: the star's legend in the margin below the record
// line, over no control of the layout table, left of the exit button; the completed board's
// notice over the middle of the cards, which it lets every click through to; the time-over
// notice over their upper half, which a box in the window's middle leaves in view.
constexpr Twips legend{120, 6990, 2880, 210};
constexpr Twips completedNotice{1560, 2550, 4200, 2040};
constexpr Twips timeOverNotice{960, 780, 5400, 1650};

// How far the two names may grow to the right: up to the next control on their line.
constexpr int lblnome1Room = Image1.left - lblnome1.left;
constexpr int lblnomeRoom = Label2.left - lblnome.left;

constexpr Twips Shape1[5] = {
    {1920, 720, 375, 6255}, {3480, 720, 375, 6135}, {5040, 720, 375, 6015},
    {360, 720, 375, 6255},  {6600, 720, 375, 6255},
};
// Shape3(5) is no bar of the lattice but the band of the time and score line, Shape3_5.
constexpr int Shape3Band = 5;
constexpr Twips Shape3Bars[7] = {
    {720, 1560, 6135, 135}, {720, 2520, 6015, 135}, {720, 3480, 6135, 135},
    {720, 4440, 6255, 135}, {600, 5400, 6255, 135}, {}, // Shape3Band
    {720, 6360, 6135, 135},
};

// The cards stand in a grid of 6 rows and 4 columns. Cards 0-5 fill the first column,
// 12-17 the second, 6-11 the third, 18-23 the fourth.
constexpr int cardRows = 6;
constexpr int cardColumns = cardCount / cardRows;
constexpr int cardRow(int index) {
    return index % cardRows;
}
// Its own inverse: block to column, column to block.
constexpr int blockOrder[cardColumns] = {0, 2, 1, 3};
constexpr int cardColumn(int index) {
    return blockOrder[index / cardRows];
}
// The card standing at a place on screen.
constexpr int cardAt(int row, int column) {
    return blockOrder[column] * cardRows + row;
}
constexpr Twips card(int index) {
    return {720 + 1560 * cardColumn(index), 720 + 960 * cardRow(index), 1200, 900};
}

// A board is completed once its first seven cards are found: the first column and the top
// card of the third.
constexpr int completingCards = 7;
constexpr bool completesBoard(int index) {
    return index >= 0 && index < completingCards;
}

// The fonts' sizes in points at the first size, by the line they stand on.
constexpr qreal challengerPoints = 13.5; // Label3 and lblnome1, on the green band
constexpr qreal scoreLinePoints = 9.75;  // Label4, Label5 and lblconto1
constexpr qreal clockPoints = 12;        // lblconto
constexpr qreal recordLinePoints = 12;   // Label1, lblnome, Label2 and lblpunti
constexpr qreal buttonPoints = 8.25;     // the cards, cmdexit and the star's legend

struct CardColours {
    QColor text, background;
};
// A card's caption carries its value, so every row draws it in its own background colour:
// no card may show what it hides.
inline CardColours cardColours(int row) {
    static const CardColours byRow[cardRows] = {
        {{128, 255, 255}, {128, 255, 255}}, {{192, 192, 255}, {192, 192, 255}},
        {{192, 255, 192}, {192, 255, 192}}, {{255, 192, 192}, {255, 192, 192}},
        {{128, 255, 128}, {128, 255, 128}}, {{128, 128, 255}, {128, 128, 255}},
    };
    return byRow[row];
}

inline const QColor windowBackground{128, 128, 255};
inline const QColor bandGreen{192, 255, 192};
inline const QColor magenta{255, 0, 255};
inline const QColor frameBackground{192, 192, 255};
inline const QColor topBand{192, 255, 255};
inline const QColor bottomBand{128, 128, 255};
inline const QColor latticePink{255, 192, 255};

// The game's own texts take their colour from here, never from the desktop's palette, so
// that no theme can hide them: each reads at a contrast of at least 4.5 to 1 on its band.
inline const QColor captionText{0, 0, 0};
// The magenta of the names and the clock, dark enough to read on the pale bands.
inline const QColor nameText{160, 0, 160};
// The clock in its last minute: white on a dark red, far darker than the band it stands on.
inline const QColor warningText{255, 255, 255};
inline const QColor warningBackground{128, 0, 0};

} // namespace layout
