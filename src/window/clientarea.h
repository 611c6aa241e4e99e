#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <functional>

// The window's client area: its background colour, and a picture drawn once, from the
// top-left corner of the board, at the board's scale.
class ClientArea : public QWidget {
public:
    ClientArea(QColor background, QWidget *parent);

    bool hasBackgroundPicture() const { return !picture.isNull(); }
    // pixmap already rendered at the board's scale; origin is the board's top-left corner.
    void setBackgroundPicture(const QPixmap &pixmap, QPoint origin);
    // Called after every change of size.
    std::function<void()> onResize;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QColor background;
    QPixmap picture;
    QPoint origin;
};
