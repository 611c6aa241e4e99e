// The window's controls: each built at its place of the layout table and placed again at
// every scale, the menus, and how the controls overlap (mainwindow.cpp draws the game on
// them).
#include "window/accessibility.h"
#include "window/accessibleinterfaces.h"
#include "window/arrowkeys.h"
#include "window/boardnotice.h"
#include "window/celebration.h"
#include "window/drawing.h"
#include "window/filledrect.h"
#include "window/layout.h"
#include "window/mainwindow.h"
#include "window/pictures.h"
#include "window/starlegend.h"
#include "window/tiledimage.h"

#include "platform/nametext.h"

#include <QFrame>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>
#include <iterator>

namespace {

// Changes two roles in a copy of the widget's palette and sets it back, so the other roles stay as
// they were.
void colourText(QWidget *widget, const QColor &colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

// The name and the wrapping are set before the caption. A label gets neither a font nor a place
// here: rescale() gives it both from the table.
CaptionLabel *label(QWidget *parent, const char *name, const QString &caption, const QColor &colour,
                    CaptionLabel::Sizing sizing = CaptionLabel::Sizing::Fixed) {
    auto *result = new CaptionLabel(QString(), sizing, parent);
    result->setObjectName(QLatin1String(name));
    // rescale() also tests this flag: only a wrapping caption that is not in labels may be widened
    // there.
    if (sizing == CaptionLabel::Sizing::Fixed)
        result->setWordWrap(true);
    result->setCaption(caption);
    colourText(result, colour);
    return result;
}

FilledRect *shape(QWidget *parent, const QString &name, const QColor &fill) {
    auto *result = new FilledRect(fill, parent);
    result->setObjectName(name);
    return result;
}

// The label stays empty until rescale() gives it its decoration at the current scale, drawn from
// the top left corner.
QLabel *image(QWidget *parent, const char *name) {
    auto *result = new QLabel(parent);
    result->setObjectName(QLatin1String(name));
    result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return result;
}

} // namespace

// Only records the widget; nothing moves until rescale() goes through the list. The list keeps a
// bare pointer and owns nothing, so a placed widget must live as long as the window. The widget is
// returned as it came.
QWidget *MainWindow::place(QWidget *widget, layout::Twips where, qreal points, bool onWindow,
                           std::optional<PictureCatalogue::Decoration> picture) {
    placements.push_back({widget, where, points, onWindow, picture});
    return widget;
}

// Must run before stackControls() and rescale(): the first finds the controls by the object names
// set here, the second uses board, tiles, labels and CMDOK without testing them. A control that is
// to follow the window's size has to go through place().
void MainWindow::buildControls() {
    using namespace layout;
    // Before the first label: Qt keeps the interface it makes for a widget.
    a11y::installAccessibleInterfaces();
    board = new ClientArea(windowBackground, this);
    board->setObjectName(QStringLiteral("client"));

    using Decoration = PictureCatalogue::Decoration;
    // The two helpers differ in the origin a place is measured from. What lies on the window is
    // shifted by the board's origin in rescale(); what lies in Frame1 moves along with the frame.
    const auto onWindow = [this](QWidget *widget, Twips where, qreal points = 0,
                                 std::optional<Decoration> picture = {}) {
        return place(widget, where, points, true, picture);
    };
    const auto inFrame = [this](QWidget *widget, Twips where, qreal points = 0) {
        return place(widget, where, points, false);
    };

    onWindow(shape(board, QStringLiteral("Shape4"), bandGreen), Shape4);
    onWindow(label(board, "Label3", QStringLiteral("Sfidante"), nameText), layout::Label3,
             challengerPoints);
    CaptionLabel *lblnome1 =
        label(board, "lblnome1", QString(), nameText, CaptionLabel::Sizing::Name);
    onWindow(lblnome1, layout::lblnome1, challengerPoints);
    onWindow(image(board, "Image1"), layout::Image1, 0, Decoration::Smiley);

    // Starts with an empty pixmap; rescale() sets the tile itself, since its loop gives pictures
    // only to buttons and labels that were placed with a decoration.
    tiles = new TiledImage(QPixmap(), board);
    tiles->setObjectName(QStringLiteral("Image3"));
    onWindow(tiles, layout::Image3);

    auto *frame = new QFrame(board);
    frame->setObjectName(QStringLiteral("Frame1"));
    onWindow(frame, layout::Frame1);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame->setAutoFillBackground(true);
    QPalette framePalette = frame->palette();
    framePalette.setColor(QPalette::Window, frameBackground);
    frame->setPalette(framePalette);
    // The controls inside the frame show this pointer too, as a Qt widget without a cursor of its
    // own takes its parent's.
    frame->setCursor(QCursor(pictures().pointer(devicePixelRatioF()),
                             PictureCatalogue::pointerHotSpot.x(),
                             PictureCatalogue::pointerHotSpot.y()));
    // Time and score line.
    inFrame(shape(frame, QStringLiteral("Shape3_5"), topBand), Shape3_5);
    inFrame(label(frame, "Label4", QStringLiteral("Tempo restante"), captionText), layout::Label4,
            scoreLinePoints);
    // The caption given here lasts only until the constructor draws every label from the game's
    // state.
    CaptionLabel *lblconto = label(frame, "lblconto", QStringLiteral("Label1"), nameText);
    inFrame(lblconto, layout::lblconto, clockPoints);
    lblconto->setWordWrap(false);
    lblconto->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblconto->setAlignment(Qt::AlignCenter);
    inFrame(label(frame, "Label5", QStringLiteral("Quadri completati"), captionText),
            layout::Label5, scoreLinePoints);
    CaptionLabel *lblconto1 = label(frame, "lblconto1", QString(), captionText);
    inFrame(lblconto1, layout::lblconto1, scoreLinePoints);
    // Placed directly, because inFrame passes no picture on.
    place(image(frame, "Image2"), layout::Image2, 0, false, Decoration::Flower);

    // Record line.
    inFrame(shape(frame, QStringLiteral("Shape2"), bottomBand), Shape2);
    inFrame(label(frame, "Label1", QStringLiteral("Il record è di  "), captionText), layout::Label1,
            recordLinePoints);
    CaptionLabel *lblnome =
        label(frame, "lblnome", QString(), captionText, CaptionLabel::Sizing::Name);
    inFrame(lblnome, layout::lblnome, recordLinePoints);
    inFrame(label(frame, "Label2", QStringLiteral("con punti"), captionText), layout::Label2,
            recordLinePoints);
    CaptionLabel *lblpunti = label(frame, "lblpunti", QStringLiteral("1"), captionText);
    inFrame(lblpunti, layout::lblpunti, recordLinePoints);

    // Lattice.
    for (int i = 0; i < int(std::size(Shape1)); ++i)
        inFrame(shape(frame, QStringLiteral("Shape1_%1").arg(i), latticePink), Shape1[i]);
    for (int i = 0; i < int(std::size(Shape3Bars)); ++i) {
        // The entry at Shape3Band gets no bar here; the band behind the time and score line was
        // built above, in a colour of its own.
        if (i != Shape3Band)
            inFrame(
                shape(frame, QStringLiteral("Shape3_%1").arg(i), palette().color(QPalette::Base)),
                Shape3Bars[i]);
    }

    // Cards.
    for (int i = 0; i < cardCount; ++i) {
        const CardColours colours = cardColours(cardRow(i));
        auto *button = new PictureButton(colours.background, colours.text, frame);
        button->setObjectName(QStringLiteral("CMDOK_%1").arg(i));
        inFrame(button, layout::card(i), buttonPoints);
        // Depends on the card's place alone, so it is set once. drawCard() and markWrong() clear
        // only the Wrong mark, each mark being a bit of its own.
        button->setMark(PictureButton::Mark::CompletesBoard, layout::completesBoard(i));
        // The index is captured by value, so each button keeps its own. A disabled card sends no
        // click from mouse or space key, as PictureButton stops both while it is not active.
        connect(button, &QAbstractButton::clicked, this, [this, i] { turn(i); });
        CMDOK[i] = button;
    }
    // Made after the loop, when every entry of CMDOK points to its button.
    cardAccess = new a11y::CardAccess(CMDOK, game, this);
    // The arrows pass over the cards the game has disabled.
    const auto inPlay = [this](int i) { return game.state().CMDOK[i].enabled; };
    new CardArrows(CMDOK, inPlay, this);
    // drawLabel() picks the entry by int(label), so this order must follow that of the Label
    // values. rescale() also takes any caption missing from this array for a fixed one and may
    // widen it.
    labels = {lblconto, lblconto1, lblnome, lblnome1, lblpunti};
    lblconto->setAccessibleName(QStringLiteral("Tempo restante"));
    lblconto1->setAccessibleName(QStringLiteral("Quadri completati"));
    lblnome->setAccessibleName(QStringLiteral("Detentore del record"));
    lblpunti->setAccessibleName(QStringLiteral("Punti del record"));
    lblnome1->setAccessibleName(QStringLiteral("Sfidante"));

    cmdexit = new PictureButton(magenta, captionText, board);
    cmdexit->setObjectName(QStringLiteral("cmdexit"));
    onWindow(cmdexit, layout::cmdexit, buttonPoints, Decoration::ExitDoor);
    cmdexit->setText(QStringLiteral("exit"));
    cmdexit->setToolTip(QStringLiteral("Se mi clicchi finisce il gioco"));
    // Goes straight to the game's handler, the same one that closeEvent() calls.
    connect(cmdexit, &QAbstractButton::clicked, &game, &PlayedGame::cmdexit_Click);

    legend = new StarLegend(frame);
    inFrame(legend, layout::legend, buttonPoints);
    colourText(legend, captionText);

    // These three are not in placements, so rescale() neither moves nor sizes them. They get their
    // rectangles at the first size.
    celebration = new Celebration(frame, QRectF(pixels(celebrationCheck)));
    completedNotice = new BoardNotice(frame, QRectF(pixels(layout::completedNotice)));
    completedNotice->setObjectName(QStringLiteral("quadroCompletato"));
    timeOverNotice = new BoardNotice(frame, QRectF(pixels(layout::timeOverNotice)));
    timeOverNotice->setObjectName(QStringLiteral("tempoScaduto"));

    // Links each card to the next, then the last card to the exit button. Disabled cards stay in
    // this chain, but setActive() takes their focus policy away, so Tab passes over them.
    for (int i = 0; i + 1 < cardCount; ++i)
        setTabOrder(CMDOK[i], CMDOK[i + 1]);
    setTabOrder(CMDOK[cardCount - 1], cmdexit);
}

// Works out scale and origin from the board's size, then does as little as it can: nothing if both
// are unchanged, moves alone if only the origin changed, and fonts, sizes and pictures if the
// scale did. The scale starts at 0, so the constructor's call does the full work.
void MainWindow::rescale() {
    using namespace layout;
    const QSize client = board->size();
    const QSize first = firstClientSize();
    // The smaller ratio wins, so the whole board fits. Were the first size 600 by 400, a client
    // area of 900 by 500 would give 1.5 and 1.25, hence 1.25: a board of 750 by 500 with its
    // origin at (75, 0).
    const qreal fit =
        qMin(client.width() / qreal(first.width()), client.height() / qreal(first.height()));
    // Whole pixels at the first size, so that the board is exactly as it was laid out.
    const qreal newScale = qFuzzyCompare(fit, 1.0) ? 1.0 : fit;
    const QSize drawn = pixels(clientArea, newScale).size();
    const QPoint newOrigin((client.width() - drawn.width()) / 2,
                           (client.height() - drawn.height()) / 2);
    if (newScale == scale && newOrigin == origin)
        return;
    const bool resized = newScale != scale;
    // Stored before the loop, because square(), drawCardPicture() and drawBackground() read these
    // members.
    scale = newScale;
    origin = newOrigin;

    for (const Placement &p : placements) {
        QRect rect = pixels(p.place, scale);
        // A place inside Frame1 is relative to the frame, which has been shifted itself; shifting
        // it here would count the origin twice.
        if (p.onWindow)
            rect.translate(origin);
        if (!resized) {
            p.widget->move(rect.topLeft());
            continue;
        }
        // The font comes before the geometry, since the widening below measures the caption with
        // it.
        if (p.points > 0)
            p.widget->setFont(sansFont(p.points * scale));
        auto *caption = qobject_cast<CaptionLabel *>(p.widget);
        if (caption && caption == labels[int(Label::lblnome1)]) {
            // The room is kept in twips and passed on in pixels at this scale. Were there 15 twips
            // to a pixel, a room of 3000 at scale 1.5 would give 300.
            caption->setEmptyGeometry(rect, qRound(lblnome1Room * scale / twipsPerPixel));
        } else if (caption && caption == labels[int(Label::lblnome)]) {
            caption->setEmptyGeometry(rect, qRound(lblnomeRoom * scale / twipsPerPixel));
        } else {
            p.widget->setGeometry(rect);
        }
        // The face we draw with runs a pixel wider than the one the window was laid out
        // for; a fixed caption gets the room it needs rather than lose its last letter.
        const bool fixedCaption = std::find(labels.begin(), labels.end(), caption) == labels.end();
        // For a widget that is no caption the pointer is null and the search finds nothing, so
        // fixedCaption is true; the null test has to come first.
        if (caption && fixedCaption && caption->wordWrap()) {
            // The width of the text on one line. A caption 80 wide that needs 83 becomes 83, its
            // height unchanged. The geometry was just set from the table, so widening does not add
            // up from one scale to the next.
            const int needed = caption->fontMetrics().boundingRect(caption->caption()).width();
            if (needed > caption->width())
                caption->resize(needed, caption->height());
        }
        if (p.picture) {
            if (auto *button = qobject_cast<PictureButton *>(p.widget))
                button->setPicture({}, square(*p.picture));
            else if (auto *shown = qobject_cast<QLabel *>(p.widget))
                shown->setPixmap(square(*p.picture));
        }
    }
    // The background has kept its size, but it is handed over together with the origin, which has
    // moved.
    if (!resized) {
        drawBackground();
        return;
    }
    drawClockWarning(); // its font was set afresh
    tiles->setTile(square(PictureCatalogue::Decoration::Tile));
    // Called directly, because drawCard() asks for a picture only when the card's reference
    // changes, and here only the size has.
    for (int i = 0; i < cardCount; ++i)
        drawCardPicture(i);
    drawBackground();
}

// The side is in logical pixels and the screen's pixel ratio goes separately. Uses the member
// scale, so a new scale must be stored first.
QPixmap MainWindow::square(PictureRef picture) const {
    return pictures().picture(picture, PictureCatalogue::iconSize * scale, devicePixelRatioF());
}

QPixmap MainWindow::square(PictureCatalogue::Decoration picture) const {
    return pictures().decoration(picture, PictureCatalogue::iconSize * scale, devicePixelRatioF());
}

// Builds the entries, those for the school's texts still empty, and leaves their wording to
// fitMenus(), which finds them by object name.
void MainWindow::buildMenus() {
    QMenuBar *bar = menuBar();
    // Adding an action to a widget does not make the widget its owner, so each action is created
    // with a parent that deletes it.
    const auto item = [](QWidget *owner, QAction *action, const char *name) {
        action->setObjectName(QLatin1String(name));
        owner->addAction(action);
        return action;
    };

    QMenu *copy = bar->addMenu(QString());
    copy->setObjectName(QStringLiteral("copy"));
    item(copy, new QAction(copy), "posta");
    item(copy, new QAction(copy), "via");

    QAction *help = item(bar, new QAction(QStringLiteral("Help"), bar), "help");
    connect(help, &QAction::triggered, &game, &PlayedGame::help_Click);

    QMenu *scuola = bar->addMenu(QStringLiteral("Scuola"));
    scuola->setObjectName(QStringLiteral("scuola"));
    item(scuola, new QAction(scuola), "nomescuola");
    item(scuola, new QAction(QStringLiteral("Con affetto a tutti  i suoi alunni"), scuola), "aff");

    // Chosen, it does nothing, as the other items.
    item(bar, new QAction(bar), "istituto");
    // Comes last, since fitMenus() uses the entries it looks up at once and so needs them all to
    // exist.
    setSchoolTexts(SchoolTexts::defaults());
}

// The texts are kept whole. Each resize cuts them afresh from here, so a wider window brings back
// what a narrow one had cut off.
void MainWindow::setSchoolTexts(const SchoolTexts &texts) {
    school = texts;
    fitMenus();
}

namespace {

// A school's text as a menu shows it: one line, as a name, "…" past width, and an "&" that
// stays an "&" rather than marking a shortcut.
QString menuText(const QString &text, const QFontMetrics &metrics, int width) {
    // Shortened first, doubled after: the other way round, each "&" would count twice in the width
    // and a cut could split a pair. "A & B" becomes "A && B" and shows as "A & B".
    return nameOnOneLine(text, metrics, width).replace(u'&', QStringLiteral("&&"));
}

} // namespace

void MainWindow::fitMenus() {
    QMenuBar *bar = menuBar();
    const QFontMetrics metrics(bar->font());
    QStyle *style = bar->style();
    QStyleOptionMenuItem option;
    option.initFrom(bar);
    option.menuItemType = QStyleOptionMenuItem::Normal;
    // What an entry of the bar takes beside its text.
    const auto entry = [&](const QString &text) {
        // Measured with the mnemonic flag, so that an "&" marking a shortcut takes no width.
        const QSize size = metrics.size(Qt::TextShowMnemonic, text);
        return style->sizeFromContents(QStyle::CT_MenuBarItem, &option, size, bar).width() +
               style->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, bar);
    };
    // An entry without text leaves just the space around it. It is taken off twice below, once for
    // each school entry, whose texts are measured bare.
    const int padding = entry(QString());
    const int margins = 2 * (style->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, bar) +
                             style->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, bar));
    // The two texts of the school share what Help and Scuola leave, less a pixel to spare at
    // each end; the shorter one keeps its whole text if it can.
    constexpr int spare = 2;
    // With a width of 600, margins 4, Help 40, Scuola 50, padding 12 and the 2 to spare, 480 is
    // left. A window too narrow for the rest gives 0, not a negative width.
    const int room = qMax(0, width() - margins - entry(QStringLiteral("Help")) -
                                 entry(QStringLiteral("Scuola")) - 2 * padding - spare);
    const int credits = metrics.horizontalAdvance(nameOnOneLine(school.credits));
    const int website = metrics.horizontalAdvance(nameOnOneLine(school.website));
    int creditsRoom = credits, websiteRoom = website;
    // With room 480, texts of 150 and 400 do not fit: the first stays whole and the other gets
    // 330. Two of 300 get 240 each. Both cannot be within half here, or they would have fitted; an
    // odd pixel goes to the website.
    if (credits + website > room) {
        const int half = room / 2;
        if (credits <= half)
            websiteRoom = room - credits;
        else if (website <= half)
            creditsRoom = room - website;
        else
            creditsRoom = half, websiteRoom = room - half;
    }
    findChild<QMenu *>(QStringLiteral("copy"))
        ->setTitle(menuText(school.credits, metrics, creditsRoom));
    findChild<QAction *>(QStringLiteral("istituto"))
        ->setText(menuText(school.website, metrics, websiteRoom));
    // The drop-down items may be as wide as the window.
    const int itemRoom = qMax(width(), firstClientSize().width());
    // A menu may have another font than the bar, so the items are measured with the font of the
    // copy menu.
    const QFontMetrics itemMetrics(findChild<QMenu *>(QStringLiteral("copy"))->font());
    for (const auto &[name, text] :
         {std::pair{"posta", school.mail}, std::pair{"via", school.address},
          std::pair{"nomescuola", school.school}})
        findChild<QAction *>(QLatin1String(name))->setText(menuText(text, itemMetrics, itemRoom));
}

// Needs every control named below to exist, as each is looked up by object name and raised at
// once. Renaming a control means changing its name here too.
void MainWindow::stackControls() {
    // Front first, as the window is designed to overlap.
    QStringList onWindow = {"cmdexit",  "Frame1", "Image3", "Image1",
                            "lblnome1", "Label3", "Shape4"};
    // The order mixes cards with the lattice's bars, so some bars lie over a card and others under
    // it. Raising works among the children of one parent, hence a list for the board and one for
    // the frame.
    QStringList inFrame = {"Image2",  "Label5",    "Label4",   "lblpunti", "Label2",   "Label1",
                           "lblnome", "lblconto1", "lblconto", "CMDOK_22", "CMDOK_20", "Shape3_5",
                           "Shape2",  "Shape1_4",  "Shape1_0", "Shape1_2", "Shape1_1", "CMDOK_21"};
    // Below CMDOK_21, the cards before CMDOK_20 in one run, in falling index order.
    constexpr int afterTheRun = 20;
    // Runs from CMDOK_19 down to CMDOK_0, so in this run each card lies over those of lower index.
    // CMDOK_20 to CMDOK_23 have places of their own in the list.
    for (int i = afterTheRun - 1; i >= 0; --i)
        inFrame << QStringLiteral("CMDOK_%1").arg(i);
    inFrame << "Shape1_3"
            << "Shape3_2"
            << "Shape3_4"
            << "CMDOK_23"
            << "Shape3_6"
            << "Shape3_3"
            << "Shape3_0"
            << "Shape3_1";

    for (const QStringList &order : {onWindow, inFrame}) {
        // Goes from the back of the list to its front, as each raise puts a control above its
        // siblings: for A, B, C it raises C, B, A and leaves A on top.
        for (auto name = order.crbegin(); name != order.crend(); ++name)
            findChild<QWidget *>(*name)->raise();
    }
    // Raised after the lists, so that they cover the cards; the later of the three lies over the
    // earlier, with the notice of the time's end in front.
    celebration->raise();
    completedNotice->raise();
    timeOverNotice->raise();
}
