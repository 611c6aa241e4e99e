#pragma once

// The game with fakes for its seams and a record directory of its own: what the rule tests
// and the window tests share. No widget: the window's part is window_fixture.h.

#include "game/form1.h"
#include "seams/seams.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// Answers every dialog at once and remembers what was asked.
class FakeDialogs : public Dialogs {
public:
    QList<Message> messages;
    QStringList prompts;
    QStringList promptTitles;
    QString name = QStringLiteral("Anna");
    // Default: OK, and No to a question.
    std::function<Answer(const Message &)> answer;
    // Runs while any dialog is open, before it is answered.
    std::function<void()> whileOpen;

    Answer messageBox(const Message &message) override {
        if (whileOpen)
            whileOpen();
        messages << message;
        if (answer)
            return answer(message);
        return message.buttons == Message::Buttons::YesNo ? Answer::No : Answer::Ok;
    }
    QString inputBox(const QString &prompt, const QString &title, int maxLength) override {
        if (whileOpen)
            whileOpen();
        prompts << prompt;
        promptTitles << title;
        // As the real box, which takes no more.
        return name.left(maxLength);
    }
    QStringList texts() const {
        QStringList result;
        for (const Message &m : messages)
            result << m.text;
        return result;
    }
};

inline const QList<int> inOrder = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
inline const QList<int> reversed = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};

// Gives the draws a test asks for, then a fixed fallback.
class ScriptedRandom : public Random {
public:
    QList<double> values;
    double fallback = 0.5;
    int reseeds = 0;
    int draws = 0;

    void randomize() override { ++reseeds; }
    double rnd() override {
        ++draws;
        return values.isEmpty() ? fallback : values.takeFirst();
    }

    // The draw that yields value (0 <= value < range).
    static double drawing(int value, int range) { return (value + 0.5) / range; }

    // One new board: its back, then twelve distinct values per half, so that no pass
    // of the de-duplication draws again.
    void addBoard(int back, const QList<int> &firstHalf, const QList<int> &secondHalf) {
        values << drawing(back - 1, 22);
        for (int v : firstHalf)
            values << drawing(v, 12);
        for (int v : secondHalf)
            values << drawing(v, 12);
    }
    // The board most tests play on: the values in order in each half, so that card i pairs
    // with card 12 + i, under the back numbered back.
    void addOrderedBoard(int back) { addBoard(back, inOrder, inOrder); }
};

class RecordingEnding : public Ending {
public:
    QList<int> statuses;
    void end(int status) override { statuses << status; }
};

// Sets what no handler of the game lets the player set, to try a rule on it.
class FormProbe {
public:
    static void setLabel(Form1 &form, Label label, const QString &text) {
        form.setLabel(label, text);
    }
    static void setBoards(Form1 &form, int quadri) { form.quadri = quadri; }
};

// The game with test seams and a record directory of its own; clicks go straight to the
// game, as the platform raises them.
struct GameFixture {
    virtual ~GameFixture() = default;

    QTemporaryDir dir;
    FakeDialogs dialogs;
    ScriptedRandom random;
    RecordingEnding ending;
    std::unique_ptr<Form1> form;
    QString unsavable; // why the record cannot be saved; empty: the game saves itself

    QString recordFile(const QString &name) const { return dir.filePath(name); }
    void writeRecord(const QString &name, const QByteArray &bytes) const {
        QFile file(recordFile(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray readRecord(const QString &name) const {
        QFile file(recordFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    void create(const QString &recordDirectory = {}) {
        form = std::make_unique<Form1>(
            dialogs, random, ending,
            RecordPlace{recordDirectory.isEmpty() ? dir.path() : recordDirectory, unsavable});
    }
    void start(const QString &recordDirectory = {}) {
        create(recordDirectory);
        form->Form_Load();
    }

    const FormState &state() const { return form->state(); }
    const Card &card(int index) const { return state().CMDOK[index]; }
    QString caption(Label label) const { return state()[label]; }

    // A click as the player makes it; the game turns no disabled card.
    virtual void click(int index) const { form->CMDOK_Click(index); }
    bool faceUp(int index) const { return card(index).picture.isFace(); }
    int faceUpCount() const {
        int n = 0;
        for (int i = 0; i < 24; ++i)
            n += faceUp(i) ? 1 : 0;
        return n;
    }
    // The card in the other half that carries the same value as card index.
    int twin(int index) const {
        for (int i = 0; i < 24; ++i) {
            if (i != index && card(i).caption == card(index).caption)
                return i;
        }
        return -1;
    }
    void findPair(int index) const {
        click(index);
        click(twin(index));
    }
    // Ticks until the clock shows 00:00:00, then once more: the end of the time.
    void timeOut() const {
        for (int tick = 0; tick < 900 && caption(Label::lblconto) != u"00:00:00"; ++tick)
            form->Timer1_Timer();
        form->Timer1_Timer();
    }
};

// The captions of count cards from first on, and the captions that values give.
inline QStringList captions(const GameFixture &game, int first, int count) {
    QStringList result;
    for (int i = first; i < first + count; ++i)
        result << game.card(i).caption;
    return result;
}
inline QStringList numbers(const QList<int> &values) {
    QStringList result;
    for (int v : values)
        result << QString::number(v);
    return result;
}
inline PictureRef back(int number) {
    return PictureRef::back(number);
}
inline PictureRef face(int value) {
    return PictureRef::face(value);
}
