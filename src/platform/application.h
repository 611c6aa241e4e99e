#pragma once

#include <memory>

class QApplication;

// The application object. When no platform plugin of Qt can start (a Wayland desktop
// without Qt's Wayland plugin, a display that will not have us), prints one line in
// Italian and exits with status 1, instead of Qt's abort; what Qt said meanwhile is
// dropped then, and printed as usual once the application stands.
std::unique_ptr<QApplication> startApplication(int &argc, char **argv);

// Names the application, speaks Italian in Qt's own dialogs (buttons "Sì", "No",
// "Annulla"), whatever the user's locale, and draws the dialogs' buttons without icons.
// False if Qt's Italian translation is not installed.
bool setUpApplication(QApplication &app);
