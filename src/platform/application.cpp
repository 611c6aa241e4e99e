#include "platform/application.h"

#include "platform/waylandseat.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTranslator>

#include <cstdio>
#include <unistd.h>
#include <cstdlib>
#include <vector>

namespace {

// The dialogs' buttons carry no icons: the game's boxes are a text and plain buttons. It
// also spares the name prompt the first icon load of the program (the icon theme, the
// image plugins), which takes longer than drawing the whole prompt.
class NoButtonIconsStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};
std::vector<HeldMessage> heldMessages;

// While Qt looks for a platform, what its plugins write to stderr themselves (libwayland
// does, through no handler of Qt's) is held here too, so that a failure says one line.
int realStderr = -1;

void holdStderr() {
    std::fflush(stderr);
    std::FILE *held = std::tmpfile();
    if (!held)
        return;
    realStderr = ::dup(STDERR_FILENO);
    if (realStderr < 0 || ::dup2(::fileno(held), STDERR_FILENO) < 0) {
        std::fclose(held);
        return;
    }
    std::fclose(held); // stderr's descriptor keeps the file open
}

// Gives stderr back; with pass, what was held goes out after all.
void releaseStderr(bool pass) {
    if (realStderr < 0)
        return;
    std::fflush(stderr);
    const int held = ::dup(STDERR_FILENO);
    ::dup2(realStderr, STDERR_FILENO);
    ::close(realStderr);
    realStderr = -1;
    if (held < 0)
        return;
    if (pass && ::lseek(held, 0, SEEK_SET) == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(held, buffer, sizeof buffer)) > 0) {
            if (::write(STDERR_FILENO, buffer, size_t(n)) != n)
                break;
        }
    }
    ::close(held);
}

void holdWhileStarting(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (type == QtFatalMsg) {
        releaseStderr(false);
        std::fputs("memoria: la grafica non si avvia, nessun modulo di piattaforma di Qt "
                   "funziona qui (con Wayland serve il pacchetto qt6-wayland)\n",
                   stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    heldMessages.push_back(
        {type, context.file, context.function, context.category, context.line, text});
}

} // namespace

std::unique_ptr<QApplication> startApplication(int &argc, char **argv) {
    avoidSeatlessInputContext();
    const QtMessageHandler usual = qInstallMessageHandler(holdWhileStarting);
    holdStderr();
    auto app = std::make_unique<QApplication>(argc, argv);
    releaseStderr(true);
    qInstallMessageHandler(usual);
    for (const HeldMessage &m : heldMessages) {
        const QMessageLogContext context(m.file.constData(), m.line, m.function.constData(),
                                         m.category.constData());
        if (usual)
            usual(m.type, context, m.text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(m.type, context, m.text)));
    }
    heldMessages.clear();
    return app;
}

bool setUpApplication(QApplication &app) {
    app.setApplicationName(QStringLiteral("memoria"));
    app.setApplicationVersion(QStringLiteral(MEMORIA_VERSION));
    app.setDesktopFileName(QStringLiteral("memoria"));
    app.setStyle(new NoButtonIconsStyle(QStyleFactory::create(QApplication::style()->name())));

    auto *translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return app.installTranslator(translator);
}
