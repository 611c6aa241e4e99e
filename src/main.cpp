#include "platform/application.h"
#include "platform/commandline.h"
#include "platform/qtseams.h"
#include "window/form1.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    if (const auto status = handleCommandLine(argc, argv))
        return *status;
    QApplication app(argc, argv);
    setUpApplication(app);

    QtDialogs dialogs;
    SystemRandom random;
    ProcessEnding ending;
    Form1 window(dialogs, random, ending, QStringLiteral(MEMORIA_RECORD_DIR));
    window.Form_Load();
    window.show();
    return app.exec();
}
