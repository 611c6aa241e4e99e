#include "platform/application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTranslator>

#include <cstdio>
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

void holdWhileStarting(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (type == QtFatalMsg) {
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
    const QtMessageHandler usual = qInstallMessageHandler(holdWhileStarting);
    auto app = std::make_unique<QApplication>(argc, argv);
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
