#include "fixture.h"

#include "window/captions.h"
#include "window/layout.h"
#include "window/pictures.h"
#include "window/recorddir.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <cmath>
#include <unistd.h>

Q_DECLARE_METATYPE(std::optional<int>)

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
        PictureButton *card = game.card(index);
        QCOMPARE(card->geometry(), QRect(qRound(left / 15.0), qRound(top / 15.0), 80, 60));
        QCOMPARE(card->mapTo(game.form->centralWidget(), QPoint(0, 0)),
                 QPoint(qRound((left + 200) / 15.0) - 0, qRound((top + 360) / 15.0)));
        QCOMPARE(card->grab().toImage().pixelColor(6, 50), background);
    }

    void clientAreaIsFixed() {
        Game game;
        game.startShown();
        QCOMPARE(game.form->centralWidget()->size(), QSize(515, 530));
        QCOMPARE(game.form->minimumSize(), game.form->maximumSize());
    }

    // What the window holds before start-up runs.
    void creationState() {
        Game game;
        game.form =
            std::make_unique<Form1>(game.dialogs, game.random, game.ending, game.dir.path());
        QCOMPARE(game.caption("lblconto"), QStringLiteral("Label1"));
        QCOMPARE(game.caption("lblpunti"), QStringLiteral("1"));
        for (const char *name : {"lblconto1", "lblnome", "lblnome1"})
            QCOMPARE(game.caption(name), QString());
        QCOMPARE(game.caption("Label1"), QStringLiteral("Il record è di  "));
        QCOMPARE(game.form->unseen().lblcelle, QStringLiteral("24"));
        QVERIFY(!game.form->unseen().cmdnewEnabled);
        QVERIFY(game.form->findChild<QTimer *>(QStringLiteral("Timer1"))->isActive());
        QVERIFY(!game.form->hasBackgroundPicture());
    }

    void startUp() {
        Game game;
        game.random.addBoard(17, inOrder, inOrder);
        game.start();
        QCOMPARE(game.form->windowTitle(),
                 QStringLiteral(" Allena la tua memoria e che la forza sia con te!"));
        QCOMPARE(game.dialogs.prompts, QStringList{QStringLiteral("Come ti chiami?")});
        QCOMPARE(game.dialogs.promptTitles, QStringList{QStringLiteral("Memoria")});
        QCOMPARE(game.dialogs.messages.size(), 1);
        const Message greeting = game.dialogs.messages.first();
        QCOMPARE(greeting.text, QStringLiteral(" Anna vediamo se sei un vero campione  "));
        QCOMPARE(greeting.title, QStringLiteral("Memoria"));
        QCOMPARE(greeting.icon, Message::Icon::None);
        QCOMPARE(greeting.buttons, Message::Buttons::Ok);
        QCOMPARE(game.caption("lblnome1"), QStringLiteral("Anna"));
        QCOMPARE(game.caption("lblconto"), QStringLiteral("00:15:00"));
        const auto *timer = game.form->findChild<QTimer *>(QStringLiteral("Timer1"));
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        QVERIFY(game.form->hasBackgroundPicture());
        QCOMPARE(game.form->currentBack(), 17);
        for (int i = 0; i < 24; ++i)
            QCOMPARE(game.card(i)->pictureRef(), (PictureRef{PictureRef::Kind::Icon, 17}));
        QVERIFY(game.ending.statuses.isEmpty());
    }

    void backIsAlwaysOneTo22_data() {
        QTest::addColumn<double>("u");
        QTest::newRow("0") << 0.0;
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
        game.start();
        QCOMPARE(game.dialogs.messages.first().text,
                 QStringLiteral("  vediamo se sei un vero campione  "));
        QCOMPARE(game.caption("lblnome1"), QString());
        QCOMPARE(game.label("lblnome1")->size(), layout::pixels(layout::lblnome1).size());
    }

    void recordFiles_data() {
        QTest::addColumn<QByteArray>("score");
        QTest::addColumn<QByteArray>("holder");
        QTest::addColumn<QString>("shownScore");
        QTest::newRow("empty files") << QByteArray("") << QByteArray("") << QString();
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
        QFile::setPermissions(game.recordFile(QStringLiteral("tris.txt")),
                              QFile::ReadOwner | QFile::ReadOther);
        game.start();
        QCOMPARE(game.caption("lblpunti"), QString::fromUtf8(score));
        QCOMPARE(game.caption("lblnome"), QString::fromUtf8(holder));
        QCOMPARE(game.label("lblpunti")->text(), shownScore);
        QCOMPARE(game.label("lblpunti")->textFormat(), Qt::PlainText);
        QCOMPARE(game.readRecord(QStringLiteral("tris.txt")), score);
        QCOMPARE(game.readRecord(QStringLiteral("ntris.txt")), holder);
    }

    void missingRecordFilesAreCreatedEmpty() {
        Game game;
        const QString directory = game.dir.filePath(QStringLiteral("new/records"));
        game.start(directory);
        for (const char *name : {"tris.txt", "ntris.txt"}) {
            QFile file(directory + u'/' + QLatin1String(name));
            QVERIFY(file.exists());
            QCOMPARE(file.size(), 0);
        }
        QCOMPARE(game.caption("lblpunti"), QString());
        QCOMPARE(game.caption("lblnome"), QString());
    }

    void markupInTheNameIsShownAsTyped() {
        Game game;
        game.dialogs.name = QStringLiteral("<b>x</b>");
        game.start();
        QCOMPARE(game.label("lblnome1")->text(), QStringLiteral("<b>x</b>"));
        QCOMPARE(game.label("lblnome1")->textFormat(), Qt::PlainText);
        QCOMPARE(game.dialogs.messages.first().text,
                 QStringLiteral(" <b>x</b> vediamo se sei un vero campione  "));
    }

    void unusableRecordFiles_data() {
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
            QVERIFY(QDir(directory).mkdir(blocker.chopped(1)));
        } else if (blocker.endsWith(u'-')) {
            if (geteuid() == 0)
                QSKIP("root reads every file");
            game.writeRecord(blocker.chopped(1), "x\r\n");
            QFile::setPermissions(game.recordFile(blocker.chopped(1)), QFile::WriteOwner);
        } else {
            game.writeRecord(blocker, "");
            directory = game.recordFile(blocker);
        }
        game.start(directory);
        QCOMPARE(game.ending.statuses, QList<int>{1});
        const Message box = game.dialogs.messages.last();
        QCOMPARE(box.icon, Message::Icon::Critical);
        QCOMPARE(box.title, QStringLiteral("Memoria"));
        QVERIFY2(box.text.contains(named), qPrintable(box.text));
        QCOMPARE(game.caption("lblpunti"), QStringLiteral("1"));
    }

    void separatorRule_data() {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("expected");
        QTest::newRow("C:\\WINDOWS") << "C:\\WINDOWS" << QChar(u'\\') << "C:\\WINDOWS\\";
        QTest::newRow("C:\\") << "C:\\" << QChar(u'\\') << "C:\\";
        QTest::newRow("/var/games/memoria")
            << "/var/games/memoria" << QChar(u'/') << "/var/games/memoria/";
        QTest::newRow("/") << "/" << QChar(u'/') << "/";
        QTest::newRow("blanks around") << "  /tmp/x " << QChar(u'/') << "/tmp/x/";
    }
    void separatorRule() {
        QFETCH(QString, directory);
        QFETCH(QChar, separator);
        QFETCH(QString, expected);
        QCOMPARE(withTrailingSeparator(directory, separator), expected);
    }

    void leadingNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("3 CR LF") << "3\r\n" << 3.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("no number") << "abc" << 0.0;
        QTest::newRow("negative") << "-2\r\n" << -2.0;
        QTest::newRow("blanks, tabs, line feeds first") << " \t\n12" << 12.0;
        QTest::newRow("a CR is not passed over") << "\r5" << 0.0;
        QTest::newRow("trailing text") << "7abc" << 7.0;
        QTest::newRow("2.5 to even") << "2.5" << 2.0;
        QTest::newRow("3.5 to even") << "3.5" << 4.0;
        QTest::newRow(".5 to even") << ".5" << 0.0;
        QTest::newRow("exponent") << "1e3" << 1000.0;
        QTest::newRow("exponent without digits") << "4e" << 4.0;
        QTest::newRow("plus sign") << "+4" << 4.0;
        QTest::newRow("huge") << "1e400" << HUGE_VAL;
        QTest::newRow("tiny") << "1e-400" << 0.0;
        QTest::newRow("sign alone") << "-" << 0.0;
        QTest::newRow("clock text") << "00:15:00" << 0.0;
    }
    void leadingNumber() {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QCOMPARE(::leadingNumber(text), expected);
    }

    void wholeNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<int>>("expected");
        QTest::newRow("12") << "12" << std::optional<int>(12);
        QTest::newRow("blanks around") << " 22 " << std::optional<int>(22);
        QTest::newRow("empty") << "" << std::optional<int>();
        QTest::newRow("fraction") << "1.5" << std::optional<int>();
        QTest::newRow("trailing text") << "3\r\n4" << std::optional<int>();
        QTest::newRow("beyond 16 bits") << "40000" << std::optional<int>();
    }
    void wholeNumber() {
        QFETCH(QString, text);
        QFETCH(std::optional<int>, expected);
        QCOMPARE(::wholeNumber(text), expected);
    }

    // Help shows its text each time and changes nothing else.
    void help() {
        Game game;
        game.start();
        const QString title = game.form->windowTitle();
        auto *help = game.form->findChild<QAction *>(QStringLiteral("help"));
        help->trigger();
        help->trigger();
        QCOMPARE(game.dialogs.texts().mid(1),
                 QStringList(2, QStringLiteral(
                                    " Il gioco consiste nello scoprire le figure uguali. Ciao")));
        QCOMPARE(game.dialogs.messages.last().title, QStringLiteral("Memoria"));
        QCOMPARE(game.dialogs.messages.last().icon, Message::Icon::None);
        QCOMPARE(game.form->windowTitle(), title);
        QCOMPARE(game.caption("lblconto"), QStringLiteral("00:15:00"));
    }

    void menuBar() {
        Game game;
        game.start();
        QStringList entries;
        for (QAction *action : game.form->menuBar()->actions())
            entries << action->text();
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[1], QStringLiteral("Help"));
        QCOMPARE(entries[2], QStringLiteral("Scuola"));
        QVERIFY(entries[3].contains(QStringLiteral("example.org")));
        auto *aff = game.form->findChild<QAction *>(QStringLiteral("aff"));
        QCOMPARE(aff->text(), QStringLiteral("Con affetto a tutti  i suoi alunni"));
        for (const char *name : {"posta", "via", "nomescuola", "aff", "istituto"})
            game.form->findChild<QAction *>(QLatin1String(name))->trigger();
        QCOMPARE(game.dialogs.messages.size(), 1); // the greeting only
        QVERIFY(game.ending.statuses.isEmpty());
    }

    // Tab visits the enabled cards in index order, then the exit button.
    void tabOrder() {
        Game game;
        game.random.addBoard(2, inOrder, inOrder);
        game.startShown();
        game.form->activateWindow();
        game.click(1);
        game.card(0)->setFocus();
        QList<QWidget *> visited;
        for (int step = 0; step < 23; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        QList<QWidget *> expected;
        for (int i = 2; i < 24; ++i)
            expected << game.card(i);
        expected << game.form->findChild<QWidget *>(QStringLiteral("cmdexit"));
        QCOMPARE(visited, expected);
    }

    // Every text of the window fits the box it was laid out for.
    void textsFit() {
        Game game;
        game.dialogs.name = QStringLiteral("Margherita");
        game.writeRecord(QStringLiteral("tris.txt"), "12\r\n");
        game.writeRecord(QStringLiteral("ntris.txt"), "Massimiliano\r\n");
        game.startShown();
        for (Label *label : game.form->findChildren<Label *>()) {
            QString shown = label->text(); // an empty last line shows nothing
            while (shown.endsWith(u'\n'))
                shown.chop(1);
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

    void pictureSet_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QSize>("size");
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
            const QImage image =
                pictures().picture({PictureRef::Kind::Bitmap, n}, QSize(60, 60)).toImage();
            faces.insert(
                QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
        }
        QCOMPARE(faces.size(), 12);

        const PictureRef back{PictureRef::Kind::Icon, 5};
        QCOMPARE(pictures().picture(back, QSize(32, 32)).cacheKey(),
                 pictures().picture(back, QSize(32, 32)).cacheKey());
        for (PictureRef unknown :
             {PictureRef{PictureRef::Kind::Bitmap, 13}, PictureRef{PictureRef::Kind::Icon, 0},
              PictureRef{PictureRef::Kind::Icon, 23}}) {
            try {
                pictures().picture(unknown, QSize(32, 32));
                QFAIL("an unknown picture was returned");
            } catch (const std::out_of_range &error) {
                QVERIFY2(QString::fromUtf8(error.what()).contains(QString::number(unknown.number)),
                         error.what());
            }
        }
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
