#pragma once

#include <QColor>
#include <QWidget>

// A rectangle filled with one colour and outlined in the window-text colour.
class FilledRect : public QWidget {
public:
    FilledRect(QColor fill, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor fill;
};
