#pragma once

// What the window tests play on: the game of game_fixture.h and, with startShown(), its
// window, through which clicks then go as a player's do.

#include "game_fixture.h"

#include "game/localgame.h"
#include "window/mainwindow.h"
#include "window/captionlabel.h"
#include "window/picturebutton.h"

#include <QAccessible>
#include <QTest>

#include <memory>

struct WindowGame : GameFixture {
    // Declared after the game's form, so destroyed before it, the window first.
    std::unique_ptr<LocalGame> played;
    std::unique_ptr<MainWindow> window;

    // The window on the core in this process, as the program builds it for local play.
    void openWindow() {
        played = std::make_unique<LocalGame>(*form);
        window = std::make_unique<MainWindow>(*played);
    }

    void startShown() {
        start();
        openWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Shown and holding the keyboard: for what the player does with keys.
    void startActive() {
        startShown();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    PictureButton *button(int index) const { return window->card(index); }
    CaptionLabel *label(const char *name) const {
        return window->findChild<CaptionLabel *>(QLatin1String(name));
    }

    // Through the window once there is one: the platform raises no click for a disabled card.
    void click(int index) const override {
        if (window)
            QTest::mouseClick(button(index), Qt::LeftButton);
        else
            GameFixture::click(index);
    }
};

// The name a screen reader says for a widget.
inline QString accessibleName(QWidget *widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}
