#pragma once

#include <QString>

// The outside world as the game sees it: only what a test must control.

struct Message {
    enum class Buttons { Ok, YesNo };
    enum class Icon { None, Question, Critical };

    QString text;
    QString title;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    bool defaultNo = false; // with YesNo: Enter answers No
    // Where the text quotes the player's name as typed, if it does (nameLength 0): a box
    // shows that part as a name, on one line and isolated, the rest as it is.
    qsizetype nameAt = 0;
    qsizetype nameLength = 0;
};

class Dialogs {
public:
    enum class Answer { Ok, Yes, No };

    virtual ~Dialogs() = default;
    // Modal; returns only when the player has answered.
    virtual Answer messageBox(const Message &message) = 0;
    // Modal; the typed text, at most maxLength UTF-16 units of it, or the empty text on
    // Cancel.
    virtual QString inputBox(const QString &prompt, const QString &title, int maxLength) = 0;
};

class Random {
public:
    virtual ~Random() = default;
    // Mixes the clock into the generator's state; never restarts the sequence.
    virtual void randomize() = 0;
    // Uniform in [0, 1).
    virtual double rnd() = 0;
};

class Ending {
public:
    virtual ~Ending() = default;
    // Production never returns. A test's version records the call and returns,
    // so every caller must return at once after it.
    virtual void end(int status) = 0;
};
