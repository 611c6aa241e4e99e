/*
 * Settles the command line with a QCommandLineParser: it declares the game's own options and Qt's,
 * parses, then looks in turn for errors, stray arguments, help, version and a missing display. The
 * first that applies prints its text and gives the exit status, so the order of the checks decides
 * which one wins. When none applies, the caller gets nullopt and goes on to start the game.
 */
#include "platform/commandline.h"

#include <QCommandLineParser>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>

namespace {

// The text may quote an argument that was read with fromLocal8Bit, so it goes out in the same
// encoding.
void print(std::FILE *stream, const QString &text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

const char *const help = "Uso: memoria [opzioni]\n"
                         "Gioco di memoria a coppie per un giocatore: gira le carte, trova le\n"
                         "coppie e batti il record del computer.\n"
                         "\n"
                         "Opzioni:\n"
                         "  -h, --help     mostra questo aiuto ed esce\n"
                         "  -v, --version  mostra la versione ed esce\n";

// The argument that named the option, as the user typed it.
QString asTyped(const QStringList &arguments, const QString &name) {
    // The parser reports an unknown option without its dashes or value, so each argument is
    // stripped the same way before comparing: for --foo=3 the bare name is foo, and --foo is
    // returned. The program name is skipped.
    for (const QString &argument : arguments.mid(1)) {
        QString bare = argument.section(QLatin1Char('='), 0, 0);
        while (bare.startsWith(QLatin1Char('-')))
            bare.remove(0, 1);
        if (argument.startsWith(QLatin1Char('-')) && bare == name)
            return argument.section(QLatin1Char('='), 0, 0);
    }
    return name;
}

const char *const seeHelp = " (memoria --help mostra le opzioni)\n";

} // namespace

std::optional<int> handleCommandLine(int argc, char *argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    // Qt's options are single-dash words; parsed alike, -h and -v still work.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QString());
    parser.addOption(helpOption);
    parser.addOption(versionOption);
    // QApplication reads these itself; known here only so they are not refused.
    for (const char *name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "display", "geometry",
          "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "style", "stylesheet"}) {
        // The value name makes the option take a value: in "-platform offscreen" the second word
        // belongs to the option and is not refused below as a stray argument.
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("valore"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // Plain flags: declared with a value, they would swallow the argument after them.
    for (const char *name : {"reverse", "widgetcount"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    // parse() only reports failure, whereas process() would print its own message and exit.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        // The list is empty when parsing failed for another reason, such as a -platform with no
        // value after it.
        if (!unknown.isEmpty())
            print(stderr, QStringLiteral("memoria: opzione sconosciuta: %1%2")
                              .arg(asTyped(arguments, unknown.first()), QLatin1String(seeHelp)));
        else
            print(stderr,
                  QStringLiteral("memoria: opzioni non valide%1").arg(QLatin1String(seeHelp)));
        return 2;
    }
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, QStringLiteral("memoria: argomento inatteso: %1%2")
                          .arg(parser.positionalArguments().first(), QLatin1String(seeHelp)));
        return 2;
    }
    // Errors come first, so --help with a stray word ends with status 2; with both --help and
    // --version, help wins.
    if (parser.isSet(helpOption)) {
        print(stdout, QString::fromUtf8(help));
        return 0;
    }
    if (parser.isSet(versionOption)) {
        print(stdout, QStringLiteral("memoria %1\n").arg(QStringLiteral(MEMORIA_VERSION)));
        return 0;
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // A variable set to nothing counts as unset. A platform chosen by variable or option skips
    // this check, since it may need no display, as offscreen does.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !parser.isSet(QStringLiteral("platform"))) {
        print(stderr, QStringLiteral("memoria: nessuno schermo grafico (DISPLAY e WAYLAND_DISPLAY "
                                     "non sono impostate): avvia il gioco da una sessione "
                                     "grafica\n"));
        return 1;
    }
#endif
    return std::nullopt;
}
