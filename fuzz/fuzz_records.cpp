// libFuzzer target: arbitrary bytes as captions for both number readers, and as the
// contents of a record file that the game reads back and then rewrites.

#include "ending/recordsave.h"
#include "window/captions.h"
#include "window/recordfiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace {

// A violated property stops the run with a message, so the saved input explains itself.
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property violated: %s (%s:%d)\n", #condition, __FILE__,          \
                         __LINE__);                                                                \
            std::fflush(stderr);                                                                   \
            __builtin_trap();                                                                      \
        }                                                                                          \
    } while (0)

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool sameNumber(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Whether the text, after blanks, starts like a number: a sign, then a digit or a point
// followed by a digit.
bool startsLikeNumber(const QString &text) {
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i < text.size() && isDigit(text[i]))
        return true;
    return i + 1 < text.size() && text[i] == u'.' && isDigit(text[i + 1]);
}

// The value of text made only of ASCII digits with an optional sign, saturated far beyond
// 16 bits; nullopt for any other text.
std::optional<long long> plainInteger(const QString &text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
        value = std::min(value * 10 + (text[i].unicode() - u'0'), 1'000'000'000LL);
    }
    return negative ? -value : value;
}

void checkLenient(const QString &text) {
    const double value = leadingNumber(text);
    CHECK(!std::isnan(value));
    CHECK(std::isinf(value) || value == std::nearbyint(value));
    if (!startsLikeNumber(text))
        CHECK(value == 0);

    // Only the start is read: leading blanks and a tail that cannot continue a number
    // change nothing.
    CHECK(sameNumber(leadingNumber(QStringLiteral(" \t\n") + text), value));
    CHECK(sameNumber(leadingNumber(text + QStringLiteral("x")), value));
    if (!text.isEmpty() && (isDigit(text[0]) || text[0] == u'.'))
        CHECK(sameNumber(leadingNumber(u'-' + text), -value));

    // Plain digits are read exactly as the C library reads them, rounded halves to even.
    bool digitsOnly = !text.isEmpty() && text.size() <= 400;
    for (QChar c : text)
        digitsOnly = digitsOnly && isDigit(c);
    if (digitsOnly)
        CHECK(value == std::nearbyint(std::strtod(text.toLatin1().constData(), nullptr)));
}

void checkStrict(const QString &text) {
    const std::optional<int> value = wholeNumber(text);
    if (value) {
        const QString written = decimalText(*value);
        CHECK(wholeNumber(written) == value);
        // Plain: an optional minus, then no leading zeros.
        const qsizetype first = written.startsWith(u'-') ? 1 : 0;
        CHECK(written.size() > first);
        CHECK(written.size() == first + 1 || written[first] != u'0');
        // Both readers agree on a caption that the strict one accepts as it stands.
        if (text.trimmed() == text)
            CHECK(leadingNumber(text) == *value);
    }
    if (const auto plain = plainInteger(text)) {
        if (*plain >= -32768 && *plain <= 32767)
            CHECK(value == int(*plain));
        else
            CHECK(!value);
    }
}

QByteArray fileBytes(const QString &path) {
    QFile file(path);
    CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes) {
    std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary | std::ios::trunc);
    out.write(bytes.constData(), bytes.size());
    out.close();
    CHECK(out.good());
}

// One directory for the whole run, removed at exit.
QTemporaryDir &directory() {
    static QTemporaryDir created;
    if (!created.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        std::abort();
    }
    return created;
}

void checkRecordFiles(const QByteArray &bytes) {
    const QString score = directory().filePath(recordfiles::scoreName);
    const QString holder = directory().filePath(recordfiles::holderName);
    writeBytes(score, bytes);

    // An existing record is never touched by start-up.
    recordfiles::createIfMissing(score);
    CHECK(fileBytes(score) == bytes);

    const QString record = recordfiles::readWhole(score);
    CHECK(record == QString::fromUtf8(bytes));
    checkLenient(record);

    // A missing holder file comes back empty.
    QFile::remove(holder);
    recordfiles::createIfMissing(holder);
    CHECK(QFile::exists(holder) && fileBytes(holder).isEmpty());

    // Saving replaces each file with exactly one CR LF line and leaves nothing else behind.
    const QString newScore = QString::fromLatin1(bytes);
    recordfiles::save(score, newScore, holder, record);
    CHECK(fileBytes(score) == newScore.toUtf8() + "\r\n");
    CHECK(fileBytes(holder) == record.toUtf8() + "\r\n");
    CHECK(recordfiles::readWhole(score) == newScore + QStringLiteral("\r\n"));
    CHECK(QDir(directory().path())
              .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
              .size() == 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &text : {QString::fromUtf8(bytes), QString::fromLatin1(bytes)}) {
        checkLenient(text);
        checkStrict(text);
    }
    try {
        checkRecordFiles(bytes);
    } catch (const RecordFileError &error) {
        std::fprintf(stderr, "record file error: %s\n", error.what());
        __builtin_trap();
    }
    return 0;
}
