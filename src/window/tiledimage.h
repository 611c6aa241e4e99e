#pragma once

#include <QPixmap>
#include <QWidget>

// A picture repeated edge to edge over the whole widget.
class TiledImage : public QWidget {
public:
    TiledImage(QPixmap tile, QWidget *parent);
    void setTile(const QPixmap &pixmap);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QPixmap tile;
};
