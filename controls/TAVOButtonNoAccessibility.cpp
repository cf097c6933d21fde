/*
 * Installs an accessibility factory from the widgets' constructors, which gives both decorative
 * classes an interface with no role, text or actions.
 */
#include "controls/TAVOButtonNoAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// What accessibility sees of a decorative control: nothing to present.
class IgnoredByAccessibility : public QAccessibleWidget {
public:
    explicit IgnoredByAccessibility(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override
    {
        // The base state is kept except for the two flags overridden below.
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    QString text(QAccessible::Text) const override { return QString(); }
    QStringList actionNames() const override { return {}; }
};

// Matches by class name because Qt passes the name of the class it seeks an interface for; nullptr
// leaves other objects to the remaining factories.
QAccessibleInterface* ignoredFactory(const QString& className, QObject* object)
{
    if ((className == QLatin1String("TAVOButtonNoAccessibility") || className == QLatin1String("TAVOImageViewNoAccessibility"))
        && object && object->isWidgetType())
        return new IgnoredByAccessibility(static_cast<QWidget*>(object));
    return nullptr;
}

void installFactory()
{
    // The static's initialiser runs once, so the factory is registered by the first widget of
    // either class and not again.
    static const bool installed = [] {
        QAccessible::installFactory(ignoredFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

TAVOButtonNoAccessibility::TAVOButtonNoAccessibility(QWidget* parent) : QPushButton(parent)
{
    installFactory();
}

TAVOImageViewNoAccessibility::TAVOImageViewNoAccessibility(QWidget* parent) : QLabel(parent)
{
    installFactory();
}
