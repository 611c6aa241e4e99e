#include "platform/application.h"

#include "window/pictures.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

bool setUpApplication(QApplication &app) {
    app.setApplicationName(QStringLiteral("memoria"));
    app.setApplicationVersion(QStringLiteral(MEMORIA_VERSION));
    app.setDesktopFileName(QStringLiteral("memoria"));

    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addPixmap(pictures().picture(
            {PictureRef::Kind::Icon, PictureCatalogue::applicationIcon}, QSize(size, size)));
    app.setWindowIcon(icon);

    auto *translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return app.installTranslator(translator);
}

QFont sansFont(qreal points) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    return font;
}
