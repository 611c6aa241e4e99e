#include "window/announcer.h"

namespace a11y {

Announcer::Announcer(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("announcer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    hide();
}

void Announcer::say(const QString &text) {
    // Hidden and shown again, so that the same text twice is spoken twice.
    hide();
    setAccessibleName(text);
    show();
    lower();
}

} // namespace a11y
