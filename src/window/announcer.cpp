#include "window/announcer.h"

namespace a11y {

Voice::Voice(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("announcer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    hide();
}

void Voice::say(const QString &text) {
    // Hidden and shown again, so that the same text twice is spoken twice.
    hide();
    setAccessibleName(text);
    show();
    lower();
}

Announcer::Announcer(QWidget *parent)
    : QObject(parent)
    , voices{new Voice(parent), new Voice(parent)} {}

void Announcer::say(const QString &text) {
    // The other voice goes quiet: only the one that speaks shows.
    voices[1 - next]->hide();
    voices[next]->say(text);
    next = 1 - next;
}

} // namespace a11y
