#pragma once

#include <QFont>

class QApplication;

// Names the application, gives it its icon and speaks Italian in Qt's own dialogs
// (buttons "Sì", "No", "Annulla"), whatever the user's locale. False if Qt's Italian
// translation is not installed.
bool setUpApplication(QApplication &app);

// The sans-serif face the window was laid out for, at the given size in points.
QFont sansFont(qreal points);
