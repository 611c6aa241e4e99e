#include "platform/application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLibraryInfo>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

class LateIconStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    bool iconsShown = false;

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override {
        const int usual = QProxyStyle::styleHint(hint, option, widget, data);
        return hint == SH_DialogButtonBox_ButtonsHaveIcons && !iconsShown ? 0 : usual;
    }
};

QPointer<LateIconStyle> lateIcons;

class OnFirstPaint : public QObject {
public:
    explicit OnFirstPaint(QWidget *dialog)
        : QObject(dialog) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { showIcons(static_cast<QWidget *>(parent())); });
        }
        return false;
    }

private:
    static void showIcons(QWidget *dialog) {
        if (!lateIcons || lateIcons->iconsShown)
            return;
        lateIcons->iconsShown = true;
        if (!lateIcons->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons, nullptr, dialog,
                                  nullptr))
            return;
        for (auto *box : dialog->findChildren<QDialogButtonBox *>()) {
            for (QAbstractButton *button : box->buttons()) {
                const auto which = box->standardButton(button);
                if (which == QDialogButtonBox::Ok || which == QDialogButtonBox::Cancel)
                    button->setIcon(lateIcons->standardIcon(which == QDialogButtonBox::Ok
                                                                ? QStyle::SP_DialogOkButton
                                                                : QStyle::SP_DialogCancelButton,
                                                            nullptr, button));
            }
        }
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

void showButtonIconsOnceDrawn(QWidget &dialog) {
    if (lateIcons && !lateIcons->iconsShown)
        dialog.installEventFilter(new OnFirstPaint(&dialog));
}

bool setUpApplication(QApplication &app) {
    app.setApplicationName(QStringLiteral("memoria"));
    app.setApplicationVersion(QStringLiteral(MEMORIA_VERSION));
    app.setDesktopFileName(QStringLiteral("memoria"));
    lateIcons = new LateIconStyle(QStyleFactory::create(QApplication::style()->name()));
    app.setStyle(lateIcons);

    auto *translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return app.installTranslator(translator);
}
