#pragma once

#include <QColor>
#include <QFont>
#include <QPolygonF>

class QPainter;
class QRectF;

// What several of the window's widgets draw alike.

// The sans-serif face the window was laid out for, at the given size in points.
QFont sansFont(qreal points);
// The same face at a size in pixels, for a text that fills a box.
QFont sansFontInPixels(int pixels);

// The gold of what the window adds for a board's progress: the star, the completed board's
// glow, the edge of its notice.
inline const QColor markGold{255, 200, 0};

// The mark of the seven cards that complete a board, and of the legend that explains it:
// the only five-point star the game draws, gold with a black edge, in box.
QPolygonF completingStar(const QRectF &box);
void paintCompletingStar(QPainter &painter, const QRectF &box);
