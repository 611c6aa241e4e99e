/*
 * Reads the school's menu texts over a full set of defaults. The file is first checked for kind,
 * size and encoding, and a failure there discards it whole; after that, lines are taken one by
 * one, and one that does not fit is skipped without spoiling the rest.
 */
#include "window/schooltexts.h"

#include <QFile>
#include <QFileInfo>
#include <QStringConverter>

SchoolTexts SchoolTexts::defaults() {
    return {QStringLiteral("Realizzato dagli sviluppatori di Memoria"),
            QStringLiteral("Memoria è software libero"),
            QStringLiteral("Licenza GNU GPL, versione 3 o successiva"),
            QStringLiteral("La nostra scuola"), QStringLiteral("Buon gioco!")};
}

SchoolTexts readSchoolTexts(const QString &path, QString *problem) {
    SchoolTexts texts = SchoolTexts::defaults();
    const auto fail = [&](const QString &why) {
        if (problem)
            *problem = path + QStringLiteral(": ") + why;
        return SchoolTexts::defaults();
    };
    // Cleared first, so that a message from an earlier call cannot outlast a good read or a
    // missing file.
    if (problem)
        problem->clear();
    const QFileInfo info(path);
    if (!info.exists())
        return texts; // no school has set its texts: nothing to say
    // A FIFO or a device would stall the start; a huge file is not one an administrator wrote.
    if (!info.isFile())
        return fail(QStringLiteral("non è un file regolare"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    // One byte over the limit is enough to tell: 65536 bytes pass, 65537 do not, and no more is
    // ever held in memory.
    const QByteArray bytes = file.read(schoolFileMaxBytes + 1);
    if (bytes.size() > schoolFileMaxBytes)
        return fail(QStringLiteral("più grande di %1 byte").arg(schoolFileMaxBytes));
    auto decode = QStringDecoder(QStringDecoder::Utf8);
    // The decoding happens as its result becomes a QString, so hasError() has to be asked after
    // this line.
    QString text = decode(bytes);
    if (decode.hasError())
        return fail(QStringLiteral("non è testo UTF-8"));
    // A byte order mark left here would stick to the first line, and its key would match none of
    // the table.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    const struct {
        const char *key;
        QString SchoolTexts::*field;
    } keys[] = {{"crediti", &SchoolTexts::credits},
                {"posta", &SchoolTexts::mail},
                {"indirizzo", &SchoolTexts::address},
                {"scuola", &SchoolTexts::school},
                {"sito", &SchoolTexts::website}};
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';') ||
            line.startsWith(u'['))
            continue;
        // The split is at the first equals sign, so "sito = a=b" gives the value "a=b".
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QStringView key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed().toString();
        for (const auto &known : keys) {
            if (key.compare(QLatin1String(known.key), Qt::CaseInsensitive) == 0 && !value.isEmpty())
                texts.*known.field = value;
        }
    }
    return texts;
}
