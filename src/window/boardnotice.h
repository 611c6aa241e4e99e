#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

// A message over the board for a moment, that takes no click, no key and no focus: the
// board completed (its last pair's face twice) or the time over. It goes by itself, or at
// once when hidden; it changes nothing of the game.
class BoardNotice : public QWidget {
    Q_OBJECT

public:
    // Its ground, under the faces.
    static const QColor ground;
    // place: where it stands, in pixels of its parent at the board's first size.
    BoardNotice(QWidget *parent, QRectF place);
    // Shown for durationMs, whole at first and fading over its last quarter; 0: until
    // hidden.
    void show(const QString &title, const QString &line, const QPixmap &face, int durationMs);
    QString title() const { return heading; }
    QString line() const { return detail; }
    // The face as drawn, in the notice's coordinates; empty without one.
    QRectF faceRect(int which) const;
    // Follows its parent's scale.
    void fit();

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRectF place;
    QString heading, detail;
    QPixmap face;
    QVariantAnimation *fade;
};
