#pragma once
// Keeps a view the size of its parent: the drawer's frame, tint and wipe views cover the whole drawer
// whatever size it takes.
#include <QObject>

class QWidget;

namespace QKAutoresizing {

// From now on the view fills its parent (its present one and any later one).
void fillParent(QWidget* view);

} // namespace QKAutoresizing
