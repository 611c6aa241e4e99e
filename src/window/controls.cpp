// The controls of the window at their places, its menus, and how they overlap.
#include "window/accessibility.h"
#include "window/layout.h"
#include "window/mainwindow.h"
#include "window/pictures.h"

#include <QFrame>
#include <QMenuBar>

namespace {

// Changes a copy of the widget's palette and sets it back, so its other colours stay. Both text
// roles are set, since labels and buttons may draw from different ones.
void colourText(QWidget *widget, const QColor &colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

CaptionLabel *label(QWidget *parent, const char *name, layout::Twips place, const QString &caption,
                    qreal points, CaptionLabel::Sizing sizing = CaptionLabel::Sizing::Fixed) {
    // Starts empty: the caption goes in last, once font, place and wrapping are set, because a
    // ToText label measures itself with them.
    auto *result = new CaptionLabel(QString(), sizing, parent);
    result->setObjectName(QLatin1String(name));
    result->setFont(sansFont(points));
    result->setGeometry(layout::pixels(place));
    if (sizing == CaptionLabel::Sizing::ToText) {
        // Gives the label a size to fall back to while its caption is empty: lblnome1, 75 by 360
        // twips, then stands 5 by 24 pixels.
        result->setEmptyGeometry(layout::pixels(place));
    } else {
        result->setWordWrap(true);
    }
    result->setCaption(caption);
    // The face we draw with runs a pixel wider than the one the window was laid out for;
    // a fixed caption gets the room it needs rather than lose its last letter.
    const int needed = result->fontMetrics().boundingRect(caption).width();
    // The caption is measured as one line, and the label only ever widens, its height kept. This
    // happens once: a later setCaption leaves the width of a Fixed label alone, so one that starts
    // empty, such as lblconto1, keeps its 113 pixels from the layout.
    if (sizing == CaptionLabel::Sizing::Fixed && needed > result->width())
        result->resize(needed, result->height());
    return result;
}

// The object name matters beyond debugging: stackControls finds each shape by it.
FilledRect *shape(QWidget *parent, const QString &name, layout::Twips place, const QColor &fill) {
    auto *result = new FilledRect(fill, parent);
    result->setObjectName(name);
    result->setGeometry(layout::pixels(place));
    return result;
}

// The picture is 32 pixels square, which fills the 480 twips of Image1 and Image2 exactly (480 /
// 15 = 32).
QLabel *image(QWidget *parent, const char *name, layout::Twips place, int icon) {
    auto *result = new QLabel(parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(layout::pixels(place));
    result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    result->setPixmap(
        pictures().picture(PictureRef::back(icon), QSize(32, 32), result->devicePixelRatioF()));
    return result;
}

} // namespace

// Creates each control under board or Frame1, which own them as Qt parents. The object names given
// here are the keys stackControls looks up, so a name changed here must change there too.
void MainWindow::buildControls() {
    using namespace layout;
    // Before the first label: Qt keeps the interface it makes for a widget.
    a11y::installLabelInterface();
    board = new ClientArea(windowBackground, this);
    board->setObjectName(QStringLiteral("client"));

    shape(board, QStringLiteral("Shape4"), Shape4, bandGreen);
    colourText(label(board, "Label3", layout::Label3, QStringLiteral("Sfidante"), 13.5), magenta);
    CaptionLabel *lblnome1 =
        label(board, "lblnome1", layout::lblnome1, QString(), 13.5, CaptionLabel::Sizing::ToText);
    colourText(lblnome1, magenta);
    image(board, "Image1", layout::Image1, 1);

    auto *tiles = new TiledImage(
        pictures().picture(PictureRef::back(11), QSize(32, 32), devicePixelRatioF()), board);
    tiles->setObjectName(QStringLiteral("Image3"));
    tiles->setGeometry(pixels(layout::Image3));

    // Children of the frame are placed from its own corner: card 0, at 48, 48 inside it, stands at
    // 61, 72 on the board, as the frame itself is at 13, 24.
    auto *frame = new QFrame(board);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(pixels(layout::Frame1));
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    // Without this the frame would draw only its border, and the Window colour set below would not
    // be painted.
    frame->setAutoFillBackground(true);
    QPalette framePalette = frame->palette();
    framePalette.setColor(QPalette::Window, frameBackground);
    frame->setPalette(framePalette);
    // The hot spot is the pixel at 1, 1. Children of the frame without a cursor of their own show
    // this one too.
    frame->setCursor(QCursor(pictures().pointer(devicePixelRatioF()), 1, 1));
    // Time and score line.
    shape(frame, QStringLiteral("Shape3_5"), Shape3_5, topBand);
    label(frame, "Label4", layout::Label4, QStringLiteral("Tempo restante"), 9.75);
    CaptionLabel *lblconto =
        label(frame, "lblconto", layout::lblconto, QStringLiteral("Label1"), 12);
    colourText(lblconto, magenta);
    // Undoes the wrapping and the top-left alignment that label() and CaptionLabel set, so that
    // the clock stays on one line in the middle of its box.
    lblconto->setWordWrap(false);
    lblconto->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblconto->setAlignment(Qt::AlignCenter);
    label(frame, "Label5", layout::Label5, QStringLiteral("Quadri completati"), 9.75);
    CaptionLabel *lblconto1 = label(frame, "lblconto1", layout::lblconto1, QString(), 9.75);
    image(frame, "Image2", layout::Image2, 3);

    // Record line.
    shape(frame, QStringLiteral("Shape2"), Shape2, bottomBand);
    label(frame, "Label1", layout::Label1, QStringLiteral("Il record è di  "), 12);
    CaptionLabel *lblnome =
        label(frame, "lblnome", layout::lblnome, QString(), 12, CaptionLabel::Sizing::ToText);
    label(frame, "Label2", layout::Label2, QStringLiteral("con punti"), 12);
    CaptionLabel *lblpunti = label(frame, "lblpunti", layout::lblpunti, QStringLiteral("1"), 12);

    // Lattice.
    for (int i = 0; i < 5; ++i)
        shape(frame, QStringLiteral("Shape1_%1").arg(i), Shape1[i], latticePink);
    for (int i = 0; i < 7; ++i) {
        // Entry 5 of the table is empty, and its name already belongs to the band made above; a
        // second Shape3_5 would make the lookup by name ambiguous.
        if (i != 5)
            shape(frame, QStringLiteral("Shape3_%1").arg(i), Shape3Bars[i],
                  palette().color(QPalette::Base));
    }

    // Cards.
    for (int i = 0; i < cardCount; ++i) {
        const CardColours colours = cardColours(cardRow(i));
        auto *button = new PictureButton(colours.background, colours.text, frame);
        button->setObjectName(QStringLiteral("CMDOK_%1").arg(i));
        // Card 13, for example, is in row 1 and column 1: 2280 by 1680 twips, so 152, 112 in
        // pixels, and 80 by 60 in size.
        button->setGeometry(pixels(layout::card(i)));
        button->setFont(sansFont(8.25));
        // The index is captured by value, since the loop variable is gone by the time a card is
        // clicked.
        connect(button, &QAbstractButton::clicked, this, [this, i] { turn(i); });
        CMDOK[i] = button;
    }
    // Comes after the loop, so that no slot of CMDOK is still null when the array is handed over.
    cardAccess = new a11y::CardAccess(CMDOK, game, this);
    // Listed by position, and all of one type: two of them swapped would still compile, but send
    // text to the wrong label.
    labels = {lblconto, lblconto1, lblnome, lblnome1, lblpunti};
    // These labels show bare values, so each gets a name that tells assistive tools what its value
    // means.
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
    cmdexit->setPicture(PictureRef::back(7), pictures().picture(PictureRef::back(7), QSize(32, 32),
                                                                devicePixelRatioF()));
    connect(cmdexit, &QAbstractButton::clicked, &game, &Form1::cmdexit_Click);

    // Tab follows the card index, not the rows on screen: from card 5, at the foot of the first
    // column, it goes to card 6, at the top of the third.
    for (int i = 0; i + 1 < cardCount; ++i)
        setTabOrder(CMDOK[i], CMDOK[i + 1]);
    setTabOrder(CMDOK[cardCount - 1], cmdexit);
}

void MainWindow::buildMenus() {
    QMenuBar *bar = menuBar();
    // Adding an action to a menu or bar does not hand over ownership; the parent given to each
    // QAction's constructor is what deletes it.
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

    // Sits on the bar itself with no menu under it, so one click triggers it.
    QAction *help = item(bar, new QAction(QStringLiteral("Help"), bar), "help");
    connect(help, &QAction::triggered, &game, &Form1::help_Click);

    QMenu *scuola = bar->addMenu(QStringLiteral("Scuola"));
    scuola->setObjectName(QStringLiteral("scuola"));
    item(scuola, new QAction(QStringLiteral("Scuola Primaria dell'Esempio"), scuola), "nomescuola");
    item(scuola, new QAction(QStringLiteral("Con affetto a tutti  i suoi alunni"), scuola), "aff");

    item(bar, new QAction(QStringLiteral("www.example.org"), bar), "istituto");
}

// Must run after buildControls: each name is looked up with findChild and used without a null
// check, so a name that matches no control would crash here.
void MainWindow::stackControls() {
    // Front first, as the window is designed to overlap.
    QStringList onWindow = {"cmdexit",  "Frame1", "Image3", "Image1",
                            "lblnome1", "Label3", "Shape4"};
    QStringList inFrame = {"Image2",  "Label5",    "Label4",   "lblpunti", "Label2",   "Label1",
                           "lblnome", "lblconto1", "lblconto", "CMDOK_22", "CMDOK_20", "Shape3_5",
                           "Shape2",  "Shape1_4",  "Shape1_0", "Shape1_2", "Shape1_1", "CMDOK_21"};
    // Cards 20 to 23 are listed by hand because they lie elsewhere in the order; this adds 19 down
    // to 0.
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

    // Goes from the back of each list to its front, as raise() puts a widget above all its
    // siblings and the last one raised ends on top. So cmdexit, first in its list, covers the 25
    // pixels where it overlaps the foot of Frame1. The two lists don't affect each other, having
    // different parents.
    for (const QStringList &order : {onWindow, inFrame}) {
        for (auto name = order.crbegin(); name != order.crend(); ++name)
            findChild<QWidget *>(*name)->raise();
    }
}
