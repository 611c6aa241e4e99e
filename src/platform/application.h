#pragma once

#include <memory>

class QApplication;
class QWidget;

// The application object. When no platform plugin of Qt can start (a Wayland desktop
// without Qt's Wayland plugin, a display that will not have us), prints one line in
// Italian and exits with status 1, instead of Qt's abort; what Qt said meanwhile is
// dropped then, and printed as usual once the application stands.
std::unique_ptr<QApplication> startApplication(int &argc, char **argv);

// Names the application and speaks Italian in Qt's own dialogs (buttons "Sì", "No",
// "Annulla"), whatever the user's locale. False if Qt's Italian translation is not
// installed.
bool setUpApplication(QApplication &app);

// The first icons a program loads bring in the icon theme and the image plugins, which
// takes longer than drawing the whole name prompt: so the dialogs' buttons carry no icons
// until the first dialog has been drawn, and then that dialog gets its usual icons too.
void showButtonIconsOnceDrawn(QWidget &dialog);
