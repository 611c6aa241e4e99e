#include "window_fixture.h"

#include "platform/application.h"
#include "platform/nametext.h"
#include "platform/qtseams.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSet>
#include <QTimer>

namespace {

// Acts on the next modal dialog as soon as it is open.
void whenModal(std::function<void(QWidget *)> act) {
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            poll->deleteLater();
            poll->stop();
            act(dialog);
        }
    });
    poll->start(10);
}

QStringList buttonTexts(QWidget *dialog) {
    QStringList texts;
    for (auto *button : dialog->findChildren<QAbstractButton *>())
        texts << button->text().remove(u'&');
    texts.sort();
    return texts;
}

} // namespace

class PlatformTest : public QObject {
    Q_OBJECT

    QtDialogs dialogs;

private slots:
    void initTestCase() { QVERIFY(setUpApplication(*qApp)); }

    void cleanup() {
        // No dialog is left behind.
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // The question speaks Italian, and Enter answers the default, No.
    void questionDefaultsToNo_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Dialogs::Answer::No);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Dialogs::Answer::No);
        QTest::newRow("Alt+S for Sì") << int(Qt::Key_S) << int(Dialogs::Answer::Yes);
    }
    void questionDefaultsToNo() {
        QFETCH(int, key);
        QFETCH(int, answer);
        QStringList seen;
        QString title;
        whenModal([&](QWidget *dialog) {
            seen = buttonTexts(dialog);
            title = dialog->windowTitle();
            if (key == Qt::Key_S)
                QTest::keyClick(dialog, Qt::Key(key), Qt::AltModifier);
            else
                QTest::keyClick(dialog, Qt::Key(key));
        });
        const auto got = dialogs.messageBox({.text = QStringLiteral("Vuoi veramente lasciarmi  ?"),
                                             .title = QStringLiteral("Uscire dal programma"),
                                             .buttons = Message::Buttons::YesNo,
                                             .icon = Message::Icon::Question,
                                             .defaultNo = true});
        QCOMPARE(int(got), answer);
        QCOMPARE(seen, (QStringList{QStringLiteral("No"), QStringLiteral("Sì")}));
        QCOMPARE(title, QStringLiteral("Uscire dal programma"));
    }

    // A box keeps a measure: a long name wraps within a box that stays well narrower than
    // the screen, and a box is wide enough for its title beside a title bar's icon and
    // three buttons.
    void boxesKeepAMeasure_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("greeting, 200 characters in one word")
            << QString(200, u'M') << "Memoria"
            << " %1 vediamo se sei un vero campione  ";
        QTest::newRow("greeting, 200 characters in words")
            << QStringLiteral("Maria Giovanna ").repeated(14).left(200) << "Memoria"
            << " %1 vediamo se sei un vero campione  ";
        QTest::newRow("exit question") << QString() << "Uscire dal programma"
                                       << "Vuoi veramente lasciarmi  ?";
    }
    void boxesKeepAMeasure() {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, text);
        const QString full = name.isEmpty() ? text : text.arg(name);
        QSize size;
        QString shown;
        whenModal([&](QWidget *dialog) {
            size = dialog->size();
            shown = qobject_cast<QMessageBox *>(dialog)->text();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        dialogs.messageBox(
            {.text = full,
             .title = title,
             .buttons = name.isEmpty() ? Message::Buttons::YesNo : Message::Buttons::Ok,
             .icon = name.isEmpty() ? Message::Icon::Question : Message::Icon::None,
             .nameAt = name.isEmpty() ? 0 : 1,
             .nameLength = name.size()});
        const QSize screen = QApplication::primaryScreen()->availableGeometry().size();
        QVERIFY2(size.width() <= screen.width() * 2 / 3, qPrintable(QString::number(size.width())));
        QFont bold = QApplication::font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        // Narrower than this, the title bars of openbox and metacity cut the title short.
        QVERIFY2(size.width() >= metrics.horizontalAdvance(title) + 4 * metrics.height() + 48,
                 qPrintable(QString::number(size.width())));
        // What wraps is the Part's text: only breaks and the name's isolation are added.
        shown.remove(u'\u200B').remove(u'\u2068').remove(u'\u2069');
        QCOMPARE(shown, full);
    }

    // Markup is shown as typed.
    void messagesArePlainText() {
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        whenModal([&](QWidget *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            shown = box->text();
            format = box->textFormat();
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        QCOMPARE(dialogs.messageBox({.text = QStringLiteral(" <b>x</b> vediamo"),
                                     .title = QStringLiteral("Memoria")}),
                 Dialogs::Answer::Ok);
        QCOMPARE(shown, QStringLiteral(" <b>x</b> vediamo"));
        QCOMPARE(format, Qt::PlainText);
    }

    void inputBox_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("expected");
        QTest::newRow("typed") << "Anna" << false << "Anna";
        QTest::newRow("cancelled") << "Anna" << true << "";
        // Pasted whole: the box stops at the bound, and what it took is the name.
        QTest::newRow("10000 characters") << QString(10000, u'x') << false << QString(255, u'x');
    }
    void inputBox() {
        QFETCH(QString, typed);
        QFETCH(bool, cancel);
        QFETCH(QString, expected);
        QStringList seen;
        whenModal([&](QWidget *dialog) {
            seen = buttonTexts(dialog);
            dialog->findChild<QLineEdit *>()->insert(typed);
            QTest::keyClick(dialog, cancel ? Qt::Key_Escape : Qt::Key_Return);
        });
        QCOMPARE(
            dialogs.inputBox(QStringLiteral("Come ti chiami?"), QStringLiteral("Memoria"), 255),
            expected);
        QCOMPARE(seen, (QStringList{QStringLiteral("Annulla"), QStringLiteral("OK")}));
    }

    void nameOnOneLine_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown"); // between FSI and PDI where it holds right-to-left text
        QTest::newRow("plain") << "Anna"
                               << "Anna";
        QTest::newRow("record line end") << "Anna\r\n"
                                         << "Anna  ";
        QTest::newRow("tab and line feed") << "a\tb\nc"
                                           << "a b c";
        QTest::newRow("line and paragraph separators") << "a\u2028b\u2029c"
                                                       << "a b c";
        QTest::newRow("C1 control and DEL") << QString("a\u0085b\u007Fc") << "a b c";
        QTest::newRow("right to left") << "\u05D0\u05D1 12"
                                       << "\u05D0\u05D1 12";
        QTest::newRow("Arabic after Latin") << "Ali \u0639\u0644\u064A"
                                            << "Ali \u0639\u0644\u064A";
        QTest::newRow("a right-to-left mark alone") << "a\u200Fb"
                                                    << "a\u200Fb";
        QTest::newRow("its own isolate and override dropped") << "a\u2069\u202Eb\u2066c"
                                                              << "abc";
        QTest::newRow("markup stays text") << "<b>x</b>"
                                           << "<b>x</b>";
    }
    // On screen a name is one line; one that holds right-to-left text is isolated from the
    // text around it, any other shows as it is; the empty name shows nothing at all.
    void nameOnOneLine() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        const bool rightToLeft = std::any_of(shown.begin(), shown.end(), [](QChar c) {
            return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
        });
        QCOMPARE(::nameOnOneLine(name), rightToLeft ? u'\u2068' + shown + u'\u2069' : shown);
        QCOMPARE(::nameOnOneLine(QString()), QString());
    }

    // Too long for its room, a name ends in an ellipsis within it; a long word gets places
    // to wrap.
    void longNames() {
        const QString name(200, u'M');
        const QFontMetrics metrics(QApplication::font());
        const QString elided = ::nameOnOneLine(name, metrics, 120);
        QVERIFY(elided.endsWith(u'\u2026'));
        const QString rightToLeft = ::nameOnOneLine(QString(200, QChar(0x05D0)), metrics, 120);
        QVERIFY(rightToLeft.startsWith(u'\u2068') &&
                rightToLeft.endsWith(QStringLiteral("\u2026\u2069")));
        QVERIFY(metrics.horizontalAdvance(elided) <= 120);
        const QString wraps = nameThatWraps(name, 24);
        QCOMPARE(wraps.count(u'\u200B'), 8);
        QCOMPARE(QString(wraps).remove(u'\u200B'), ::nameOnOneLine(name));
        QCOMPARE(nameThatWraps(QStringLiteral("Anna Maria"), 24),
                 ::nameOnOneLine(QStringLiteral("Anna Maria")));
    }

    // Draws made within one clock tick still differ: the reseed mixes the clock in and
    // never starts the sequence again from it.
    void reseedsWithinOneTickDiffer() {
        SystemRandom random;
        QSet<double> seen;
        for (int i = 0; i < 1000; ++i) {
            random.randomize();
            const double u = random.rnd();
            QVERIFY(u >= 0 && u < 1);
            seen.insert(u);
        }
        QCOMPARE(seen.size(), 1000);
    }

    // Start-up through the real dialogs: the name typed at the prompt reaches the window.
    void startUpWithRealDialogs() {
        QTemporaryDir dir;
        SystemRandom random;
        RecordingEnding ending;
        Form1 form(dialogs, random, ending, {dir.path(), {}});
        QString prompt;
        whenModal([&](QWidget *dialog) {
            prompt = dialog->findChild<QLabel *>()->text();
            QTest::keyClicks(dialog->findChild<QLineEdit *>(), QStringLiteral("Luca"));
            QTest::keyClick(dialog, Qt::Key_Return);
            whenModal([&](QWidget *greeting) {
                prompt += u'|' + qobject_cast<QMessageBox *>(greeting)->text();
                QTest::keyClick(greeting, Qt::Key_Return);
            });
        });
        form.Form_Load();
        // A name with no right-to-left letter shows in the greeting as it is.
        QCOMPARE(prompt, QStringLiteral("Come ti chiami?| Luca vediamo se sei un vero campione  "));
        QCOMPARE(form.state()[Label::lblnome1], QStringLiteral("Luca"));
        QVERIFY(ending.statuses.isEmpty());
        QVERIFY(form.currentBack() >= 1 && form.currentBack() <= 22);
    }
};

QTEST_MAIN(PlatformTest)
#include "platform_test.moc"
