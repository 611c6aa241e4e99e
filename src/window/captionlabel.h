#pragma once

#include <QLabel>

// A transparent label whose caption is also a store: caption() gives back exactly the
// text set, line ends included, while the screen shows it without carriage returns.
// Never rich text, whatever the caption looks like.
class CaptionLabel : public QLabel {
    Q_OBJECT

public:
    // ToText: sizes itself to its text. Name: as ToText, and the caption is a name, shown
    // on one line, isolated, and cut short with "…" past the room it has.
    enum class Sizing { Fixed, ToText, Name };

    CaptionLabel(const QString &caption, Sizing sizing, QWidget *parent);

    QString caption() const { return stored; }
    void setCaption(const QString &caption);
    // Where an auto-sized label returns to while empty, and for a name, how wide it may grow.
    void setEmptyGeometry(const QRect &rect, int room = 0);

private:
    QString stored;
    Sizing sizing;
    QSize emptySize;
    int room = 0;
};
