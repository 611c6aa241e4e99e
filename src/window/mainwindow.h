#pragma once

#include "game/playedgame.h"
#include "window/layout.h"
#include "window/pictures.h"
#include "window/captionlabel.h"
#include "window/clientarea.h"
#include "window/picturebutton.h"
#include "window/schooltexts.h"

#include <QMainWindow>

#include <array>
#include <optional>
#include <vector>

class BoardNotice;
class Celebration;
class StarLegend;
class TiledImage;

namespace a11y {
class Announcer;
class CardAccess;
} // namespace a11y

// The game's one window: every control the player sees, at its place, drawing the game's
// state, and the clicks, keys and ticks handed on to the game's handlers.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(PlayedGame &game, QWidget *parent = nullptr);

    PictureButton *card(int index) const { return CMDOK[index]; }
    bool hasBackgroundPicture() const { return board->hasBackgroundPicture(); }
    // The board is drawn at this scale of its first size, centred in the client area.
    qreal boardScale() const { return scale; }
    QPoint boardOrigin() const { return origin; }
    // The school's own texts in the menu bar, which fit the bar whatever its width.
    void setSchoolTexts(const SchoolTexts &texts);

    // How long the completed board's notice shows, unless a turn hides it first.
    static constexpr int completedNoticeMs = 2000;

    // The first size, or less where the screen has not that much room.
    static QSize firstClientSize() { return layout::pixels(layout::clientArea).size(); }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Built, placed at scale and stacked: mainwindowcontrols.cpp.
    void buildControls();
    void buildMenus();
    void fitMenus();
    void stackControls();
    void fitScreen();

    // Every control the player sees, at its place in the layout table; all are placed
    // again, at one scale, whenever the client area changes size.
    struct Placement {
        QWidget *widget;
        layout::Twips place;
        qreal points = 0;      // its font's size at scale 1; 0: no text
        bool onWindow = false; // else inside Frame1
        // A decoration or a button's picture, PictureCatalogue::iconSize at scale 1.
        std::optional<PictureCatalogue::Decoration> picture;
    };
    QWidget *place(QWidget *widget, layout::Twips where, qreal points, bool onWindow,
                   std::optional<PictureCatalogue::Decoration> picture = {});
    void rescale();
    QPixmap square(PictureRef picture) const;
    QPixmap square(PictureCatalogue::Decoration picture) const;

    void drawCard(int index);
    void drawCardPicture(int index);
    void markFound(const std::bitset<cardCount> &found);
    void markWrong(int index, Turn turned);
    void drawLabel(Label label);
    void drawClockWarning();
    void drawBackground();
    void turn(int index);
    void showCompletedBoard(int face);

    PlayedGame &game;
    std::array<PictureButton *, cardCount> CMDOK{};
    std::array<CaptionLabel *, labelCount> labels{};
    PictureButton *cmdexit = nullptr;
    ClientArea *board = nullptr;
    a11y::CardAccess *cardAccess = nullptr;
    a11y::Announcer *announcer = nullptr;
    Celebration *celebration = nullptr;
    StarLegend *legend = nullptr;
    BoardNotice *completedNotice = nullptr;
    BoardNotice *timeOverNotice = nullptr;
    TiledImage *tiles = nullptr;
    std::vector<Placement> placements;
    SchoolTexts school;
    std::optional<int> pairStart; // the first card of the pair in play, as its turn told
    qreal scale = 0;              // none yet
    QPoint origin;
};
