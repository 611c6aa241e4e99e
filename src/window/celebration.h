#pragma once

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

// A completed board, shown for a moment: the board's frame glows and a large check mark
// fades in the band above the cards; none of it covers a card. It takes no click, no key
// and no focus, changes nothing, and follows the board when the window changes size.
class Celebration : public QWidget {
    Q_OBJECT

public:
    static constexpr int durationMs = 800;

    // check: where the check mark goes, in pixels of the board at its first size.
    Celebration(QWidget *board, QRectF check);
    void start();
    bool running() const;

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();
    // Drawn once for the board's size: stroking the glow and the check each frame cost
    // every click made while it fades a few milliseconds.
    QPixmap drawn() const;

    QVariantAnimation *fade;
    QRectF check;
    QPixmap picture;
};
