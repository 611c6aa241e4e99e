#pragma once

#include <QWidget>

// One line under the board that says what the star means: the star itself, then its text,
// which is also what a screen reader reads for it.
class StarLegend : public QWidget {
    Q_OBJECT

public:
    explicit StarLegend(QWidget *parent);
    QString text() const { return words; }
    // Where the star is drawn, and where the text begins.
    QRectF starRect() const;
    int textLeft() const;
    // The width the star and the text need at the widget's font.
    int neededWidth() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString words;
};
