/*
 * Runs the whole game window through start-up, record files, menus, keyboard and mouse input,
 * layout and pictures. Most tests prepare a Game first, with a player name, record files or a
 * fixed board, then start it and compare three things: the state the form holds, the widgets that
 * draw it, and the dialogs and end statuses that were recorded. Preparation has to come before the
 * start, because start-up asks for the name, reads the files and deals the board. The tests that
 * call only create or start have no window until they build a MainWindow on the form themselves.
 * The picture store is shared by the whole process and outlives each Game.
 */
#include "fixture.h"

#include "window/layout.h"
#include "window/pictures.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>

// Qt Test runs each private slot as a test. A slot whose name has a twin ending in _data runs once
// per row of that twin, and QFETCH reads the row by column name, so names and types must match on
// both sides.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void cardPlaces_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<QColor>("background");
        const auto row = [](int i, int left, int top, QColor background) {
            QTest::addRow("card %d", i) << i << left << top << background;
        };
        // The rows touch all four columns and all six colours. The lefts 720, 2280, 3840 and 5400
        // belong to the cards from 0, 12, 6 and 18 on, so index order is not screen order.
        row(0, 720, 720, {128, 255, 255});
        row(5, 720, 5520, {128, 128, 255});
        row(6, 3840, 720, {128, 255, 255});
        row(9, 3840, 3600, {255, 192, 192});
        row(12, 2280, 720, {128, 255, 255});
        row(14, 2280, 2640, {192, 255, 192});
        row(17, 2280, 5520, {128, 128, 255});
        row(19, 5400, 1680, {192, 192, 255});
        row(22, 5400, 4560, {128, 255, 128});
        row(23, 5400, 5520, {128, 128, 255});
    }
    // Places in twips inside the board frame, 80 x 60 pixels each, coloured by row.
    void cardPlaces() {
        QFETCH(int, index);
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(QColor, background);
        Game game;
        game.startShown();
        PictureButton *card = game.button(index);
        // Card 5 lands at 720 / 15 = 48 and 5520 / 15 = 368. Rows are 960 twips or 64 pixels
        // apart, which leaves 4 pixels between cards that are 60 high.
        QCOMPARE(card->geometry(), QRect(qRound(left / 15.0), qRound(top / 15.0), 80, 60));
        // Checks the frame's own offset as well as the card's: the position is now measured from
        // the client area and not from the frame.
        QCOMPARE(card->mapTo(game.window->centralWidget(), QPoint(0, 0)),
                 QPoint(qRound((left + 200) / 15.0) - 0, qRound((top + 360) / 15.0)));
        QCOMPARE(card->grab().toImage().pixelColor(6, 50), background);
    }

    void clientAreaIsFixed() {
        Game game;
        game.startShown();
        QCOMPARE(game.window->centralWidget()->size(), QSize(515, 530));
        // The size cannot change when the smallest and the largest size are the same.
        QCOMPARE(game.window->minimumSize(), game.window->maximumSize());
    }

    // What the window holds before start-up runs.
    void creationState() {
        Game game;
        // Only creates the form. No name is asked for and no record is read, so the labels still
        // hold their design-time texts.
        game.create();
        QCOMPARE(game.caption(Label::lblconto), QStringLiteral("Label1"));
        QCOMPARE(game.caption(Label::lblpunti), QStringLiteral("1"));
        for (Label label : {Label::lblconto1, Label::lblnome, Label::lblnome1})
            QCOMPARE(game.caption(label), QString());
        QCOMPARE(game.state().lblcelle, QStringLiteral("24"));
        QVERIFY(!game.state().cmdnewEnabled);
        QVERIFY(game.state().Timer1Enabled);
        QVERIFY(!game.state().backgroundPicture);
        // The window draws what the game holds, fixed captions included.
        game.window = std::make_unique<MainWindow>(*game.form);
        // Label1 is here the text of lblconto, while the next check uses it as the name of another
        // label.
        QCOMPARE(game.label("lblconto")->caption(), QStringLiteral("Label1"));
        QCOMPARE(game.label("Label1")->caption(), QStringLiteral("Il record è di  "));
        QVERIFY(game.window->findChild<QTimer *>(QStringLiteral("Timer1"))->isActive());
        QVERIFY(!game.window->hasBackgroundPicture());
    }

    void startUp() {
        Game game;
        // Fixes the deal before start uses it. The first argument is the back, which is why 17 is
        // expected below.
        game.random.addBoard(17, inOrder, inOrder);
        game.start();
        QCOMPARE(game.state().caption,
                 QStringLiteral(" Allena la tua memoria e che la forza sia con te!"));
        QCOMPARE(game.dialogs.prompts, QStringList{QStringLiteral("Come ti chiami?")});
        QCOMPARE(game.dialogs.promptTitles, QStringList{QStringLiteral("Memoria")});
        // The greeting is the one message of a start that goes well. Other tests rely on this when
        // they skip the first message.
        QCOMPARE(game.dialogs.messages.size(), 1);
        const Message greeting = game.dialogs.messages.first();
        QCOMPARE(greeting.text, QStringLiteral(" Anna vediamo se sei un vero campione  "));
        QCOMPARE(greeting.title, QStringLiteral("Memoria"));
        QCOMPARE(greeting.icon, Message::Icon::None);
        QCOMPARE(greeting.buttons, Message::Buttons::Ok);
        QCOMPARE(game.caption(Label::lblnome1), QStringLiteral("Anna"));
        QCOMPARE(game.caption(Label::lblconto), QStringLiteral("00:15:00"));
        QVERIFY(game.state().Timer1Enabled);
        QVERIFY(game.state().backgroundPicture);
        QCOMPARE(game.form->currentBack(), 17);
        for (int i = 0; i < 24; ++i)
            QCOMPARE(game.card(i).picture, PictureRef::back(17));
        QVERIFY(game.ending.statuses.isEmpty());

        // The window is built after start-up, so title, timer, background and card backs must all
        // be taken over from the state the form already has.
        game.window = std::make_unique<MainWindow>(*game.form);
        QCOMPARE(game.window->windowTitle(), game.state().caption);
        const auto *timer = game.window->findChild<QTimer *>(QStringLiteral("Timer1"));
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        QVERIFY(game.window->hasBackgroundPicture());
        for (int i = 0; i < 24; ++i)
            QCOMPARE(game.button(i)->pictureRef(), PictureRef::back(17));
    }

    void backIsAlwaysOneTo22_data() {
        QTest::addColumn<double>("u");
        QTest::newRow("0") << 0.0;
        // The largest double below 1 is the upper end of what a random number in the range from 0
        // up to 1 can be. A back number rounded up there would become 23, which has no picture.
        QTest::newRow("just below 1") << std::nextafter(1.0, 0.0);
    }
    void backIsAlwaysOneTo22() {
        QFETCH(double, u);
        Game game;
        game.random.fallback = u;
        game.start();
        QVERIFY(game.form->currentBack() >= 1 && game.form->currentBack() <= 22);
    }

    // Cancel gives the empty name, which is used like any other.
    void greetingWithoutName() {
        Game game;
        game.dialogs.name.clear();
        game.startShown();
        // The name stands between two fixed spaces, so an empty name leaves both of them at the
        // front.
        QCOMPARE(game.dialogs.messages.first().text,
                 QStringLiteral("  vediamo se sei un vero campione  "));
        QCOMPARE(game.caption(Label::lblnome1), QString());
        // The label keeps its laid-out size even with no text, so it does not shrink to its
        // contents.
        QCOMPARE(game.label("lblnome1")->size(), layout::pixels(layout::lblnome1).size());
    }

    void recordFiles_data() {
        QTest::addColumn<QByteArray>("score");
        QTest::addColumn<QByteArray>("holder");
        QTest::addColumn<QString>("shownScore");
        QTest::newRow("empty files") << QByteArray("") << QByteArray("") << QString();
        // The caption keeps all of "3\r\n", while the label's text has the line end as a single
        // "\n". The two are therefore compared with different expected values.
        QTest::newRow("3 and Anna")
            << QByteArray("3\r\n") << QByteArray("Anna\r\n") << QStringLiteral("3\n");
        QTest::newRow("markup") << QByteArray("<b>9</b>\r\n") << QByteArray("<i>x</i>\r\n")
                                << QStringLiteral("<b>9</b>\n");
        QTest::newRow("accented name")
            << QByteArray("12\r\n") << QByteArray("Niccolò\r\n") << QStringLiteral("12\n");
    }
    // The record is shown as it is in the files, line end included, and the files keep
    // their bytes, even when this user could only read them.
    void recordFiles() {
        QFETCH(QByteArray, score);
        QFETCH(QByteArray, holder);
        QFETCH(QString, shownScore);
        Game game;
        game.writeRecord(QStringLiteral("tris.txt"), score);
        game.writeRecord(QStringLiteral("ntris.txt"), holder);
        // The permissions change after the file is written and before the start reads it. A start
        // that opened the score file for writing would fail here for an ordinary user.
        QFile::setPermissions(game.recordFile(QStringLiteral("tris.txt")),
                              QFile::ReadOwner | QFile::ReadOther);
        game.startShown();
        QCOMPARE(game.caption(Label::lblpunti), QString::fromUtf8(score));
        QCOMPARE(game.caption(Label::lblnome), QString::fromUtf8(holder));
        QCOMPARE(game.label("lblpunti")->text(), shownScore);
        // Plain text must be set explicitly, because a QLabel left to detect the format would
        // render the "<b>9</b>" row as bold.
        QCOMPARE(game.label("lblpunti")->textFormat(), Qt::PlainText);
        // Reading the bytes back shows that start-up neither rewrote the files nor changed their
        // line ends.
        QCOMPARE(game.readRecord(QStringLiteral("tris.txt")), score);
        QCOMPARE(game.readRecord(QStringLiteral("ntris.txt")), holder);
    }

    void missingRecordFilesAreCreatedEmpty() {
        Game game;
        // Neither new nor records exists yet, so start-up has to create the whole path and not
        // just the last directory.
        const QString directory = game.dir.filePath(QStringLiteral("new/records"));
        game.start(directory);
        for (const char *name : {"tris.txt", "ntris.txt"}) {
            QFile file(directory + u'/' + QLatin1String(name));
            QVERIFY(file.exists());
            QCOMPARE(file.size(), 0);
        }
        // The creation text of this label is "1", so an empty caption shows that the new empty
        // file was really read.
        QCOMPARE(game.caption(Label::lblpunti), QString());
        QCOMPARE(game.caption(Label::lblnome), QString());
    }

    void markupInTheNameIsShownAsTyped() {
        Game game;
        game.dialogs.name = QStringLiteral("<b>x</b>");
        game.startShown();
        QCOMPARE(game.label("lblnome1")->text(), QStringLiteral("<b>x</b>"));
        // The name comes straight from the player, so the label must not interpret tags in it.
        QCOMPARE(game.label("lblnome1")->textFormat(), Qt::PlainText);
        QCOMPARE(game.dialogs.messages.first().text,
                 QStringLiteral(" <b>x</b> vediamo se sei un vero campione  "));
    }

    void unusableRecordFiles_data() {
        // The last character says how to set up the obstacle: a slash makes a directory of that
        // name, a minus makes a file that cannot be read, and no mark makes a plain file that is
        // then used as the record directory.
        QTest::addColumn<QString>("blocker"); // what stands in the way
        QTest::addColumn<QString>("named");
        QTest::newRow("a directory instead of the score file") << "tris.txt/"
                                                               << "tris.txt";
        QTest::newRow("a file instead of the directory") << "records"
                                                         << "records";
        QTest::newRow("an unreadable name file") << "ntris.txt-"
                                                 << "ntris.txt";
    }
    // One critical box that names the file, then the end with a failure status.
    void unusableRecordFiles() {
        QFETCH(QString, blocker);
        QFETCH(QString, named);
        Game game;
        QString directory = game.dir.path();
        if (blocker.endsWith(u'/')) {
            // The mark is cut off first, so "tris.txt/" becomes a directory called tris.txt, where
            // the game expects a file.
            QVERIFY(QDir(directory).mkdir(blocker.chopped(1)));
        } else if (blocker.endsWith(u'-')) {
            game.writeRecord(blocker.chopped(1), "x\r\n");
            // Leaves the owner write permission only, so the file exists but opening it for
            // reading fails.
            QFile::setPermissions(game.recordFile(blocker.chopped(1)), QFile::WriteOwner);
        } else {
            game.writeRecord(blocker, "");
            // The path handed to start is now a file, so no record file can be opened or created
            // beneath it.
            directory = game.recordFile(blocker);
        }
        game.start(directory);
        // Comparing the whole list proves that the game ended once, not just that it ended with
        // status 1.
        QCOMPARE(game.ending.statuses, QList<int>{1});
        const Message box = game.dialogs.messages.last();
        QCOMPARE(box.icon, Message::Icon::Critical);
        QCOMPARE(box.title, QStringLiteral("Memoria"));
        QVERIFY2(box.text.contains(named), qPrintable(box.text));
        // Still the creation text: the failed start put nothing in the score label.
        QCOMPARE(game.caption(Label::lblpunti), QStringLiteral("1"));
    }

    // Help shows its text each time and changes nothing else.
    void help() {
        Game game;
        game.startShown();
        const QString title = game.state().caption;
        auto *help = game.window->findChild<QAction *>(QStringLiteral("help"));
        help->trigger();
        help->trigger();
        // The greeting is message 0, so mid(1) leaves just the two help texts, one for each
        // trigger.
        QCOMPARE(game.dialogs.texts().mid(1),
                 QStringList(2, QStringLiteral(
                                    " Il gioco consiste nello scoprire le figure uguali. Ciao")));
        QCOMPARE(game.dialogs.messages.last().title, QStringLiteral("Memoria"));
        QCOMPARE(game.dialogs.messages.last().icon, Message::Icon::None);
        // Title and clock are the parts of the state checked here to show that help leaves the
        // game alone.
        QCOMPARE(game.state().caption, title);
        QCOMPARE(game.caption(Label::lblconto), QStringLiteral("00:15:00"));
    }

    void menuBar() {
        Game game;
        game.startShown();
        QStringList entries;
        for (QAction *action : game.window->menuBar()->actions())
            entries << action->text();
        // Checked first because a failed comparison leaves the test, so the indexes below cannot
        // run past the end of the list.
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[1], QStringLiteral("Help"));
        QCOMPARE(entries[2], QStringLiteral("Scuola"));
        QVERIFY(entries[3].contains(QStringLiteral("example.org")));
        auto *aff = game.window->findChild<QAction *>(QStringLiteral("aff"));
        QCOMPARE(aff->text(), QStringLiteral("Con affetto a tutti  i suoi alunni"));
        // These entries only display information. Triggering them must neither open a box nor end
        // the game.
        for (const char *name : {"posta", "via", "nomescuola", "aff", "istituto"})
            game.window->findChild<QAction *>(QLatin1String(name))->trigger();
        QCOMPARE(game.dialogs.messages.size(), 1); // the greeting only
        QVERIFY(game.ending.statuses.isEmpty());
    }

    // Tab visits the enabled cards in index order, then the exit button.
    void tabOrder() {
        Game game;
        game.random.addBoard(2, inOrder, inOrder);
        game.startShown();
        game.window->activateWindow();
        // Turning card 1 disables it in the game, which makes it the one card that Tab has to pass
        // over.
        game.click(1);
        game.button(0)->setFocus();
        QList<QWidget *> visited;
        // The count is exact: 22 cards from 2 to 23 and then the exit button make 23 steps.
        for (int step = 0; step < 23; ++step) {
            // The key goes to whichever widget has the focus at that moment, so each step
            // continues from the one before. The window must be active for focusWidget to return
            // it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        QList<QWidget *> expected;
        for (int i = 2; i < 24; ++i)
            expected << game.button(i);
        expected << game.window->findChild<QWidget *>(QStringLiteral("cmdexit"));
        QCOMPARE(visited, expected);
    }

    // Every text of the window fits the box it was laid out for.
    void textsFit() {
        Game game;
        game.dialogs.name = QStringLiteral("Margherita");
        // "12\r\n" appears in the label as "12\n". Without the chop below, the measured height
        // would include an empty second line.
        game.writeRecord(QStringLiteral("tris.txt"), "12\r\n");
        game.writeRecord(QStringLiteral("ntris.txt"), "Massimiliano\r\n");
        game.startShown();
        for (CaptionLabel *label : game.window->findChildren<CaptionLabel *>()) {
            QString shown = label->text(); // an empty last line shows nothing
            while (shown.endsWith(u'\n'))
                shown.chop(1);
            // The label's own alignment flags are joined with word wrap. The result can be larger
            // than the given box, and contains then fails with the sizes in the message.
            const QRect needed = label->fontMetrics().boundingRect(
                label->contentsRect(), int(label->alignment()) | Qt::TextWordWrap, shown);
            QVERIFY2(label->contentsRect().contains(needed),
                     qPrintable(QStringLiteral("%1 %2 needs %3x%4 in %5x%6")
                                    .arg(label->objectName(), label->text())
                                    .arg(needed.width())
                                    .arg(needed.height())
                                    .arg(label->width())
                                    .arg(label->height())));
        }
    }

    // Mouse and Space are one path; a card the game has disabled reacts to neither, and a
    // second press of a double-click is not a click.
    void keyboardAndMouseAreOnePath() {
        Game game;
        // With both halves in order, card i pairs with card 12 + i, so 0 and 12 match.
        game.random.addBoard(4, inOrder, inOrder);
        game.startShown();
        QTest::mouseClick(game.button(0), Qt::LeftButton);
        // Card 0 is already turned and disabled, so none of the events in this double-click may
        // change the count.
        QTest::mouseDClick(game.button(0), Qt::LeftButton);
        QCOMPARE(game.faceUpCount(), 1);
        QVERIFY(!game.card(0).enabled);

        game.button(12)->setFocus();
        QTest::keyClick(game.button(12), Qt::Key_Space);
        QVERIFY(!game.card(12).enabled); // found: a pair with card 0
        // One pair is found, and the label moves from its creation text "24" to "2".
        QCOMPARE(game.state().lblcelle, QStringLiteral("2"));

        // Space and the mouse are now tried on the two found cards. Both must stay face up, so the
        // count is still 2.
        QTest::keyClick(game.button(12), Qt::Key_Space);
        game.click(0);
        QCOMPARE(game.faceUpCount(), 2);
    }

    // A double-click on a second card, as the platform delivers it (press, release, press
    // with the double-click, release), turns it once: both faces stay up, and the next
    // single click plays on.
    void doubleClickIsOneClick() {
        Game game;
        game.random.addBoard(4, inOrder, inOrder);
        game.startShown();
        // The events go to the native window and not to a button, so Qt itself finds the card
        // under the pointer and forms the double-click. The handle exists only once the window has
        // been shown.
        QWindow *window = game.window->windowHandle();
        const auto at = [&](int i) {
            // Positions have to be in window coordinates, so the centre of the card is mapped up
            // to the main window.
            return game.button(i)->mapTo(game.window.get(), game.button(i)->rect().center());
        };
        QTest::mouseClick(window, Qt::LeftButton, {}, at(0));
        // Card 13 pairs with 1, so 0 and 13 do not match and wait face up. If the second press
        // counted as a click too, the count below would no longer be 2.
        QTest::mouseDClick(window, Qt::LeftButton, {}, at(13));
        QVERIFY(game.faceUp(0));
        QVERIFY(game.faceUp(13));
        QCOMPARE(game.faceUpCount(), 2);

        // The next click turns the two unmatched cards back and shows card 5, so the count falls
        // from 2 to 1.
        QTest::mouseClick(window, Qt::LeftButton, {}, at(5));
        QCOMPARE(game.faceUpCount(), 1);
        QVERIFY(game.faceUp(5));
        QVERIFY(!game.card(5).enabled);
    }

    // A turned card keeps the focus, found or waiting for its pair, and the focus moves on
    // only when the player moves it; after a completed board it stays where it was.
    void focusStaysOnTheTurnedCard() {
        Game game;
        game.random.addBoard(4, inOrder, inOrder);
        // The loop completes the first board, so a second deal has to be ready. It uses another
        // back, which changes the picture of the cards while one of them has the focus.
        game.random.addBoard(5, inOrder, inOrder);
        game.startShown();
        game.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(game.window.get()));
        // Seven pairs, 0 to 6 with 12 to 18, complete the board, so card 18 is the last one
        // pressed.
        for (int i = 0; i <= 6; ++i) {
            for (int card : {i, 12 + i}) {
                game.button(card)->setFocus();
                QTest::keyClick(game.button(card), Qt::Key_Space);
                // Checked after each key, both for a card waiting for its pair and for one just
                // found. QWidget::setEnabled(false) would take the focus from the widget, so a
                // turned card cannot simply be disabled that way.
                QCOMPARE(QApplication::focusWidget(), game.button(card));
            }
        }
        QCOMPARE(game.caption(Label::lblconto1), QStringLiteral("1"));
        QCOMPARE(QApplication::focusWidget(), game.button(18));
        // Down goes one row down from where the player is.
        QTest::keyClick(game.button(18), Qt::Key_Down);
        // Indexes run down a column, so one row below card 18 is card 19.
        QCOMPARE(QApplication::focusWidget(), game.button(19));
    }

    // A board under a back already shown parses no picture again.
    void newBoardUsesRenderedPictures() {
        Game game;
        game.random.addBoard(4, inOrder, inOrder);
        // The second deal has the same back as the first, so any new parse would come from
        // rendering a known picture again.
        game.random.addBoard(4, inOrder, inOrder);
        game.startShown();
        for (int i = 0; i < 6; ++i)
            game.findPair(i);
        // The last pair's face shown once before, so that only the new board could parse,
        // whichever tests ran in this process first.
        game.click(6);
        // Card 19 belongs to card 7, so this shows two faces and finds nothing. Pair 6 stays open
        // as the last of the board.
        game.click(19);
        const int parsed = pictures().parseCount();
        // The first click here turns cards 6 and 19 back, and the pair then completes the board,
        // which deals the next one between the two readings of the count.
        game.findPair(6);
        QCOMPARE(game.caption(Label::lblconto1), QStringLiteral("1"));
        QCOMPARE(pictures().parseCount(), parsed);
    }

    // No card shows its value, face down or up: every row's card looks the same as with
    // a blank caption, which takes the same room.
    void captionsCannotBeSeen() {
        Game game;
        game.random.addBoard(4, inOrder, reversed);
        game.startShown();
        game.click(3); // one face up too
        for (int row = 0; row < 6; ++row) {
            // Takes one card from each of two columns for this row's colour, plus card 3, which is
            // face up. In row 3 the list names card 3 twice, which does no harm.
            for (int card : {row, 12 + row, 3}) {
                PictureButton *button = game.button(card);
                QVERIFY(!button->text().isEmpty());
                const QImage withCaption = button->grab().toImage();
                const QString caption = button->text();
                // A blank and not an empty string, so that the button still lays out a line of
                // text and only the visible letters could make a difference.
                button->setText(QStringLiteral(" "));
                const QImage without = button->grab().toImage();
                // Put back before the check, because a failing QVERIFY2 leaves the test and
                // because card 3 is compared again in the next row.
                button->setText(caption);
                QVERIFY2(withCaption == without, qPrintable(QString::number(card)));
            }
        }
    }

    void stacking_data() {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QPoint>("twips"); // in the container
        QTest::addColumn<QString>("front");
        QTest::newRow("a label over its band") << "Frame1" << QPoint(200, 200) << "Label4";
        QTest::newRow("card 0 over the bar below it")
            << "Frame1" << QPoint(1000, 1600) << "CMDOK_0";
        // Point (5600, 5522) becomes pixel (373, 368), and 368 is the first pixel row of card 23.
        // The bar is therefore in front of the top edge of this card.
        QTest::newRow("the bar over the top of card 23")
            << "Frame1" << QPoint(5600, 5522) << "Shape3_4";
        // 6400 / 15 rounds to 427, the last pixel row of card 23, which covers 368 to 427. So the
        // card lies behind the bar above it and in front of the one below.
        QTest::newRow("card 23 over the bar below it")
            << "Frame1" << QPoint(5600, 6400) << "CMDOK_23";
        QTest::newRow("card 6 over the bar at its left")
            << "Frame1" << QPoint(3850, 1000) << "CMDOK_6";
        QTest::newRow("the exit button over the frame")
            << "client" << QPoint(3500, 7400) << "cmdexit";
        QTest::newRow("the frame over the tiles") << "client" << QPoint(350, 6400) << "Frame1";
    }
    // Where controls overlap, the one in front is seen.
    void stacking() {
        QFETCH(QString, container);
        QFETCH(QPoint, twips);
        QFETCH(QString, front);
        Game game;
        game.startShown();
        auto *parent = game.window->findChild<QWidget *>(container);
        // childAt looks through nested children and returns the innermost visible one, so the
        // expected name is that of the control itself and not of its container.
        QWidget *seen = parent->childAt(twips / layout::twipsPerPixel);
        QVERIFY(seen);
        QCOMPARE(seen->objectName(), front);
    }

    void pictureSet_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QSize>("size");
        // Array positions start at 0 and picture numbers at 1, so bitmap 6 is sizes[5], 50 x 50.
        const QSize sizes[12] = {{111, 142}, {134, 100}, {113, 98},  {86, 100},
                                 {111, 142}, {50, 50},   {120, 200}, {120, 200},
                                 {90, 79},   {152, 111}, {130, 106}, {95, 120}};
        for (int i = 0; i < 12; ++i)
            QTest::addRow("bitmap %d", i + 1) << i + 1 << sizes[i];
    }
    void pictureSet() {
        QFETCH(int, number);
        QFETCH(QSize, size);
        QCOMPARE(pictures().naturalSize({PictureRef::Kind::Bitmap, number}), size);
    }

    // Every back is there, faces all differ, rendering is cached, unknown numbers are named.
    void pictureCatalogue() {
        for (int n = 1; n <= 22; ++n)
            QCOMPARE(pictures().naturalSize({PictureRef::Kind::Icon, n}), QSize(32, 32));
        QSet<QByteArray> faces;
        for (int n = 1; n <= 12; ++n) {
            // All faces are rendered at one size, so their bytes differ only if the drawings do.
            // Bitmaps 1 and 5 share a natural size, as do 7 and 8, so size alone could not tell
            // them apart.
            const QImage image =
                pictures().picture({PictureRef::Kind::Bitmap, n}, QSize(60, 60)).toImage();
            faces.insert(
                QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
        }
        QCOMPARE(faces.size(), 12);

        const PictureRef back{PictureRef::Kind::Icon, 5};
        // Asking twice for the same picture and size must return the same stored pixmap, and equal
        // cache keys show that.
        QCOMPARE(pictures().picture(back, QSize(32, 32)).cacheKey(),
                 pictures().picture(back, QSize(32, 32)).cacheKey());
        // One number above the last bitmap, and one below and one above the range of the icons.
        for (PictureRef unknown :
             {PictureRef{PictureRef::Kind::Bitmap, 13}, PictureRef{PictureRef::Kind::Icon, 0},
              PictureRef{PictureRef::Kind::Icon, 23}}) {
            try {
                pictures().picture(unknown, QSize(32, 32));
                QFAIL("an unknown picture was returned");
            } catch (const std::out_of_range &error) {
                // The exception text has to contain the rejected number, so that a wrong reference
                // can be found from the message alone.
                QVERIFY2(QString::fromUtf8(error.what()).contains(QString::number(unknown.number)),
                         error.what());
            }
        }
    }
};

// Widgets need a QApplication, which this main creates before it runs the slots. The generated moc
// code is included afterwards because it needs the full class definition above.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
