// Compiled against one floor's library by floors_hold.sh: a window-layer header must not compile in the
// engine or the platform library, and must compile in the window library (so the probe itself is sound).
#include "foundation/QKLog.h"

#include <QWidget>

int main()
{
    QWidget window;
    QKLog(QStringLiteral("%@"), window.objectName());
    return 0;
}
