#include "service/protocol.h"

#include <QTest>

using remote::Message;
using remote::Verb;

Q_DECLARE_METATYPE(Message)

namespace {

QByteArray bytes(const std::string &text) {
    return QByteArray::fromStdString(text);
}

} // namespace

class ProtocolTest : public QObject {
    Q_OBJECT

private slots:
    // Each message as its line, and back: one row a verb, texts that need escaping.
    void roundTrip_data() {
        QTest::addColumn<Message>("message");
        QTest::addColumn<QByteArray>("line");
        const auto row = [](const char *name, Message message, const char *line) {
            QTest::newRow(name) << message << QByteArray(line);
        };
        row("play", {Verb::Play, {}, {}}, "play\n");
        row("a name with spaces and a percent", {Verb::Name, {}, {"Anna 100%"}},
            "name Anna%20100%25\n");
        row("an empty name", {Verb::Name, {}, {""}}, "name \n");
        row("a name in UTF-8, kept as bytes", {Verb::Name, {}, {"Giò €"}}, "name Giò%20€\n");
        row("a click", {Verb::Click, {23}, {}}, "click 23\n");
        row("exit", {Verb::Exit, {}, {}}, "exit\n");
        row("help", {Verb::Help, {}, {}}, "help\n");
        row("an answer", {Verb::Answer, {7, 2}, {}}, "answer 7 2\n");
        row("a card", {Verb::Card, {0, 1, 22, 0}, {}}, "card 0 1 22 0\n");
        row("a label with a line end", {Verb::Label, {4}, {"3\r\n"}}, "label 4 3%0D%0A\n");
        row("a caption", {Verb::Caption, {}, {" Allena!"}}, "caption %20Allena!\n");
        row("background", {Verb::Background, {}, {}}, "background\n");
        row("turned, no first card", {Verb::Turned, {3, 5, -1}, {}}, "turned 3 5 -1\n");
        row("a dialog", {Verb::Dialog, {2, 1, 1, 1, 0, 0}, {"Uscire", "Vuoi?\n"}},
            "dialog 2 1 1 1 0 0 Uscire Vuoi?%0A\n");
        row("ready", {Verb::Ready, {}, {}}, "ready\n");
        row("end", {Verb::End, {1}, {}}, "end 1\n");
        row("busy", {Verb::Busy, {}, {}}, "busy\n");
        row("refused, with controls and DEL", {Verb::Refused, {}, {"a\x1b\x7f"}},
            "refused a%1B%7F\n");
    }
    void roundTrip() {
        QFETCH(Message, message);
        QFETCH(QByteArray, line);
        QCOMPARE(bytes(remote::encode(message)), line);
        const std::optional<Message> decoded = remote::decode(line.chopped(1).toStdString());
        QVERIFY(decoded);
        QVERIFY(*decoded == message);
    }

    // Lines that are no message: each is refused whole.
    void refused_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("an unknown word") << QByteArray("save 32767");
        // The service refuses it as the first line: it must never pass for a message.
        QTest::newRow("the old save request")
            << QByteArray(remote::oldSaveWord.data(), qsizetype(remote::oldSaveWord.size()));
        QTest::newRow("a word in capitals") << QByteArray("CLICK 3");
        QTest::newRow("a field missing") << QByteArray("answer 1");
        QTest::newRow("a field too many") << QByteArray("click 3 4");
        QTest::newRow("a trailing space") << QByteArray("exit ");
        QTest::newRow("two spaces") << QByteArray("click  3");
        QTest::newRow("a sign") << QByteArray("click +3");
        QTest::newRow("a leading zero") << QByteArray("click 03");
        QTest::newRow("below the least number") << QByteArray("click -2");
        QTest::newRow("above the greatest number") << QByteArray("click 1000000000");
        QTest::newRow("far above") << QByteArray("click 99999999999999999999");
        QTest::newRow("not a number") << QByteArray("click x");
        QTest::newRow("a bare minus") << QByteArray("click -");
        QTest::newRow("a raw tab in a text") << QByteArray("name A\tB");
        QTest::newRow("a raw carriage return") << QByteArray("name A\r");
        QTest::newRow("a raw DEL") << QByteArray("name A\x7f");
        QTest::newRow("a percent alone") << QByteArray("name 100%");
        QTest::newRow("a percent and one digit") << QByteArray("name %4");
        QTest::newRow("a bad escape") << QByteArray("name %G0");
        QTest::newRow("a NUL") << QByteArray("name A\0B", 8);
        QTest::newRow("too long") << "name " + QByteArray(int(remote::maxLine), 'a');
    }
    void refused() {
        QFETCH(QByteArray, line);
        QVERIFY(!remote::decode(line.toStdString()));
    }

    // Lines come whole, however the stream cuts them; one with no end in sight is too long.
    void lines() {
        remote::LineReader reader;
        reader.feed("cli");
        QVERIFY(!reader.next());
        reader.feed("ck 3\nexit\nhe");
        QCOMPARE(reader.next(), std::optional<std::string>("click 3"));
        QCOMPARE(reader.next(), std::optional<std::string>("exit"));
        QVERIFY(!reader.next());
        QVERIFY(!reader.overlong());
        reader.feed(std::string(remote::maxLine, 'l'));
        QVERIFY(reader.overlong());
    }
};

QTEST_GUILESS_MAIN(ProtocolTest)
#include "protocol_test.moc"
