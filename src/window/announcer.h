#pragma once

#include <QObject>
#include <QWidget>

namespace a11y {

// One notification widget: empty, one pixel, never seen or clicked; a screen reader speaks
// its name the moment it shows (see accessibleinterfaces.h).
class Voice : public QWidget {
    Q_OBJECT

public:
    explicit Voice(QWidget *parent);
    void say(const QString &text);
};

// Has a screen reader speak a text while the focus stays where it is. Qt 6.4 has no
// announcement event, and Orca 43 speaks neither name nor description changes as Qt 6.4
// sends them (they carry the object, not the text), but it speaks a notification the
// moment it shows. Orca also drops a showing event of the object it just spoke as a
// duplicate (measured: T pressed three times in a row after a turn was spoken twice), so
// the texts take turns between two notifications.
class Announcer : public QObject {
    Q_OBJECT

public:
    explicit Announcer(QWidget *parent);
    void say(const QString &text);

private:
    Voice *voices[2];
    int next = 0;
};

} // namespace a11y
