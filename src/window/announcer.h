#pragma once

#include <QWidget>

namespace a11y {

// Has a screen reader speak a text while the focus stays where it is. Qt 6.4 has no
// announcement event, and Orca 43 speaks neither name nor description changes as Qt 6.4
// sends them (they carry the object, not the text), but it speaks a notification the
// moment it shows. So this is an empty, one-pixel notification (see accessibleinterfaces.h)
// that shows itself anew for every text; nothing of it is seen or clicked.
class Announcer : public QWidget {
    Q_OBJECT

public:
    explicit Announcer(QWidget *parent);
    void say(const QString &text);
};

} // namespace a11y
