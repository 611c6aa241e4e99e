#include "window/accessibility.h"

#include "window/layout.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>

#include <algorithm>

namespace a11y {

QString faceName(int bitmap) {
    static const char *const names[12] = {"fiore",  "pesce", "gatto",    "mela", "casa",  "sole",
                                          "albero", "razzo", "farfalla", "auto", "barca", "luna"};
    return bitmap >= 1 && bitmap <= 12 ? QString::fromLatin1(names[bitmap - 1]) : QString();
}

CardState cardState(const Card &card, bool firstCard) {
    if (!card.picture.isFace())
        return CardState::FaceDown;
    if (card.enabled)
        return CardState::Unpaired;
    return firstCard ? CardState::First : CardState::Found;
}

QString cardName(int index, CardState state, int bitmap) {
    // Numbered in Tab order, placed as the pupil sees the grid.
    const QString place = QStringLiteral("Carta %1, riga %2, colonna %3")
                              .arg(index + 1)
                              .arg(layout::cardRow(index) + 1)
                              .arg(layout::cardColumn(index) + 1);
    switch (state) {
    case CardState::FaceDown:
        return place + QStringLiteral(", coperta");
    case CardState::First:
    case CardState::Unpaired:
        return place + QStringLiteral(", scoperta: ") + faceName(bitmap);
    case CardState::Found:
        return place + QStringLiteral(", trovata: ") + faceName(bitmap);
    }
    return place;
}

QString cardDescription(CardState state) {
    switch (state) {
    case CardState::FaceDown:
        return QStringLiteral("Coperta: premi Spazio per scoprirla, T per il tempo");
    case CardState::First:
        return QStringLiteral("Scoperta, prima carta della coppia: cerca quella uguale");
    case CardState::Unpaired:
        return QStringLiteral("Scoperta, non fa coppia: si copre alla prossima carta");
    case CardState::Found:
        return QStringLiteral("Trovata: fa coppia con la carta uguale");
    }
    return {};
}

QString turnAnnouncement(const Turn &turn) {
    QString text = cardName(turn.card, CardState::First, turn.bitmap);
    switch (turn.pair) {
    case Turn::Pair::First:
        break;
    case Turn::Pair::Found:
        text += QStringLiteral(". Coppia trovata");
        break;
    case Turn::Pair::Unpaired:
        text += QStringLiteral(". Non fa coppia");
        break;
    }
    if (turn.boardsCompleted > 0)
        text += QStringLiteral(". Quadro completato! Quadri completati: %1. Nuove carte, tutte "
                               "da scoprire")
                    .arg(turn.boardsCompleted);
    return text;
}

QString statusAnnouncement(const QString &timeLeft, const QString &boardsCompleted) {
    return QStringLiteral("Tempo restante: %1. Quadri completati: %2")
        .arg(timeLeft, boardsCompleted.isEmpty() ? QStringLiteral("0") : boardsCompleted);
}

Announcer::Announcer(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("announcer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    hide();
}

void Announcer::say(const QString &text) {
    // Hidden and shown again, so that the same text twice is spoken twice.
    hide();
    setAccessibleName(text);
    show();
    lower();
}

namespace {

class AnnouncerInterface : public QAccessibleWidget {
public:
    explicit AnnouncerInterface(QWidget *announcer)
        : QAccessibleWidget(announcer, QAccessible::Notification) {}
};

class LabelInterface : public QAccessibleWidget {
public:
    explicit LabelInterface(QLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        const QString shown = static_cast<QLabel *>(widget())->text();
        const QString name = widget()->accessibleName();
        switch (t) {
        case QAccessible::Name:
            return name.isEmpty() ? shown : name;
        case QAccessible::Value:
            return shown;
        case QAccessible::Description:
            // A screen reader shows a name and a description, not a value: the text
            // goes here when the name says what the label is.
            return widget()->accessibleDescription().isEmpty() && !name.isEmpty()
                       ? shown
                       : widget()->accessibleDescription();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface *labelFactory(const QString &className, QObject *object) {
    if (className == QLatin1String("a11y::Announcer") && object && object->isWidgetType())
        return new AnnouncerInterface(static_cast<QWidget *>(object));
    if (className == QLatin1String("CaptionLabel") && object && object->isWidgetType())
        return new LabelInterface(static_cast<QLabel *>(object));
    return nullptr;
}

} // namespace

void installLabelInterface() {
    static const bool installed = [] {
        QAccessible::installFactory(labelFactory);
        return true;
    }();
    (void)installed;
}

int arrowTarget(int from, int key, const std::function<bool(int)> &canFocus) {
    int rowStep = 0;
    int columnStep = 0;
    switch (key) {
    case Qt::Key_Up:
        rowStep = -1;
        break;
    case Qt::Key_Down:
        rowStep = 1;
        break;
    case Qt::Key_Left:
        columnStep = -1;
        break;
    case Qt::Key_Right:
        columnStep = 1;
        break;
    default:
        return -1;
    }
    int row = layout::cardRow(from);
    int column = layout::cardColumn(from);
    for (;;) {
        row += rowStep;
        column += columnStep;
        if (row < 0 || row > 5 || column < 0 || column > 3)
            return -1;
        const int index = layout::cardAt(row, column);
        if (canFocus(index))
            return index;
    }
}

CardAccess::CardAccess(const std::array<PictureButton *, 24> &cards, const Form1 &game,
                       QObject *parent)
    : QObject(parent)
    , cards(cards)
    , game(game) {
    for (PictureButton *card : cards)
        card->installEventFilter(this);
    update();
}

void CardAccess::update() {
    for (int i = 0; i < int(cards.size()); ++i)
        update(i);
}

void CardAccess::update(int index) {
    if (holding)
        return;
    PictureButton *card = cards[index];
    const Card &shown = game.state().CMDOK[index];
    const CardState state = cardState(shown, game.firstCard() == index);
    const QString name = cardName(index, state, shown.picture.number);
    const QString description = cardDescription(state);
    // Setting a text tells assistive technology it changed; say so only when it did.
    if (card->accessibleName() != name)
        card->setAccessibleName(name);
    if (card->accessibleDescription() != description)
        card->setAccessibleDescription(description);
}

void CardAccess::turn(const std::function<void()> &step) {
    const bool outer = !holding;
    holding = true;
    step();
    if (outer) {
        holding = false;
        update();
    }
}

bool CardAccess::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto card = std::find(cards.begin(), cards.end(), watched);
    if (card == cards.end())
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right) {
        const int target = arrowTarget(int(card - cards.begin()), key,
                                       [this](int i) { return game.state().CMDOK[i].enabled; });
        if (target >= 0)
            cards[target]->setFocus(Qt::OtherFocusReason);
        // At the edge the focus stays: the arrows never leave the grid.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace a11y
