// Compiled against one floor's library by floors_hold.sh: a window-layer header must not compile in the
// engine or the platform library, and must compile in the shell library (so the probe itself is sound).
// It names a platform header, which every floor sees, so that the floor's own include root is in play.
#include "platform/core/Error.h"

#include <QWidget>

int main()
{
    QWidget window;
    const platform::Error error;
    return error.code() != 0 || !window.objectName().isEmpty() ? 1 : 0;
}
