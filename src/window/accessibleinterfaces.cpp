/*
 * Gives a few of the program's own widgets the role and texts that a screen reader needs. Qt calls
 * the installed factory with a class name and a widget, and the factory picks the matching
 * interface or returns null. The names are compared as plain strings, so renaming one of those
 * classes means changing its string here too.
 */
#include "window/accessibleinterfaces.h"

#include <QAccessibleWidget>
#include <QLabel>

namespace a11y {

namespace {

class AnnouncerInterface : public QAccessibleWidget {
public:
    explicit AnnouncerInterface(QWidget *announcer)
        : QAccessibleWidget(announcer, QAccessible::Notification) {}
};

class LabelInterface : public QAccessibleWidget {
public:
    explicit LabelInterface(QLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    // A label named "Punti" that shows "12" gives "Punti" as name and "12" as value and
    // description. Without a name, "12" becomes the name and the description stays empty, so it is
    // not read twice. An accessible description set on the widget wins over both.
    QString text(QAccessible::Text t) const override {
        const QString shown = static_cast<QLabel *>(widget())->text();
        const QString name = widget()->accessibleName();
        switch (t) {
        case QAccessible::Name:
            return name.isEmpty() ? shown : name;
        case QAccessible::Value:
            return shown;
        case QAccessible::Description:
            // A screen reader shows a name and a description, not a value: the text
            // goes here when the name says what the label is.
            return widget()->accessibleDescription().isEmpty() && !name.isEmpty()
                       ? shown
                       : widget()->accessibleDescription();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

// The star's legend: a text of its own, read as one.
class LegendInterface : public QAccessibleWidget {
public:
    explicit LegendInterface(QWidget *legend)
        : QAccessibleWidget(legend, QAccessible::StaticText) {}
};

// Null leaves the object to Qt's other factories and its built-in interfaces. The casts rely on
// the class name alone, so CaptionLabel must stay a QLabel.
QAccessibleInterface *factory(const QString &className, QObject *object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("a11y::Voice"))
        return new AnnouncerInterface(static_cast<QWidget *>(object));
    if (className == QLatin1String("StarLegend"))
        return new LegendInterface(static_cast<QWidget *>(object));
    if (className == QLatin1String("CaptionLabel"))
        return new LabelInterface(static_cast<QLabel *>(object));
    return nullptr;
}

} // namespace

void installAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

} // namespace a11y
