/*
 * Keeps the exact caption apart from the text on screen and sizes an auto-sized label again at
 * each new caption. setEmptyGeometry puts the stored caption through setCaption once more, so a
 * new room or empty size takes effect at once.
 */
#include "window/captionlabel.h"

#include "platform/nametext.h"

CaptionLabel::CaptionLabel(const QString &caption, Sizing sizing, QWidget *parent)
    : QLabel(parent)
    , sizing(sizing) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setCaption(caption);
}

void CaptionLabel::setCaption(const QString &caption) {
    stored = caption;
    QString shown = caption;
    if (sizing == Sizing::Name) {
        // A room of 0 or less means no limit.
        shown = nameOnOneLine(caption, fontMetrics(), room > 0 ? room : QWIDGETSIZE_MAX);
    } else {
        shown.remove(QLatin1Char('\r'));
    }
    setText(shown);
    if (sizing != Sizing::Fixed) {
        if (caption.isEmpty() && emptySize.isValid())
            resize(emptySize);
        else
            adjustSize();
    }
}

void CaptionLabel::setEmptyGeometry(const QRect &rect, int width) {
    emptySize = rect.size();
    room = width;
    move(rect.topLeft());
    setCaption(stored);
}
