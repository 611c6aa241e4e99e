/*
 * Builds the game's window at a fixed size, with its controls, menus and overlap, and joins their
 * signals to the handlers of the game. The constructor creates the controls first, because the
 * stacking order finds them by object name and the window's size depends on the finished menu bar.
 * A click on a card runs the game's own handler and then reads the state that handler leaves
 * behind to put the turn into words. The exit button and closing the window lead to the same
 * handler.
 */
#include "window/form1.h"

#include "window/accessibility.h"
#include "window/layout.h"
#include "window/pictures.h"
#include "platform/application.h"

#include <QCloseEvent>
#include <QFrame>
#include <QMenuBar>
#include <QShortcut>
#include <QTimer>

namespace {

// Sets both text roles, as the label and button classes of Qt take their text colour from
// different ones. The palette is a copy, so it has to be set back on the widget.
void colourText(QWidget *widget, const QColor &colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

// Makes a label complete with font, place and caption. The font is set before the caption is
// measured, since the width needed depends on it.
Label *label(QWidget *parent, const char *name, layout::Twips place, const QString &caption,
             qreal points, Label::Sizing sizing = Label::Sizing::Fixed) {
    auto *result = new Label(QString(), sizing, parent);
    result->setObjectName(QLatin1String(name));
    result->setFont(sansFont(points));
    result->setGeometry(layout::pixels(place));
    // A label sized to its text is given its place as the geometry for an empty caption. The
    // others wrap within a fixed rectangle.
    if (sizing == Label::Sizing::ToText) {
        result->setEmptyGeometry(layout::pixels(place));
    } else {
        result->setWordWrap(true);
    }
    result->setCaption(caption);
    // The face we draw with runs a pixel wider than the one the window was laid out for;
    // a fixed caption gets the room it needs rather than lose its last letter.
    const int needed = result->fontMetrics().boundingRect(caption).width();
    // Only widens, never narrows: a place 80 pixels wide with a caption needing 83 becomes 83, at
    // the same height.
    if (sizing == Label::Sizing::Fixed && needed > result->width())
        result->resize(needed, result->height());
    return result;
}

FilledRect *shape(QWidget *parent, const QString &name, layout::Twips place, const QColor &fill) {
    auto *result = new FilledRect(fill, parent);
    result->setObjectName(name);
    result->setGeometry(layout::pixels(place));
    return result;
}

// Draws the icon at 32 by 32 and passes the device pixel ratio along, so it keeps that size in the
// layout on dense screens too.
QLabel *image(QWidget *parent, const char *name, layout::Twips place, int icon) {
    auto *result = new QLabel(parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(layout::pixels(place));
    result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    result->setPixmap(pictures().picture({PictureRef::Kind::Icon, icon}, QSize(32, 32),
                                         result->devicePixelRatioF()));
    return result;
}

} // namespace

// The dialogs, the random source and the ending are kept as references, so they must outlive the
// window. The directory is taken by value and moved into its member.
Form1::Form1(Dialogs &dialogs, Random &random, Ending &ending, QString recordDirectory,
             QWidget *parent)
    : QMainWindow(parent)
    , dialogs(dialogs)
    , random(random)
    , ending(ending)
    , recordDirectory(std::move(recordDirectory)) {
    setObjectName(QStringLiteral("Form1"));
    buildControls();
    buildMenus();
    stackControls();

    const QSize client = layout::pixels(layout::clientArea).size();
    board->setFixedSize(client);
    setCentralWidget(board);
    // The window is the board plus the menu bar. The bar is measured after buildMenus(), because
    // its height hint depends on its entries; without it the board would not fit.
    setFixedSize(client.width(), client.height() + menuBar()->sizeHint().height());

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);
    // The timer starts here, but its ticks arrive through the event loop, so none can interrupt
    // the constructor.
    Timer1->start();
}

// Creates the board, then the frame and what stands in it, then the cards and the objects that
// speak for them. The fixed object names are used again by stackControls(), which does not check
// whether a name was found.
void Form1::buildControls() {
    using namespace layout;
    // Before the first label: Qt keeps the interface it makes for a widget.
    a11y::installLabelInterface();
    board = new ClientArea(windowBackground, this);
    board->setObjectName(QStringLiteral("client"));

    shape(board, QStringLiteral("Shape4"), Shape4, bandGreen);
    colourText(label(board, "Label3", layout::Label3, QStringLiteral("Sfidante"), 13.5), magenta);
    lblnome1 = label(board, "lblnome1", layout::lblnome1, QString(), 13.5, Label::Sizing::ToText);
    colourText(lblnome1, magenta);
    image(board, "Image1", layout::Image1, 1);

    // A local variable is enough, as the board is the parent and owns the widget.
    auto *tiles = new TiledImage(
        pictures().picture({PictureRef::Kind::Icon, 11}, QSize(32, 32), devicePixelRatioF()),
        board);
    tiles->setObjectName(QStringLiteral("Image3"));
    tiles->setGeometry(pixels(layout::Image3));

    auto *frame = new QFrame(board);
    Frame1 = frame;
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(pixels(layout::Frame1));
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame->setAutoFillBackground(true);
    QPalette framePalette = frame->palette();
    framePalette.setColor(QPalette::Window, frameBackground);
    frame->setPalette(framePalette);
    frame->setCursor(QCursor(pictures().pointer(devicePixelRatioF()), 1, 1));
    // Time and score line.
    shape(frame, QStringLiteral("Shape3_5"), Shape3_5, topBand);
    label(frame, "Label4", layout::Label4, QStringLiteral("Tempo restante"), 9.75);
    lblconto = label(frame, "lblconto", layout::lblconto, QStringLiteral("Label1"), 12);
    colourText(lblconto, magenta);
    // Reverses the wrapping that label() sets for fixed labels, so the text stays on one line.
    lblconto->setWordWrap(false);
    lblconto->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblconto->setAlignment(Qt::AlignCenter);
    label(frame, "Label5", layout::Label5, QStringLiteral("Quadri completati"), 9.75);
    lblconto1 = label(frame, "lblconto1", layout::lblconto1, QString(), 9.75);
    image(frame, "Image2", layout::Image2, 3);

    // Record line.
    shape(frame, QStringLiteral("Shape2"), Shape2, bottomBand);
    label(frame, "Label1", layout::Label1, QStringLiteral("Il record è di  "), 12);
    lblnome = label(frame, "lblnome", layout::lblnome, QString(), 12, Label::Sizing::ToText);
    label(frame, "Label2", layout::Label2, QStringLiteral("con punti"), 12);
    lblpunti = label(frame, "lblpunti", layout::lblpunti, QStringLiteral("1"), 12);

    // Lattice.
    for (int i = 0; i < 5; ++i)
        shape(frame, QStringLiteral("Shape1_%1").arg(i), Shape1[i], latticePink);
    for (int i = 0; i < 7; ++i) {
        // Shape3_5 was made above as the band behind the time and score, so number 5 is passed
        // over here.
        if (i != 5)
            shape(frame, QStringLiteral("Shape3_%1").arg(i), Shape3Bars[i],
                  palette().color(QPalette::Base));
    }

    // Cards.
    for (int i = 0; i < cardCount; ++i) {
        const CardColours colours = cardColours(cardRow(i));
        auto *button = new PictureButton(colours.background, colours.text, frame);
        button->setObjectName(QStringLiteral("CMDOK_%1").arg(i));
        button->setGeometry(pixels(layout::card(i)));
        button->setFont(sansFont(8.25));
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            // A click on a card that is not playable ends here, before it changes the game or is
            // announced.
            if (!CMDOK[i]->isPlayable())
                return;
            // Remembered before the click, because CMDOK_Click may change quadri and the
            // announcement has to tell whether it did.
            const int boardBefore = quadri;
            // The click handler runs inside turn(), and the focus is put right within the same
            // call, after the handler has finished.
            cardAccess->turn([this, i] {
                CMDOK_Click(i);
                keepFocusOnCards(i);
            });
            using Pair = a11y::Turn::Pair;
            // Reads the state as the click has left it, so it has to follow turn(). If fase is 1
            // this was the first card of a pair; otherwise valore equal to valoreprimo means a
            // match. When quadri goes from 3 to 4, boardsCompleted is 3; when it does not change,
            // it is 0.
            announcer->say(a11y::turnAnnouncement(
                {.card = i,
                 .bitmap = valore + 1,
                 .pair = fase == 1               ? Pair::First
                         : valore == valoreprimo ? Pair::Found
                                                 : Pair::Unpaired,
                 // quadri counts the board in play, one more than those completed.
                 .boardsCompleted = quadri != boardBefore ? quadri - 1 : 0}));
        });
        CMDOK[i] = button;
    }
    // After a first click only that card waits for its pair; every other disabled face
    // is found.
    cardAccess = new a11y::CardAccess(
        CMDOK, [this](int i) { return fase == 1 && prima == i; }, this);
    announcer = new a11y::Announcer(board);
    auto *status = new QShortcut(QKeySequence(a11y::CardAccess::statusKey), this);
    // The captions are read when the key is pressed, so the message gives the time and the score
    // of that moment.
    connect(status, &QShortcut::activated, this, [this] {
        announcer->say(a11y::statusAnnouncement(lblconto->caption(), lblconto1->caption()));
    });
    lblconto->setAccessibleName(QStringLiteral("Tempo restante"));
    lblconto1->setAccessibleName(QStringLiteral("Quadri completati"));
    lblnome->setAccessibleName(QStringLiteral("Detentore del record"));
    lblpunti->setAccessibleName(QStringLiteral("Punti del record"));
    lblnome1->setAccessibleName(QStringLiteral("Sfidante"));

    cmdexit = new PictureButton(magenta, palette().color(QPalette::ButtonText), board);
    cmdexit->setObjectName(QStringLiteral("cmdexit"));
    cmdexit->setGeometry(pixels(layout::cmdexit));
    cmdexit->setFont(sansFont(8.25));
    cmdexit->setText(QStringLiteral("exit"));
    cmdexit->setToolTip(QStringLiteral("Se mi clicchi finisce il gioco"));
    cmdexit->setPicture(
        {PictureRef::Kind::Icon, 7},
        pictures().picture({PictureRef::Kind::Icon, 7}, QSize(32, 32), devicePixelRatioF()));
    connect(cmdexit, &QAbstractButton::clicked, this, &Form1::cmdexit_Click);

    // Tab goes through the cards by index and then to the exit button. The loop stops one short
    // because it also reads the next card.
    for (int i = 0; i + 1 < cardCount; ++i)
        setTabOrder(CMDOK[i], CMDOK[i + 1]);
    setTabOrder(CMDOK[cardCount - 1], cmdexit);
}

// The entries get object names as the controls do. Only Help is connected to a handler; choosing
// another item does nothing.
void Form1::buildMenus() {
    QMenuBar *bar = menuBar();
    const auto item = [](QWidget *owner, QAction *action, const char *name) {
        action->setObjectName(QLatin1String(name));
        owner->addAction(action);
        return action;
    };

    QMenu *copy = bar->addMenu(QStringLiteral("Realizzato da Autore Uno e Autrice Due"));
    copy->setObjectName(QStringLiteral("copy"));
    item(copy, new QAction(QStringLiteral("autori@example.org"), copy), "posta");
    item(copy, new QAction(QStringLiteral("Via dell'Esempio 1, 00100 Città d'Esempio"), copy),
         "via");

    QAction *help = item(bar, new QAction(QStringLiteral("Help"), bar), "help");
    connect(help, &QAction::triggered, this, &Form1::help_Click);

    QMenu *scuola = bar->addMenu(QStringLiteral("Scuola"));
    scuola->setObjectName(QStringLiteral("scuola"));
    item(scuola, new QAction(QStringLiteral("Scuola Primaria dell'Esempio"), scuola), "nomescuola");
    item(scuola, new QAction(QStringLiteral("Con affetto a tutti  i suoi alunni"), scuola), "aff");

    item(bar, new QAction(QStringLiteral("www.example.org"), bar), "istituto");
}

// Raises the controls in two groups, the children of the board and those of the frame, since the
// stacking order exists only among widgets with the same parent. It must run after
// buildControls().
void Form1::stackControls() {
    // Front first, as the window is designed to overlap.
    QStringList onWindow = {"cmdexit",  "Frame1", "Image3", "Image1",
                            "lblnome1", "Label3", "Shape4"};
    QStringList inFrame = {"Image2",  "Label5",    "Label4",   "lblpunti", "Label2",   "Label1",
                           "lblnome", "lblconto1", "lblconto", "CMDOK_22", "CMDOK_20", "Shape3_5",
                           "Shape2",  "Shape1_4",  "Shape1_0", "Shape1_2", "Shape1_1", "CMDOK_21"};
    // Adds cards 19 down to 0, so a higher number covers a lower one. Cards 20 to 23 have places
    // of their own in the order.
    for (int i = 19; i >= 0; --i)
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
        // Goes through the list backwards: the last name is raised first and ends at the back, the
        // first is raised last and ends in front.
        for (auto name = order.crbegin(); name != order.crend(); ++name)
            findChild<QWidget *>(*name)->raise();
    }
}

Dialogs::Answer Form1::inform(const QString &text) {
    return dialogs.messageBox({.text = text, .title = applicationTitle()});
}

void Form1::help_Click() {
    inform(QStringLiteral(" Il gioco consiste nello scoprire le figure uguali. Ciao"));
}

// Shows a picture on a card and lets the accessibility side know. Icons keep their 32 by 32 size,
// while other pictures are fitted to the area the button leaves for them.
void Form1::setCardPicture(int index, PictureRef ref) {
    PictureButton *button = CMDOK[index];
    const qreal ratio = button->devicePixelRatioF();
    const QPixmap pixmap = ref.kind == PictureRef::Kind::Icon
                               ? pictures().picture(ref, QSize(32, 32), ratio)
                               : pictures().fitted(ref, button->pictureArea(), ratio);
    button->setPicture(ref, pixmap);
    // The pointer is null until buildControls() has made all the cards, so a picture set before
    // that is simply not reported.
    if (cardAccess)
        cardAccess->update(index);
}

void Form1::closeEvent(QCloseEvent *event) {
    // Closing the window is the exit button by another name.
    event->ignore();
    // Ignoring the event keeps the window open, so whatever follows is decided by the exit handler
    // and not by Qt.
    cmdexit_Click();
}
