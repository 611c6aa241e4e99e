#include "platform/qtseams.h"

#include "platform/nametext.h"

#include <QApplication>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpacerItem>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// The text as the box shows it: a quoted name on one line and isolated, broken where it is
// too long to fit the box's width; the rest as it is.
QString shownText(const Message &message) {
    if (message.nameLength <= 0)
        return message.text;
    return message.text.left(message.nameAt) +
           nameThatWraps(QStringView(message.text).mid(message.nameAt, message.nameLength)) +
           message.text.mid(message.nameAt + message.nameLength);
}

// A box as narrow as its text cuts its own title in the title bar: make room for the
// title, the window's icon and the title bar's buttons.
void roomForTitle(QMessageBox &box) {
    QFont font = QApplication::font();
    font.setBold(true);
    const int title = QFontMetrics(font).horizontalAdvance(box.windowTitle());
    const int titleBarExtras = 4 * QFontMetrics(font).height() + 48;
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    grid->addItem(
        new QSpacerItem(title + titleBarExtras, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
        grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

Dialogs::Answer QtDialogs::messageBox(const Message &message) {
    QMessageBox box;
    box.setWindowTitle(message.title);
    box.setTextFormat(Qt::PlainText);
    box.setText(shownText(message));
    switch (message.icon) {
    case Message::Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Message::Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Message::Icon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    if (message.buttons == Message::Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(message.defaultNo ? QMessageBox::No : QMessageBox::Yes);
        // Closing the box with Escape or its title bar counts as No.
        box.setEscapeButton(QMessageBox::No);
        roomForTitle(box);
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    roomForTitle(box);
    box.exec();
    return Answer::Ok;
}

QString QtDialogs::inputBox(const QString &prompt, const QString &title, int maxLength) {
    QInputDialog dialog;
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    // Typed or pasted, a name stops at the bound.
    if (auto *edit = dialog.findChild<QLineEdit *>())
        edit->setMaxLength(maxLength);
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}
