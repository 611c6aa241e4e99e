#include "window_fixture.h"

#include "window/accessibility.h"
#include "window/pictures.h"

#include <QAccessible>
#include <QApplication>

namespace {

// Every text a card's accessible interface can hand to assistive technology.
QStringList accessibleTexts(QWidget *widget) {
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface)
        return {QStringLiteral("<no interface>")};
    QStringList texts;
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value,
                                QAccessible::Help, QAccessible::Accelerator})
        texts << iface->text(t);
    if (QAccessibleTextInterface *text = iface->textInterface())
        texts << text->text(0, text->characterCount());
    if (QAccessibleValueInterface *value = iface->valueInterface())
        texts << value->currentValue().toString();
    if (QAccessibleActionInterface *actions = iface->actionInterface()) {
        for (const QString &action : actions->actionNames())
            texts << actions->localizedActionDescription(action)
                  << actions->keyBindingsForAction(action).join(u' ');
    }
    return texts;
}

QString accessibleDescription(QWidget *widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Description);
}

// What a screen reader is told to speak: the window's notifications, each time one shows
// (Qt sends it as a showing object), with the name it has then.
class Announcements : public QObject {
public:
    explicit Announcements(MainWindow &form)
        : announcers(form.findChildren<QWidget *>(QStringLiteral("announcer"))) {
        QVERIFY(!announcers.isEmpty());
        for (QWidget *announcer : announcers) {
            QCOMPARE(QAccessible::queryAccessibleInterface(announcer)->role(),
                     QAccessible::Notification);
            announcer->installEventFilter(this);
        }
    }
    QStringList spoken;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show)
            spoken << QAccessible::queryAccessibleInterface(watched)->text(QAccessible::Name);
        return false;
    }

private:
    QList<QWidget *> announcers;
};

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QAccessible::setActive(true); }
    void cardStates_data() {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<int>("card");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stateWord");

        // The deal is in order in both halves: card i and card 12 + i show value i.
        QTest::newRow("face down")
            << QList<int>{} << 8 << QStringLiteral("Carta 9, riga 3, colonna 3, coperta")
            << QStringLiteral("Coperta");
        QTest::newRow("first card")
            << QList<int>{3} << 3 << QStringLiteral("Carta 4, riga 4, colonna 1, scoperta: mela")
            << QStringLiteral("prima carta");
        QTest::newRow("unequal pair, first turned")
            << QList<int>{3, 14} << 3
            << QStringLiteral("Carta 4, riga 4, colonna 1, scoperta: mela")
            << QStringLiteral("non fa coppia");
        QTest::newRow("unequal pair, second turned")
            << QList<int>{3, 14} << 14
            << QStringLiteral("Carta 15, riga 3, colonna 2, scoperta: gatto")
            << QStringLiteral("non fa coppia");
        QTest::newRow("found, first turned")
            << QList<int>{11, 23} << 11
            << QStringLiteral("Carta 12, riga 6, colonna 3, trovata: luna")
            << QStringLiteral("Trovata");
        QTest::newRow("found, second turned")
            << QList<int>{11, 23} << 23
            << QStringLiteral("Carta 24, riga 6, colonna 4, trovata: luna")
            << QStringLiteral("Trovata");
        QTest::newRow("unequal pair covered by the next click")
            << QList<int>{3, 14, 0} << 14 << QStringLiteral("Carta 15, riga 3, colonna 2, coperta")
            << QStringLiteral("Coperta");
        QTest::newRow("found stays found after the next click")
            << QList<int>{11, 23, 0} << 23
            << QStringLiteral("Carta 24, riga 6, colonna 4, trovata: luna")
            << QStringLiteral("Trovata");
    }
    // The interface a screen reader queries says the place and state, and the picture
    // only once the card is face up; its description says the state too.
    void cardStates() {
        QFETCH(QList<int>, clicks);
        QFETCH(int, card);
        QFETCH(QString, name);
        QFETCH(QString, stateWord);
        WindowGame game;
        game.random.addOrderedBoard(3);
        game.startShown();
        for (int index : clicks)
            game.click(index);

        QCOMPARE(accessibleName(game.button(card)), name);
        const QString description = accessibleDescription(game.button(card));
        QVERIFY2(description.contains(stateWord), qPrintable(description));
        // The caption is a bare number; no text may carry it, nor any other digit than
        // those of the card's place.
        for (const QString &text : accessibleTexts(game.button(card))) {
            QString rest = text;
            rest.remove(QRegularExpression(QStringLiteral("^Carta \\d+, riga \\d, colonna \\d")));
            QVERIFY2(!rest.contains(QRegularExpression(QStringLiteral("\\d"))), qPrintable(text));
        }
    }

    // The four states read differently, so a pupil hears which one a card is in.
    void statesHaveDistinctDescriptions() {
        using a11y::CardState;
        QStringList seen;
        for (CardState s :
             {CardState::FaceDown, CardState::First, CardState::Unpaired, CardState::Found}) {
            const QString d = a11y::cardDescription(s);
            QVERIFY(!d.isEmpty());
            QVERIFY2(!seen.contains(d), qPrintable(d));
            seen << d;
        }
    }

    // Two deals that give every card a different value read the same, card for card,
    // while face down: nothing of the value reaches assistive technology.
    void faceDownReadsTheSameWhateverTheDeal() {
        WindowGame a;
        a.random.addOrderedBoard(3);
        a.startShown();
        WindowGame b;
        b.random.addBoard(3, reversed, reversed);
        b.startShown();
        for (int i = 0; i < 24; ++i) {
            QVERIFY(a.card(i).caption != b.card(i).caption);
            QCOMPARE(accessibleTexts(a.button(i)), accessibleTexts(b.button(i)));
            QVERIFY2(accessibleName(a.button(i)).endsWith(QStringLiteral(", coperta")),
                     qPrintable(accessibleName(a.button(i))));
        }
        // And after a board is completed, the new board's cards are face down again.
        for (int i = 0; i <= 6; ++i)
            a.findPair(i);
        QCOMPARE(a.caption(Label::lblconto1), QStringLiteral("1"));
        for (int i = 0; i < 24; ++i)
            QVERIFY2(accessibleName(a.button(i)).endsWith(QStringLiteral(", coperta")),
                     qPrintable(accessibleName(a.button(i))));
    }

    // Each face has its own short name, and a face-up card says the one it shows.
    void facesHaveTheirOwnNames() {
        QStringList names;
        for (int bitmap = 1; bitmap <= PictureCatalogue::bitmapCount; ++bitmap) {
            const QString name = a11y::faceName(bitmap);
            QVERIFY(!name.isEmpty());
            QVERIFY2(!names.contains(name), qPrintable(name));
            names << name;
        }
        QVERIFY(a11y::faceName(0).isEmpty());
        QVERIFY(a11y::faceName(13).isEmpty());

        WindowGame game;
        game.random.addOrderedBoard(3);
        game.startShown();
        for (int value = 0; value < 12; ++value) {
            game.click(value);
            QVERIFY2(accessibleName(game.button(value)).endsWith(u' ' + names[value]),
                     qPrintable(accessibleName(game.button(value))));
            game.click(12 + (value + 1) % 12); // an unequal card, so the pair stays to find
        }
    }

    // A label the pupil reads says what it is, and its value is its text as shown: a
    // right-to-left name isolated, as on screen.
    void labels_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("value");
        const QString plain = QStringLiteral("42 e Zoe");
        const QString hebrew = QStringLiteral("\u05D0\u05D1 42");
        const QString isolated = u'\u2068' + hebrew + u'\u2069';
        QTest::newRow("time") << "lblconto"
                              << "Tempo restante" << plain << plain;
        QTest::newRow("boards") << "lblconto1"
                                << "Quadri completati" << plain << plain;
        QTest::newRow("record points") << "lblpunti"
                                       << "Punti del record" << plain << plain;
        QTest::newRow("record holder") << "lblnome"
                                       << "Detentore del record" << plain << plain;
        QTest::newRow("challenger") << "lblnome1"
                                    << "Sfidante" << plain << plain;
        QTest::newRow("record holder, right to left")
            << "lblnome"
            << "Detentore del record" << hebrew << isolated;
        QTest::newRow("challenger, right to left") << "lblnome1"
                                                   << "Sfidante" << hebrew << isolated;
    }
    void labels() {
        QFETCH(QString, label);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, value);
        WindowGame game;
        game.dialogs.name = QStringLiteral("Bea");
        game.random.addOrderedBoard(3);
        game.startShown();
        CaptionLabel *widget = game.label(qPrintable(label));
        widget->setCaption(caption);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QStringList values{iface->text(QAccessible::Value), iface->text(QAccessible::Description)};
        if (QAccessibleTextInterface *text = iface->textInterface())
            values << text->text(0, text->characterCount());
        QVERIFY2(values.contains(value), qPrintable(values.join(u'|')));
    }

    // Every turn is spoken once, as it ends: the face, then whether the pair is found, then
    // a completed board with the count. Nothing is spoken for a click on a found card.
    void turnsAreSpoken_data() {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<int>("turns");          // clicks that turned a card
        QTest::addColumn<QStringList>("spoken"); // the last texts spoken
        // The deal is in order in both halves: card i and card 12 + i show value i.
        QTest::newRow("first card")
            << QList<int>{3} << 1 << QStringList{"Carta 4, riga 4, colonna 1, scoperta: mela"};
        QTest::newRow("unequal pair")
            << QList<int>{3, 14} << 2
            << QStringList{"Carta 4, riga 4, colonna 1, scoperta: mela",
                           "Carta 15, riga 3, colonna 2, scoperta: gatto. Non fa coppia"};
        QTest::newRow("found pair, then a click on a found card")
            << QList<int>{11, 23, 23} << 2
            << QStringList{"Carta 12, riga 6, colonna 3, scoperta: luna",
                           "Carta 24, riga 6, colonna 4, scoperta: luna. Coppia trovata"};
        QTest::newRow("the same text twice is spoken twice")
            << QList<int>{3, 14, 3} << 3
            << QStringList{"Carta 4, riga 4, colonna 1, scoperta: mela",
                           "Carta 15, riga 3, colonna 2, scoperta: gatto. Non fa coppia",
                           "Carta 4, riga 4, colonna 1, scoperta: mela"};
        const QString completed =
            QStringLiteral("Carta 19, riga 1, colonna 4, scoperta: albero. Coppia trovata. "
                           "Quadro completato! Quadri completati: %1. Nuove carte, tutte da "
                           "scoprire");
        QList<int> oneBoard;
        for (int i = 0; i <= 6; ++i)
            oneBoard << i << 12 + i;
        QTest::newRow("completed board") << oneBoard << 14 << QStringList{completed.arg(1)};
        QTest::newRow("second completed board")
            << oneBoard + oneBoard << 28 << QStringList{completed.arg(2)};
    }
    void turnsAreSpoken() {
        QFETCH(QList<int>, clicks);
        QFETCH(int, turns);
        QFETCH(QStringList, spoken);
        WindowGame game;
        game.random.addOrderedBoard(3);
        game.random.addOrderedBoard(4);
        game.random.addOrderedBoard(5);
        game.startShown();
        Announcements heard(*game.window);
        for (int index : clicks)
            game.click(index);
        QCOMPARE(heard.spoken.size(), turns);
        QCOMPARE(heard.spoken.mid(turns - spoken.size()), spoken);
    }

    // The screen reader's press on a found card, which mouse and Space cannot reach, does
    // not put it back into play.
    void pressOnAFoundCardChangesNothing() {
        WindowGame game;
        game.random.addOrderedBoard(3);
        game.startShown();
        game.click(2);
        game.click(14);
        Announcements heard(*game.window);
        for (const int found : {2, 14}) {
            QAccessibleInterface *card = QAccessible::queryAccessibleInterface(game.button(found));
            QVERIFY(card->actionInterface());
            card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QTest::qWait(200); // a press is an animated click
            QVERIFY(!game.card(found).enabled);
            QVERIFY(game.faceUp(found));
        }
        QCOMPARE(heard.spoken, QStringList());
        game.click(5);
        QCOMPARE(game.faceUpCount(), 3);
    }

    // T has the time left and the completed boards spoken, wherever the focus is, and
    // changes nothing.
    void statusKey() {
        WindowGame game;
        game.random.addOrderedBoard(3);
        game.random.addOrderedBoard(4);
        game.startActive();
        Announcements heard(*game.window);
        game.button(5)->setFocus();
        QTest::keyClick(game.button(5), Qt::Key_T);
        QCOMPARE(heard.spoken, QStringList{"Tempo restante: " + game.caption(Label::lblconto) +
                                           ". Quadri completati: 0"});
        QCOMPARE(game.faceUpCount(), 0);
        QCOMPARE(QApplication::focusWidget(), game.button(5));

        for (int i = 0; i <= 6; ++i)
            game.findPair(i);
        heard.spoken.clear();
        game.window->findChild<QWidget *>(QStringLiteral("cmdexit"))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_T);
        QCOMPARE(heard.spoken, QStringList{"Tempo restante: " + game.caption(Label::lblconto) +
                                           ". Quadri completati: 1"});
        QVERIFY(game.dialogs.messages.size() == 1); // the greeting; T asks nothing
        // The face-down card's description names the key.
        QVERIFY(accessibleDescription(game.button(0)).contains(QStringLiteral("T per il tempo")));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
