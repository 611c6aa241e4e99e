#pragma once

#include "platform/seams.h"
#include "window/form1.h"
#include "window/widgets.h"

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

    Answer messageBox(const Message &message) override {
        messages << message;
        if (answer)
            return answer(message);
        return message.buttons == Message::Buttons::YesNo ? Answer::No : Answer::Ok;
    }
    QString inputBox(const QString &prompt, const QString &title) override {
        prompts << prompt;
        promptTitles << title;
        return name;
    }
    QStringList texts() const {
        QStringList result;
        for (const Message &m : messages)
            result << m.text;
        return result;
    }
};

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
};

class RecordingEnding : public Ending {
public:
    QList<int> statuses;
    void end(int status) override { statuses << status; }
};

inline const QList<int> inOrder = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
inline const QList<int> reversed = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};

// A window with test seams and a record directory of its own.
struct Game {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    ScriptedRandom random;
    RecordingEnding ending;
    std::unique_ptr<Form1> form;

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

    void start(const QString &recordDirectory = {}) {
        form = std::make_unique<Form1>(dialogs, random, ending,
                                       recordDirectory.isEmpty() ? dir.path() : recordDirectory);
        form->Form_Load();
    }
    void startShown() {
        start();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    PictureButton *card(int index) const { return form->card(index); }
    Label *label(const char *name) const { return form->findChild<Label *>(QLatin1String(name)); }
    QString caption(const char *name) const { return label(name)->caption(); }
    void click(int index) const { QTest::mouseClick(card(index), Qt::LeftButton); }

    bool faceUp(int index) const {
        return card(index)->pictureRef().kind == PictureRef::Kind::Bitmap;
    }
    int faceUpCount() const {
        int n = 0;
        for (int i = 0; i < 24; ++i)
            n += faceUp(i) ? 1 : 0;
        return n;
    }
    // The card in the second half that carries the same value as card index.
    int twin(int index) const {
        for (int i = 0; i < 24; ++i) {
            if (i != index && card(i)->text() == card(index)->text())
                return i;
        }
        return -1;
    }
    void findPair(int index) const {
        click(index);
        click(twin(index));
    }
};
