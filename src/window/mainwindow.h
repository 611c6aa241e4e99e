#pragma once

#include "game/form1.h"
#include "window/widgets.h"

#include <QMainWindow>

#include <array>

class QTimer;
namespace a11y {
class Announcer;
class CardAccess;
} // namespace a11y

// The game's one window: every control the player sees, at its place, drawing the game's
// state, and the clicks, keys and ticks handed on to the game's handlers.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(Form1 &game, QWidget *parent = nullptr);

    PictureButton *card(int index) const { return CMDOK[index]; }
    bool hasBackgroundPicture() const { return board->hasBackgroundPicture(); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void stackControls();

    void drawCard(int index);
    void drawLabel(Label label);
    void drawBackground();
    void switchTimer(bool on);
    void turn(int index);

    Form1 &game;
    std::array<PictureButton *, 24> CMDOK{};
    std::array<CaptionLabel *, labelCount> labels{};
    PictureButton *cmdexit = nullptr;
    ClientArea *board = nullptr;
    QTimer *Timer1 = nullptr;
    a11y::CardAccess *cardAccess = nullptr;
    a11y::Announcer *announcer = nullptr;
};
