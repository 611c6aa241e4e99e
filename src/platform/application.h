#pragma once

class QApplication;
class QWidget;

// Names the application and speaks Italian in Qt's own dialogs (buttons "Sì", "No",
// "Annulla"), whatever the user's locale. False if Qt's Italian translation is not
// installed.
bool setUpApplication(QApplication &app);

// The first icons a program loads bring in the icon theme and the image plugins, which
// takes longer than drawing the whole name prompt: so the dialogs' buttons carry no icons
// until the first dialog has been drawn, and then that dialog gets its usual icons too.
void showButtonIconsOnceDrawn(QWidget &dialog);
