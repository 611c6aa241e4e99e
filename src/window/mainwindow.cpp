#include "window/mainwindow.h"

#include "window/accessibility.h"
#include "window/layout.h"
#include "window/pictures.h"

#include "game/captions.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QShortcut>
#include <QTimer>

MainWindow::MainWindow(Form1 &game, QWidget *parent)
    : QMainWindow(parent)
    , game(game) {
    setObjectName(QStringLiteral("Form1"));
    buildControls();
    buildMenus();
    stackControls();

    const QSize client = layout::pixels(layout::clientArea).size();
    board->setFixedSize(client);
    setCentralWidget(board);
    setFixedSize(client.width(), client.height() + menuBar()->sizeHint().height());

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, &game, &Form1::Timer1_Timer);

    // Draw what the game holds now, then whatever it changes.
    setWindowTitle(game.state().caption);
    for (int i = 0; i < layout::cardCount; ++i)
        drawCard(i);
    for (int l = 0; l < labelCount; ++l)
        drawLabel(Label(l));
    drawBackground();
    switchTimer(game.state().Timer1Enabled);
    connect(&game, &Form1::cardChanged, this, &MainWindow::drawCard);
    connect(&game, &Form1::labelChanged, this, &MainWindow::drawLabel);
    connect(&game, &Form1::captionChanged, this,
            [this] { setWindowTitle(this->game.state().caption); });
    connect(&game, &Form1::backgroundChanged, this, &MainWindow::drawBackground);
    connect(&game, &Form1::timerSwitched, this, &MainWindow::switchTimer);

    announcer = new a11y::Announcer(board);
    auto *status = new QShortcut(QKeySequence(a11y::CardAccess::statusKey), this);
    connect(status, &QShortcut::activated, this, [this] {
        announcer->say(a11y::statusAnnouncement(this->game.state()[Label::lblconto],
                                                this->game.state()[Label::lblconto1]));
    });
}

void MainWindow::drawCard(int index) {
    const Card &state = game.state().CMDOK[index];
    PictureButton *button = CMDOK[index];
    button->setText(state.caption);
    button->setActive(state.enabled);
    // Most changes leave the picture as it was; the catalogue need not be asked then.
    if (state.picture.number != 0 && state.picture != button->pictureRef()) {
        const qreal ratio = button->devicePixelRatioF();
        button->setPicture(state.picture,
                           state.picture.isFace()
                               ? pictures().fitted(state.picture, button->pictureArea(), ratio)
                               : pictures().picture(state.picture, QSize(32, 32), ratio));
    }
    cardAccess->update(index);
}

void MainWindow::drawLabel(Label label) {
    labels[int(label)]->setCaption(game.state()[label]);
}

void MainWindow::drawBackground() {
    if (!game.state().backgroundPicture)
        return;
    const PictureRef bitmap5{PictureRef::Kind::Bitmap, 5};
    board->setBackgroundPicture(
        pictures().picture(bitmap5, pictures().naturalSize(bitmap5), devicePixelRatioF()));
}

void MainWindow::switchTimer(bool on) {
    if (on)
        Timer1->start();
    else
        Timer1->stop();
}

void MainWindow::turn(int index) {
    // The platform raises no click for a card the game has disabled.
    if (!game.state().CMDOK[index].enabled)
        return;
    const int face = PictureRef::face(game.cardValue(index)).number;
    const QString boardsBefore = game.state()[Label::lblconto1];
    cardAccess->turn([this, index] { game.CMDOK_Click(index); });

    // A completed board was an equal pair, and its cards are already dealt anew.
    using Pair = a11y::Turn::Pair;
    const bool completed = game.state()[Label::lblconto1] != boardsBefore;
    const Pair pair = completed                            ? Pair::Found
                      : game.firstCard() == index          ? Pair::First
                      : !game.state().CMDOK[index].enabled ? Pair::Found
                                                           : Pair::Unpaired;
    announcer->say(a11y::turnAnnouncement(
        {.card = index,
         .bitmap = face,
         .pair = pair,
         .boardsCompleted =
             completed ? wholeNumber(game.state()[Label::lblconto1]).value_or(0) : 0}));
}

void MainWindow::closeEvent(QCloseEvent *event) {
    // Closing the window is the exit button by another name.
    event->ignore();
    game.cmdexit_Click();
}
