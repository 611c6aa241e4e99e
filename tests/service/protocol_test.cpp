/*
 * Checks the text format of wire messages in both directions. Tables of rows drive encode and
 * decode on a generic Packet of verb, numbers and texts: valid lines must survive the round trip,
 * and bad ones must be refused whole. Later tests cover the typed structs over the same lines, and
 * the LineReader that cuts a byte stream into them. encode ends a line with a line feed, whereas
 * decode takes the line without it, as LineReader::next returns it.
 */
#include "wire/protocol.h"

#include <QTest>

using Message = wire::Packet;
using wire::Verb;

// Message is an alias, so this registers wire::Packet with Qt's type system, for the column and
// the QFETCH in roundTrip. The macro has to stand outside a namespace.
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
        // Its typed parameter lets each row write a Message as a braced list of verb, numbers and
        // texts, which the stream operator could not deduce.
        const auto row = [](const char *name, Message message, const char *line) {
            QTest::newRow(name) << message << QByteArray(line);
        };
        row("play", {Verb::Play, {}, {}}, "play\n");
        // The space separates fields and the percent starts an escape, so both are escaped inside
        // a text: %20 and %25.
        row("a name with spaces and a percent", {Verb::Name, {}, {"Anna 100%"}},
            "name Anna%20100%25\n");
        // The space after the word stays, which tells an empty text from a missing one.
        row("an empty name", {Verb::Name, {}, {""}}, "name \n");
        row("a name in UTF-8, kept as bytes", {Verb::Name, {}, {"Giò €"}}, "name Giò%20€\n");
        row("a click", {Verb::Click, {23}, {}}, "click 23\n");
        row("exit", {Verb::Exit, {}, {}}, "exit\n");
        row("help", {Verb::Help, {}, {}}, "help\n");
        row("an answer", {Verb::Answer, {7, 2}, {}}, "answer 7 2\n");
        row("a card", {Verb::Card, {0, 1, 22, 0}, {}}, "card 0 1 22 0\n");
        // A raw line feed would end the message early, so line ends travel as %0D%0A.
        row("a label with a line end", {Verb::Label, {4}, {"3\r\n"}}, "label 4 3%0D%0A\n");
        row("a caption", {Verb::Caption, {}, {" Allena!"}}, "caption %20Allena!\n");
        row("background", {Verb::Background, {}, {}}, "background\n");
        // Numbers go out in decimal whatever they hold: 0x800001 becomes 8388609. The -1 stands
        // for no first card.
        row("turned, no first card", {Verb::Turned, {3, 5, -1, 0x800001, 2}, {}},
            "turned 3 5 -1 8388609 2\n");
        row("the clock", {Verb::Clock, {0, 14, 59}, {}}, "clock 0 14 59\n");
        row("a dialog", {Verb::Dialog, {2, 1, 1, 1, 0, 0}, {"Uscire", "Vuoi?\n"}},
            "dialog 2 1 1 1 0 0 Uscire Vuoi?%0A\n");
        row("ready", {Verb::Ready, {}, {}}, "ready\n");
        row("end", {Verb::End, {1}, {}}, "end 1\n");
        row("busy", {Verb::Busy, {}, {}}, "busy\n");
        row("refused, with controls and DEL", {Verb::Refused, {}, {"a\x1b\x7f"}},
            "refused a%1B%7F\n");
        // The one answer to a first line that asks for no game: its reason on a line of its
        // own, as it is.
        row("the refusal", {Verb::Refusal, {}, {"richiesta sconosciuta"}},
            "64\nrichiesta sconosciuta\n");
    }
    void roundTrip() {
        QFETCH(Message, message);
        QFETCH(QByteArray, line);
        QCOMPARE(bytes(wire::encode(message)), line);
        // Only the final line feed is cut off, so the refusal keeps the one between its two lines.
        const std::optional<Message> decoded = wire::decode(line.chopped(1).toStdString());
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
            << QByteArray(wire::oldSaveWord.data(), qsizetype(wire::oldSaveWord.size()));
        QTest::newRow("a word in capitals") << QByteArray("CLICK 3");
        QTest::newRow("a field missing") << QByteArray("answer 1");
        QTest::newRow("a field too many") << QByteArray("click 3 4");
        // The space announces a further, empty field, and exit takes none.
        QTest::newRow("a trailing space") << QByteArray("exit ");
        QTest::newRow("two spaces") << QByteArray("click  3");
        // A number has one spelling only, so neither a plus sign nor a leading zero is let
        // through.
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
        // The length 8 keeps the NUL and the B after it, which a plain C string would lose.
        QTest::newRow("a NUL") << QByteArray("name A\0B", 8);
        // The word and its space come on top of maxLine letters, so the line is 5 bytes over.
        QTest::newRow("too long") << "name " + QByteArray(int(wire::maxLine), 'a');
        // Each field's range, as the table declares it.
        QTest::newRow("a card past the last") << QByteArray("click 24");
        QTest::newRow("a picture kind unknown") << QByteArray("card 0 2 1 0");
        QTest::newRow("a picture past the backs") << QByteArray("card 0 1 23 0");
        QTest::newRow("a flag that is not one") << QByteArray("card 0 1 2 2");
        QTest::newRow("a label unknown") << QByteArray("label 5 x");
        QTest::newRow("an answer unknown") << QByteArray("answer 1 3");
        QTest::newRow("a box numbered 0") << QByteArray("answer 0 0");
        QTest::newRow("a turn unknown") << QByteArray("turned 5 0 -1 0 0");
        // 16777216 is 1 shifted left by 24, the first bit past those for cards 0 to 23.
        QTest::newRow("a card found past the last") << QByteArray("turned 0 0 -1 16777216 0");
        QTest::newRow("sixty minutes") << QByteArray("clock 0 60 0");
        QTest::newRow("an icon unknown") << QByteArray("dialog 1 0 3 0 0 0 T x");
        QTest::newRow("a status past a byte") << QByteArray("end 256");
        // A box's name lies within its text, counted in UTF-16 units as the window does.
        QTest::newRow("a name past the text") << QByteArray("dialog 1 0 0 0 2 3 T Anna");
        // A length of 0 does not excuse the start: 5 lies past the 4 units of Anna.
        QTest::newRow("a name after the text") << QByteArray("dialog 1 0 0 0 5 0 T Anna");
        // Counted in bytes the name would fit, so this row fails if the check uses the size of the
        // UTF-8 string.
        QTest::newRow("a name past a text of two-byte letters")
            << QByteArray("dialog 1 0 0 0 0 4 T Gi\xc3\xb2"); // 4 bytes, 3 units
        QTest::newRow("a refusal with a control") << QByteArray("64\nno\x1b");
        QTest::newRow("a refusal with no reason line") << QByteArray("64");
    }
    void refused() {
        QFETCH(QByteArray, line);
        QVERIFY(!wire::decode(line.toStdString()));
    }

    // A name that ends its text, and a letter outside the first plane, which takes two units.
    void namesWithinTheirText() {
        // The text has 4 units, and a name of 2 starting at 2 ends exactly there, which is
        // allowed.
        QVERIFY(wire::decode("dialog 1 0 0 0 2 2 T Gi\xc3\xb2!"));
        QVERIFY(wire::decode("dialog 1 0 0 0 0 2 T \xf0\x9f\x98\x80"));
        // This letter takes 4 bytes but 2 units, so a length of 3 is one too many although it is
        // within the bytes.
        QVERIFY(!wire::decode("dialog 1 0 0 0 0 3 T \xf0\x9f\x98\x80"));
    }

    // Only a number out of its field's range is named, so that the peer hears which.
    void outOfRange_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("field"); // empty: not named
        QTest::addColumn<int>("value");
        QTest::newRow("a card past the last") << QByteArray("click 24") << QByteArray("card") << 24;
        QTest::newRow("a card before the first")
            << QByteArray("click -1") << QByteArray("card") << -1;
        // Both 30 and 5 are out of their ranges; the report names the leftmost field.
        QTest::newRow("the first of two")
            << QByteArray("card 30 5 1 0") << QByteArray("card") << 30;
        // Two limits apply. This number is past what a number on a line may be, so it counts as
        // malformed and no field is named; 24 is a proper number that only the card's own range
        // rules out.
        QTest::newRow("beyond every number")
            << QByteArray("click 99999999999") << QByteArray() << 0;
        // The rest of the line must be well formed before a field is named, so decode cannot
        // report at the first bad range and stop there.
        QTest::newRow("out of range and a field too many")
            << QByteArray("click 24 1") << QByteArray() << 0;
        QTest::newRow("out of range and a bad text")
            << QByteArray("label 7 %G0") << QByteArray() << 0;
        QTest::newRow("out of range and a bad number")
            << QByteArray("answer 0 x") << QByteArray() << 0;
    }
    void outOfRange() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, field);
        QFETCH(int, value);
        // Where nothing is to be named it must still hold an empty field and the value 0 after
        // decode.
        wire::OutOfRange outside;
        QVERIFY(!wire::decode(line.toStdString(), &outside));
        QCOMPARE(QByteArray::fromStdString(std::string(outside.field)), field);
        QCOMPARE(outside.value, value);
    }

    // Each message type is its verb's packet, field by field, both ways.
    void typedMessages() {
        // The name starts at 1, past the leading space of the text, and its 4 units cover Anna.
        const wire::Dialog dialog{.box = 3,
                                  .buttons = wire::BoxButtons::YesNo,
                                  .icon = wire::BoxIcon::Question,
                                  .defaultNo = true,
                                  .nameAt = 1,
                                  .nameLength = 4,
                                  .title = "Memoria",
                                  .text = " Anna, esci?"};
        QCOMPARE(bytes(wire::encode(dialog)),
                 QByteArray("dialog 3 1 1 1 1 4 Memoria %20Anna,%20esci?\n"));
        // Parsed from a literal rather than from the encoded result, so an error made alike in
        // both directions cannot cancel out.
        const auto back =
            wire::decodeAs<wire::Dialog>("dialog 3 1 1 1 1 4 Memoria %20Anna,%20esci?");
        QVERIFY(back);
        QCOMPARE(back->buttons, wire::BoxButtons::YesNo);
        QCOMPARE(back->icon, wire::BoxIcon::Question);
        QVERIFY(back->defaultNo);
        QCOMPARE(back->nameLength, 4);
        QCOMPARE(back->text, std::string(" Anna, esci?"));
        // The enum is checked against the number on the wire: 4 must mean BoardCompleted, so
        // reordering Turn would fail here.
        const auto turned = wire::decodeAs<wire::Turned>("turned 4 12 -1 3 7");
        QVERIFY(turned);
        QCOMPARE(turned->turn, wire::Turn::BoardCompleted);
        QCOMPARE(turned->face, 12);
        QCOMPARE(turned->first, -1);
        QCOMPARE(turned->found, 3);
        QCOMPARE(turned->score, 7);
        // Another verb's line is not this message.
        QVERIFY(!wire::decodeAs<wire::Turned>("click 3"));
    }

    // Lines come whole, however the stream cuts them; one with no end in sight is too long.
    void lines() {
        wire::LineReader reader;
        reader.feed("cli");
        QVERIFY(!reader.next());
        // One feed completes the line begun before, brings a whole second one and leaves "he"
        // waiting, so next must return two lines and then nothing.
        reader.feed("ck 3\nexit\nhe");
        QCOMPARE(reader.next(), std::optional<std::string>("click 3"));
        QCOMPARE(reader.next(), std::optional<std::string>("exit"));
        QVERIFY(!reader.next());
        QVERIFY(!reader.overlong());
        // With no line feed these bytes join the waiting "he", making maxLine plus 2 without an
        // end.
        reader.feed(std::string(wire::maxLine, 'l'));
        QVERIFY(reader.overlong());
    }
};

// Creates a QCoreApplication only, so the test runs without a display.
QTEST_GUILESS_MAIN(ProtocolTest)
#include "protocol_test.moc"
