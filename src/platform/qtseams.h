/*
 * Declares the Qt-typed implementation of Dialogs: a message box and a text prompt.
 */
#pragma once

#include "platform/systemseams.h"
#include "seams/seams.h"

class QtDialogs final : public Dialogs {
public:
    Answer messageBox(const Message &message) override;
    QString inputBox(const QString &prompt, const QString &title, int maxLength) override;
};
