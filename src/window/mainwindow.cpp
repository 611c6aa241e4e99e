// The window drawing the game's state and handing on the player's acts (its controls are
// built and placed in mainwindowcontrols.cpp).
#include "window/mainwindow.h"

#include "window/accessibility.h"
#include "window/announcer.h"
#include "window/boardnotice.h"
#include "window/celebration.h"
#include "window/layout.h"
#include "window/pictures.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStyle>

MainWindow::MainWindow(PlayedGame &game, QWidget *parent)
    : QMainWindow(parent)
    , game(game) {
    setObjectName(QStringLiteral("Form1"));
    buildControls();
    buildMenus();
    stackControls();

    setCentralWidget(board);
    // The board grows with the window, keeping its shape; it may shrink to half its size,
    // where a large scale of the desktop leaves little room.
    const QSize first = firstClientSize();
    const int menu = menuBar()->sizeHint().height();
    setMinimumSize(first.width() / 2, first.height() / 2 + menu);
    resize(first.width(), first.height() + menu);
    fitScreen();
    board->onResize = [this] { rescale(); };
    rescale();

    // Draw what the game holds now, then whatever it changes.
    setWindowTitle(game.state().caption);
    for (int i = 0; i < cardCount; ++i)
        drawCard(i);
    for (int l = 0; l < labelCount; ++l)
        drawLabel(Label(l));
    drawBackground();
    connect(&game, &PlayedGame::cardChanged, this, &MainWindow::drawCard);
    connect(&game, &PlayedGame::labelChanged, this, &MainWindow::drawLabel);
    connect(&game, &PlayedGame::captionChanged, this,
            [this] { setWindowTitle(this->game.state().caption); });
    connect(&game, &PlayedGame::backgroundChanged, this, &MainWindow::drawBackground);

    announcer = new a11y::Announcer(board);
    auto *status = new QShortcut(QKeySequence(a11y::statusKey), this);
    connect(status, &QShortcut::activated, this, [this] {
        announcer->say(a11y::statusAnnouncement(this->game.timeLeft(), this->game.score()));
    });
}

void MainWindow::fitScreen() {
    const QScreen *where = screen();
    if (!where)
        return;
    // Room for the title bar and the window's border, which the window manager adds: the
    // border at most this wide, both sides together.
    constexpr int border = 16;
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight) + border;
    const QSize room = where->availableGeometry().size() - QSize(border, titleBar);
    const int menu = menuBar()->sizeHint().height();
    const QSize first = firstClientSize();
    if (room.width() >= first.width() && room.height() >= first.height() + menu)
        return;
    const QSize client = first.scaled(room - QSize(0, menu), Qt::KeepAspectRatio);
    resize(client.width(), client.height() + menu);
}

void MainWindow::drawCard(int index) {
    const Card &state = game.state().CMDOK[index];
    PictureButton *button = CMDOK[index];
    button->setText(state.caption);
    button->setActive(state.enabled);
    // Most changes leave the picture as it was; the catalogue need not be asked then.
    if (state.picture != button->pictureRef())
        drawCardPicture(index);
    button->setFound(game.found(index));
    if (!state.picture.isFace())
        button->setMark(PictureButton::Mark::Wrong, false);
    cardAccess->update(index);
}

void MainWindow::drawCardPicture(int index) {
    const Card &state = game.state().CMDOK[index];
    PictureButton *button = CMDOK[index];
    if (state.picture.number == 0 || scale == 0)
        return;
    const qreal ratio = button->devicePixelRatioF();
    button->setPicture(state.picture,
                       state.picture.isFace()
                           ? pictures().fitted(state.picture, button->pictureArea(), ratio)
                           : square(state.picture));
}

void MainWindow::markFound(const std::bitset<cardCount> &found) {
    // The first card of a pair turns into a found one with no change of its own.
    for (int i = 0; i < cardCount; ++i)
        CMDOK[i]->setFound(found[i]);
}

void MainWindow::markWrong(int index, Turn turned) {
    // From what a turn told alone: a wrong pair shows until the next turn covers it.
    for (PictureButton *card : CMDOK)
        card->setMark(PictureButton::Mark::Wrong, false);
    if (turned == Turn::NotAPair && pairStart) {
        CMDOK[*pairStart]->setMark(PictureButton::Mark::Wrong, true);
        CMDOK[index]->setMark(PictureButton::Mark::Wrong, true);
    }
    pairStart = turned == Turn::FirstCard ? std::optional<int>(index) : std::nullopt;
}

void MainWindow::drawLabel(Label label) {
    CaptionLabel *shown = labels[int(label)];
    const QString &caption = game.state()[label];
    shown->setCaption(caption);
    if (label == Label::lblconto)
        drawClockWarning();
}

void MainWindow::drawClockWarning() {
    // From 00:00:59 on the clock turns over, light on dark and bold: a change of lightness
    // and weight that shows without colour vision, and from the corner of an eye.
    CaptionLabel *clock = labels[int(Label::lblconto)];
    const bool warning = isLastMinute(game.timeLeft());
    QPalette palette = clock->palette();
    palette.setColor(QPalette::WindowText, warning ? layout::warningText : layout::nameText);
    palette.setColor(QPalette::Window, layout::warningBackground);
    clock->setPalette(palette);
    clock->setAutoFillBackground(warning);
    QFont font = clock->font();
    if (font.bold() != warning) {
        font.setBold(warning);
        clock->setFont(font);
    }
}

void MainWindow::drawBackground() {
    if (!game.state().backgroundPicture || scale == 0)
        return;
    const PictureRef picture = PictureCatalogue::windowBackground;
    const QSize natural = pictures().naturalSize(picture);
    board->setBackgroundPicture(
        pictures().picture(picture, (QSizeF(natural) * scale).toSize(), devicePixelRatioF()),
        origin);
}

void MainWindow::turn(int index) {
    ClickOutcome turned;
    cardAccess->turn([&] { turned = game.CMDOK_Click(index); });
    if (turned.turn == Turn::NotTurned)
        return;
    // The new board's first turn: its face must not lie under the last board's notice.
    completedNotice->hide();
    markFound(turned.found);
    markWrong(index, turned.turn);
    if (turned.turn == Turn::BoardCompleted) {
        celebration->start();
        showCompletedBoard(turned.face);
    }
    announcer->say(a11y::turnAnnouncement(index, turned.face, turned.turn, turned.score));
}

void MainWindow::showCompletedBoard(int face) {
    // The new board is dealt within the click: what completed the old one shows over it, the
    // last pair's face twice, and lets every click through to the new cards.
    // Each face as wide as a card, in the lower half of the notice.
    const QSize box(CMDOK[0]->width(),
                    qRound(layout::pixels(layout::completedNotice, scale).height() * 0.45));
    const QPixmap picture =
        face > 0 ? pictures().fitted({PictureRef::Kind::Bitmap, face}, box, devicePixelRatioF())
                 : QPixmap();
    completedNotice->show(QStringLiteral("Quadro completato!"),
                          QStringLiteral("Quadri completati: %1").arg(game.score()), picture,
                          completedNoticeMs);
}

bool MainWindow::event(QEvent *event) {
    // A box opens over the window while the clock shows no time left: the game's end. The
    // board says why behind it; the game ends with the box.
    if (event->type() == QEvent::WindowBlocked && game.timeLeft() == TimeLeft{} &&
        labels[int(Label::lblconto)]->caption() == clockText(TimeLeft{})) {
        completedNotice->hide();
        timeOverNotice->show(QStringLiteral("Tempo scaduto"),
                             QStringLiteral("Quadri completati: %1").arg(game.score()), QPixmap(),
                             0);
    }
    return QMainWindow::event(event);
}

void MainWindow::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    fitMenus();
}

void MainWindow::closeEvent(QCloseEvent *event) {
    // Closing the window is the exit button by another name.
    event->ignore();
    game.cmdexit_Click();
}
