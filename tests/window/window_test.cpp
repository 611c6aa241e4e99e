#include "window_fixture.h"

#include "window/layout.h"
#include "window/schooltexts.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <sys/stat.h>

namespace {

// Counts the events of one type that reach any widget while it lives.
class EventCounter : public QObject {
public:
    EventCounter(QEvent::Type type, int *count)
        : type(type)
        , count(count) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == type && watched->isWidgetType())
            ++*count;
        return false;
    }

private:
    QEvent::Type type;
    int *count;
};

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    // What the window holds before start-up runs.
    void creationState() {
        WindowGame game;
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
        game.openWindow();
        QCOMPARE(game.label("lblconto")->caption(), QStringLiteral("Label1"));
        QCOMPARE(game.label("Label1")->caption(), QStringLiteral("Il record è di  "));
        QVERIFY(game.played->findChild<QTimer *>(QStringLiteral("Timer1"))->isActive());
        QVERIFY(!game.window->hasBackgroundPicture());
    }

    void startUp() {
        WindowGame game;
        game.random.addOrderedBoard(17);
        game.start();
        QCOMPARE(game.state().caption,
                 QStringLiteral(" Allena la tua memoria e che la forza sia con te!"));
        QCOMPARE(game.dialogs.prompts, QStringList{QStringLiteral("Come ti chiami?")});
        QCOMPARE(game.dialogs.promptTitles, QStringList{QStringLiteral("Memoria")});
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

        game.openWindow();
        QCOMPARE(game.window->windowTitle(), game.state().caption);
        const auto *timer = game.played->findChild<QTimer *>(QStringLiteral("Timer1"));
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        QVERIFY(game.window->hasBackgroundPicture());
        for (int i = 0; i < 24; ++i)
            QCOMPARE(game.button(i)->pictureRef(), PictureRef::back(17));
    }

    // Cancel gives the empty name, which is used like any other.
    void greetingWithoutName() {
        WindowGame game;
        game.dialogs.name.clear();
        game.startShown();
        QCOMPARE(game.dialogs.messages.first().text,
                 QStringLiteral("  vediamo se sei un vero campione  "));
        QCOMPARE(game.caption(Label::lblnome1), QString());
        QCOMPARE(game.label("lblnome1")->size(), layout::pixels(layout::lblnome1).size());
    }

    void recordFiles_data() {
        QTest::addColumn<QByteArray>("score");
        QTest::addColumn<QByteArray>("holder");
        QTest::addColumn<QString>("shownScore");
        QTest::addColumn<QString>("holderCaption"); // null: the holder's bytes as UTF-8
        QTest::newRow("empty files") << QByteArray("") << QByteArray("") << QString() << QString();
        QTest::newRow("3 and Anna")
            << QByteArray("3\r\n") << QByteArray("Anna\r\n") << QStringLiteral("3\n") << QString();
        QTest::newRow("markup") << QByteArray("<b>9</b>\r\n") << QByteArray("<i>x</i>\r\n")
                                << QStringLiteral("<b>9</b>\n") << QString();
        QTest::newRow("accented name") << QByteArray("12\r\n") << QByteArray("Niccolò\r\n")
                                       << QStringLiteral("12\n") << QString();
        // One byte a character, as older programs wrote it.
        QTest::newRow("Windows-1252 name") << QByteArray("5\r\n") << QByteArray("Gi\xf2\r\n")
                                           << QStringLiteral("5\n") << QStringLiteral("Giò\r\n");
        QTest::newRow("Windows-1252 quotes and euro")
            << QByteArray("5\r\n") << QByteArray("\x93Zo\xeb\x94 \x80\r\n") << QStringLiteral("5\n")
            << QStringLiteral("\u201cZoë\u201d \u20ac\r\n");
    }
    // The record is shown as it is in the files, line end included, and the files keep
    // their bytes, even when this user could only read them.
    void recordFiles() {
        QFETCH(QByteArray, score);
        QFETCH(QByteArray, holder);
        QFETCH(QString, shownScore);
        QFETCH(QString, holderCaption);
        WindowGame game;
        game.writeRecord(QStringLiteral("tris.txt"), score);
        game.writeRecord(QStringLiteral("ntris.txt"), holder);
        QFile::setPermissions(game.recordFile(QStringLiteral("tris.txt")),
                              QFile::ReadOwner | QFile::ReadOther);
        game.startShown();
        QCOMPARE(game.caption(Label::lblpunti), QString::fromUtf8(score));
        QCOMPARE(game.caption(Label::lblnome),
                 holderCaption.isNull() ? QString::fromUtf8(holder) : holderCaption);
        QCOMPARE(game.label("lblpunti")->text(), shownScore);
        QCOMPARE(game.label("lblpunti")->textFormat(), Qt::PlainText);
        QCOMPARE(game.readRecord(QStringLiteral("tris.txt")), score);
        QCOMPARE(game.readRecord(QStringLiteral("ntris.txt")), holder);
    }

    void missingRecordFilesAreCreatedEmpty() {
        WindowGame game;
        const QString directory = game.dir.filePath(QStringLiteral("new/records"));
        game.start(directory);
        for (const char *name : {"tris.txt", "ntris.txt"}) {
            QFile file(directory + u'/' + QLatin1String(name));
            QVERIFY(file.exists());
            QCOMPARE(file.size(), 0);
        }
        QCOMPARE(game.caption(Label::lblpunti), QString());
        QCOMPARE(game.caption(Label::lblnome), QString());
    }

    void markupInTheNameIsShownAsTyped() {
        WindowGame game;
        game.dialogs.name = QStringLiteral("<b>x</b>");
        game.startShown();
        QCOMPARE(game.label("lblnome1")->text(), QStringLiteral("<b>x</b>"));
        QCOMPARE(game.label("lblnome1")->textFormat(), Qt::PlainText);
        QCOMPARE(game.dialogs.messages.first().text,
                 QStringLiteral(" <b>x</b> vediamo se sei un vero campione  "));
    }

    void unusableRecordFiles_data() {
        QTest::addColumn<QString>("blocker"); // what stands in the way
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a directory instead of the score file")
            << "tris.txt/"
            << "tris.txt"
            << "Problema con il file dei record\n%1\n\nnon è un file normale";
        QTest::newRow("a file instead of the directory")
            << "records"
            << "records"
            << "Problema con il file dei record\n%1\n\nuna parte del percorso non è una cartella";
        QTest::newRow("an unreadable name file")
            << "ntris.txt-"
            << "ntris.txt"
            << "Problema con il file dei record\n%1\n\npermesso negato";
    }
    // One critical box that names the file and says why in Italian, then the end with a
    // failure status. (Without the service the game plays: tests/unit/startup_test.cpp.)
    void unusableRecordFiles() {
        QFETCH(QString, blocker);
        QFETCH(QString, named);
        QFETCH(QString, reason);
        WindowGame game;
        QString directory = game.dir.path();
        QString shownPath = game.recordFile(named);
        if (blocker.endsWith(u'/')) {
            QVERIFY(QDir(directory).mkdir(blocker.chopped(1)));
        } else if (blocker.endsWith(u'-')) {
            game.writeRecord(blocker.chopped(1), "x\r\n");
            QFile::setPermissions(game.recordFile(blocker.chopped(1)), QFile::WriteOwner);
        } else {
            game.writeRecord(blocker, "");
            directory = game.recordFile(blocker);
            shownPath = directory + u'/';
        }
        game.start(directory);
        QCOMPARE(game.ending.statuses, QList<int>{1});
        const Message box = game.dialogs.messages.last();
        QCOMPARE(box.icon, Message::Icon::Critical);
        QCOMPARE(box.title, QStringLiteral("Memoria"));
        QCOMPARE(box.text, reason.arg(shownPath));
        QCOMPARE(game.caption(Label::lblpunti), QStringLiteral("1"));
    }

    // Help shows its text each time and changes nothing else.
    void help() {
        WindowGame game;
        game.startShown();
        const QString title = game.state().caption;
        auto *help = game.window->findChild<QAction *>(QStringLiteral("help"));
        help->trigger();
        help->trigger();
        QCOMPARE(game.dialogs.texts().mid(1),
                 QStringList(2, QStringLiteral(
                                    " Il gioco consiste nello scoprire le figure uguali. Ciao")));
        QCOMPARE(game.dialogs.messages.last().title, QStringLiteral("Memoria"));
        QCOMPARE(game.dialogs.messages.last().icon, Message::Icon::None);
        QCOMPARE(game.state().caption, title);
        QCOMPARE(game.caption(Label::lblconto), QStringLiteral("00:15:00"));
    }

    void menuBar() {
        WindowGame game;
        game.startShown();
        QStringList entries;
        for (QAction *action : game.window->menuBar()->actions())
            entries << action->text();
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[1], QStringLiteral("Help"));
        QCOMPARE(entries[2], QStringLiteral("Scuola"));
        // With no school file, the game's own texts, whole at the first size.
        const SchoolTexts texts = SchoolTexts::defaults();
        QCOMPARE(entries[0], texts.credits);
        QCOMPARE(entries[3], texts.website);
        QCOMPARE(game.window->findChild<QAction *>(QStringLiteral("nomescuola"))->text(),
                 texts.school);
        auto *aff = game.window->findChild<QAction *>(QStringLiteral("aff"));
        QCOMPARE(aff->text(), QStringLiteral("Con affetto a tutti  i suoi alunni"));
        for (const char *name : {"posta", "via", "nomescuola", "aff", "istituto"})
            game.window->findChild<QAction *>(QLatin1String(name))->trigger();
        QCOMPARE(game.dialogs.messages.size(), 1); // the greeting only
        QVERIFY(game.ending.statuses.isEmpty());
    }

    void schoolFile_data() {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<QStringList>("texts");  // credits, mail, address, school, website
        QTest::addColumn<bool>("problem");
        const SchoolTexts d = SchoolTexts::defaults();
        const QStringList defaults = {d.credits, d.mail, d.address, d.school, d.website};
        QTest::newRow("no file") << QByteArray() << defaults << false;
        QTest::newRow("every key, a heading, comments, CRLF and a BOM")
            << QByteArray(
                   "\xEF\xBB\xBF# testi\r\n[scuola]\r\n; altro commento\r\n"
                   "crediti = Realizzato da Anna Rossi & Luca Bianchi\r\n"
                   "posta=segreteria@icdante.edu.it\r\nindirizzo =  Via Roma 1, Città \r\n"
                   "scuola = Istituto Comprensivo \"Dante\"\r\nsito = www.icdante.edu.it\r\n")
            << QStringList{"Realizzato da Anna Rossi & Luca Bianchi", "segreteria@icdante.edu.it",
                           "Via Roma 1, Città", "Istituto Comprensivo \"Dante\"",
                           "www.icdante.edu.it"}
            << false;
        QTest::newRow("keys left empty, missing, unknown or without '=' keep the defaults")
            << QByteArray("crediti =\nSCUOLA = Scuola Media Verdi\ncolore = rosso\nsito\n")
            << QStringList{d.credits, d.mail, d.address, "Scuola Media Verdi", d.website} << false;
        QTest::newRow("markup stays text")
            << QByteArray("scuola = <b>Scuola</b> <img src=x>\n")
            << QStringList{d.credits, d.mail, d.address, "<b>Scuola</b> <img src=x>", d.website}
            << false;
        QTest::newRow("not UTF-8: all defaults")
            << QByteArray("scuola = Citt\xe0\n") << defaults << true;
        QTest::newRow("too large: all defaults")
            << QByteArray("scuola = x\n") + QByteArray(schoolFileMaxBytes, '#') << defaults << true;
    }
    // The school's file sets the five texts and nothing else; whatever it holds, the game
    // gets texts to show.
    void schoolFile() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, texts);
        QFETCH(bool, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("scuola.conf"));
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QString why;
        const SchoolTexts read = readSchoolTexts(path, &why);
        QCOMPARE((QStringList{read.credits, read.mail, read.address, read.school, read.website}),
                 texts);
        QVERIFY2(why.isEmpty() != problem, qPrintable(why));
    }

    // A folder or a FIFO in the file's place gives the defaults at once, never a wait.
    void schoolFileNotARegularFile() {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        for (const QString &path : {dir.path(), fifo}) {
            QString why;
            QCOMPARE(readSchoolTexts(path, &why).school, SchoolTexts::defaults().school);
            QVERIFY(!why.isEmpty());
        }
    }

    void menusFit_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("longTexts");
        // The smallest window, as at 200 % on a 1024 x 768 screen, the first size, twice it.
        for (int width : {257, 315, 515, 1030}) {
            QTest::addRow("%d, the game's texts", width) << width << false;
            QTest::addRow("%d, a school's long texts", width) << width << true;
        }
    }
    // Every entry of the menu bar shows, none in an overflow menu: a text too long for
    // its room ends in "…", on one line, and an "&" shows as itself.
    void menusFit() {
        QFETCH(int, width);
        QFETCH(bool, longTexts);
        WindowGame game;
        game.startShown();
        SchoolTexts texts = SchoolTexts::defaults();
        if (longTexts) {
            texts.credits = QStringLiteral("Realizzato dalle classi quinte A & B con la maestra "
                                           "Maria Grazia Lombardi\tnell'anno 2026");
            texts.website = QStringLiteral("https://www.istitutocomprensivostatale-dantealighieri"
                                           ".edu.it/primaria");
            texts.school = QStringLiteral("Istituto\nComprensivo Statale \"Dante Alighieri\"");
        }
        game.window->setSchoolTexts(texts);
        game.window->resize(width, game.window->height());
        QMenuBar *bar = game.window->menuBar();
        QTRY_COMPARE(bar->width(), game.window->width());
        QVERIFY(bar->width() <= qMax(width, game.window->minimumWidth()));
        QCoreApplication::processEvents();
        const QRect room = bar->rect();
        for (QAction *action : bar->actions()) {
            const QRect place = bar->actionGeometry(action);
            QVERIFY2(!place.isEmpty() && room.contains(place), qPrintable(action->text()));
            QVERIFY(!action->text().contains(u'\n') && !action->text().contains(u'\t'));
        }
        for (QWidget *child : bar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->inherits("QToolButton"))
                QVERIFY2(!child->isVisible(), "the overflow button shows");
        }
        const QString credits = bar->actions().first()->text();
        if (longTexts) {
            QVERIFY(credits.contains(QStringLiteral("A && B")) || credits.endsWith(u'…'));
            if (width < 1030)
                QVERIFY(bar->actions().last()->text().endsWith(u'…'));
            QCOMPARE(game.window->findChild<QAction *>(QStringLiteral("nomescuola"))->text(),
                     QStringLiteral("Istituto Comprensivo Statale \"Dante Alighieri\""));
        } else if (width >= 515) {
            QCOMPARE(credits, texts.credits);
        }
    }

    // Tab visits the enabled cards in index order, then the exit button.
    void tabOrder() {
        WindowGame game;
        game.random.addOrderedBoard(2);
        game.startActive();
        game.click(1);
        game.button(0)->setFocus();
        QList<QWidget *> visited;
        for (int step = 0; step < 23; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        QList<QWidget *> expected;
        for (int i = 2; i < 24; ++i)
            expected << game.button(i);
        expected << game.window->findChild<QWidget *>(QStringLiteral("cmdexit"));
        QCOMPARE(visited, expected);
    }

    // Mouse and Space are one path; a card the game has disabled reacts to neither, and a
    // second press of a double-click is not a click.
    void keyboardAndMouseAreOnePath() {
        WindowGame game;
        game.random.addOrderedBoard(4);
        game.startShown();
        QTest::mouseClick(game.button(0), Qt::LeftButton);
        QTest::mouseDClick(game.button(0), Qt::LeftButton);
        QCOMPARE(game.faceUpCount(), 1);
        QVERIFY(!game.card(0).enabled);

        game.button(12)->setFocus();
        QTest::keyClick(game.button(12), Qt::Key_Space);
        QVERIFY(!game.card(12).enabled); // found: a pair with card 0
        QCOMPARE(game.state().lblcelle, QStringLiteral("2"));

        QTest::keyClick(game.button(12), Qt::Key_Space);
        game.click(0);
        QCOMPARE(game.faceUpCount(), 2);
    }

    // A double-click on a second card, as the platform delivers it (press, release, press
    // with the double-click, release), turns it once: both faces stay up, and the next
    // single click plays on.
    void doubleClickIsOneClick() {
        WindowGame game;
        game.random.addOrderedBoard(4);
        game.startShown();
        QWindow *window = game.window->windowHandle();
        const auto at = [&](int i) {
            return game.button(i)->mapTo(game.window.get(), game.button(i)->rect().center());
        };
        QTest::mouseClick(window, Qt::LeftButton, {}, at(0));
        QTest::mouseDClick(window, Qt::LeftButton, {}, at(13));
        QVERIFY(game.faceUp(0));
        QVERIFY(game.faceUp(13));
        QCOMPARE(game.faceUpCount(), 2);

        QTest::mouseClick(window, Qt::LeftButton, {}, at(5));
        QCOMPARE(game.faceUpCount(), 1);
        QVERIFY(game.faceUp(5));
        QVERIFY(!game.card(5).enabled);
    }

    void doubleClickRule_data() {
        // Qt's platform layer hands widgets the second press as the double-click alone;
        // other sources deliver the press and then the double-click.
        QTest::addColumn<bool>("pressToo");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<QList<int>>("faceUp");
        // After a click on card 20: card 1 makes an unequal pair with it, shown; a click
        // on card 2 then turns that pair back and waits for its own.
        QTest::newRow("one card") << false << 1 << 1 << QList<int>{1, 20};
        QTest::newRow("the card below, across the gap") << false << 1 << 2 << QList<int>{2};
        QTest::newRow("the card above, across the gap") << false << 2 << 1 << QList<int>{1};
        QTest::newRow("one card, press too") << true << 1 << 1 << QList<int>{1, 20};
        QTest::newRow("the card below, press too") << true << 1 << 2 << QList<int>{2};
    }
    // Two presses quick enough for a double-click: on one card the second press is no
    // click; on two cards, as near as the cards of a column stand, both are clicks.
    void doubleClickRule() {
        QFETCH(bool, pressToo);
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(QList<int>, faceUp);
        WindowGame game;
        game.random.addOrderedBoard(4);
        game.startShown();
        QWindow *window = game.window->windowHandle();
        const auto inWindow = [&](int i, QPoint at) {
            return game.button(i)->mapTo(game.window.get(), at);
        };
        QTest::mouseClick(window, Qt::LeftButton, {},
                          inWindow(20, game.button(20)->rect().center()));

        // Where two cards of a column are nearest: the last row of pixels of the upper
        // one and the first of the lower one, 5 pixels apart; the centre of a card
        // pressed twice.
        const QRect a = game.button(first)->rect(), b = game.button(second)->rect();
        const QPoint atFirst = first == second  ? a.center()
                               : first < second ? QPoint(a.center().x(), a.bottom())
                                                : QPoint(a.center().x(), a.top());
        const QPoint atSecond = first == second  ? b.center()
                                : first < second ? QPoint(b.center().x(), b.top())
                                                 : QPoint(b.center().x(), b.bottom());
        const QPoint distance = inWindow(second, atSecond) - inWindow(first, atFirst);
        QVERIFY(distance.x() == 0 && qAbs(distance.y()) <= 5);

        int doubleClicks = 0;
        EventCounter counter(QEvent::MouseButtonDblClick, &doubleClicks);
        // Press, release, press, release, 100 ms apart.
        int time = QTest::lastMouseTimestamp + QTest::mouseDoubleClickInterval;
        if (!pressToo) {
            // Through the platform layer, which calls the second press a double-click by
            // time and distance alone.
            const auto send = [&](int i, QPoint at, QEvent::Type type, Qt::MouseButtons held) {
                const QPoint local = inWindow(i, at);
                qt_handleMouseEvent(window, local, window->mapToGlobal(local), held, Qt::LeftButton,
                                    type, {}, time += 100);
            };
            send(first, atFirst, QEvent::MouseButtonPress, Qt::LeftButton);
            send(first, atFirst, QEvent::MouseButtonRelease, {});
            send(second, atSecond, QEvent::MouseButtonPress, Qt::LeftButton);
            send(second, atSecond, QEvent::MouseButtonRelease, {});
            QCoreApplication::processEvents();
        } else {
            const auto send = [&](int i, QPoint at, QEvent::Type type, Qt::MouseButtons held) {
                QMouseEvent event(type, at, game.button(i)->mapToGlobal(at), Qt::LeftButton, held,
                                  {});
                event.setTimestamp(time);
                QApplication::sendEvent(game.button(i), &event);
            };
            send(first, atFirst, QEvent::MouseButtonPress, Qt::LeftButton);
            time += 100;
            send(first, atFirst, QEvent::MouseButtonRelease, {});
            time += 100;
            send(second, atSecond, QEvent::MouseButtonPress, Qt::LeftButton);
            send(second, atSecond, QEvent::MouseButtonDblClick, Qt::LeftButton);
            time += 100;
            send(second, atSecond, QEvent::MouseButtonRelease, {});
        }
        QTest::lastMouseTimestamp = time + QTest::mouseDoubleClickInterval;
        QCOMPARE(doubleClicks, 1);
        QList<int> up;
        for (int i = 0; i < 24; ++i) {
            if (game.faceUp(i))
                up << i;
        }
        QCOMPARE(up, faceUp);
    }

    // A turned card keeps the focus, found or waiting for its pair, and the focus moves on
    // only when the player moves it; after a completed board it stays where it was.
    void focusStaysOnTheTurnedCard() {
        WindowGame game;
        game.random.addOrderedBoard(4);
        game.random.addOrderedBoard(5);
        game.startActive();
        for (int i = 0; i <= 6; ++i) {
            for (int card : {i, 12 + i}) {
                game.button(card)->setFocus();
                QTest::keyClick(game.button(card), Qt::Key_Space);
                QCOMPARE(QApplication::focusWidget(), game.button(card));
            }
        }
        QCOMPARE(game.caption(Label::lblconto1), QStringLiteral("1"));
        QCOMPARE(QApplication::focusWidget(), game.button(18));
        // Down goes one row down from where the player is.
        QTest::keyClick(game.button(18), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), game.button(19));
    }
    // Closing the window from its title bar is the exit button.
    void closingAsksTheQuestion() {
        const QString question = QStringLiteral("Vuoi veramente lasciarmi  ?");
        WindowGame game;
        // One board completed, dealt in order so that card i pairs with 12 + i, against no
        // record.
        for (int b = 0; b <= 1; ++b)
            game.random.addOrderedBoard(3);
        game.writeRecord(QStringLiteral("tris.txt"), "");
        game.writeRecord(QStringLiteral("ntris.txt"), "");
        game.start();
        for (int i = 0; i <= 6; ++i)
            game.findPair(i);
        game.openWindow();
        game.window->show();
        QVERIFY(!game.window->close());
        QCOMPARE(game.dialogs.texts().last(), question);
        QVERIFY(game.window->isVisible());
        QVERIFY(game.ending.statuses.isEmpty());

        game.dialogs.answer = [](const Message &m) {
            return m.buttons == Message::Buttons::YesNo ? Dialogs::Answer::Yes
                                                        : Dialogs::Answer::Ok;
        };
        game.window->close();
        QCOMPARE(game.readRecord(QStringLiteral("tris.txt")), "1\r\n");
        QCOMPARE(game.ending.statuses, QList<int>{0});
    }

    // The window's timer, driven by the event loop, ticks once a second.
    void timerTicks() {
        WindowGame game;
        game.startShown();
        QTRY_COMPARE_WITH_TIMEOUT(game.caption(Label::lblconto), QStringLiteral("00:14:59"), 2500);
    }

    void schoolTextsThatFit_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("desktop palette") << false;
        QTest::newRow("dark palette") << true;
    }
    // The school's example texts that the teachers' guide gives show whole in the menu bar
    // of the window at its first size, under a dark palette too (and at 200 % on a screen of
    // 1920 x 1080, as window.school-texts-200 runs it); how long a credit may be beside each
    // web address is measured and said, for the guide.
    void schoolTextsThatFit() {
        QFETCH(bool, dark);
        const QPalette usual = QApplication::palette();
        if (dark) {
            QPalette night(QColor(53, 53, 53), QColor(42, 42, 42));
            night.setColor(QPalette::WindowText, QColor(240, 240, 240));
            QApplication::setPalette(night);
        }
        WindowGame game;
        game.startShown();
        QMenuBar *bar = game.window->menuBar();
        const QString longest = QStringLiteral("Realizzato dalle classi quinte con la maestra "
                                               "Rossi e la maestra Bianchi, anno scolastico 2026");
        // The guide's example, which it says shows whole.
        const QString example = QStringLiteral("Classi quinte, maestra Rossi");
        const auto fits = [&](const QString &credits, const QString &website) {
            SchoolTexts texts = SchoolTexts::defaults();
            texts.credits = credits;
            texts.website = website;
            game.window->setSchoolTexts(texts);
            return bar->actions().first()->text() == credits &&
                   bar->actions().last()->text() == website;
        };
        for (const QString &website :
             {SchoolTexts::defaults().website, QStringLiteral("www.icdante.edu.it")}) {
            int room = 0;
            while (room < longest.size() && fits(longest.left(room + 1), website))
                ++room;
            qInfo("beside \"%s\": credits of up to %d characters show whole (\"%s\"), at %d "
                  "pixels, scale %g",
                  qPrintable(website), room, qPrintable(longest.left(room)), bar->width(),
                  game.window->devicePixelRatioF());
            QVERIFY(room >= example.size());
        }
        QVERIFY(fits(example, QStringLiteral("www.icdante.edu.it")));
        QApplication::setPalette(usual);
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
