#pragma once

#include "seams/seams.h"

#include <QString>

namespace client {

// The boxes of another, but for the name prompt, which the player has answered already.
class NamedDialogs : public Dialogs {
public:
    NamedDialogs(Dialogs &boxes, QString name)
        : boxes(boxes)
        , name(std::move(name)) {}
    Answer messageBox(const ::Message &message) override { return boxes.messageBox(message); }
    QString inputBox(const QString &, const QString &, int maxLength) override {
        return name.left(maxLength);
    }

private:
    Dialogs &boxes;
    QString name;
};

} // namespace client
