#pragma once

#include "seams/seams.h"

#include <random>

class QtDialogs final : public Dialogs {
public:
    Answer messageBox(const Message &message) override;
    QString inputBox(const QString &prompt, const QString &title, int maxLength) override;
};

class SystemRandom final : public Random {
public:
    SystemRandom();
    void randomize() override;
    double rnd() override;

private:
    std::mt19937_64 engine;
};

class ProcessEnding final : public Ending {
public:
    [[noreturn]] void end(int status) override;
};
