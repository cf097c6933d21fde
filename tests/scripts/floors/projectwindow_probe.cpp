// Compiled against one floor's library by floors_hold.sh: a project window header must not compile in the
// shell (the shell reaches the project window through the factory main registers), and must compile in
// the project window library (so the probe itself is sound).
#include "projectwindow/LYRAudioBookController.h"

int main()
{
    return LYRAudioBookController::regressionReport({}).isEmpty() ? 1 : 0;
}
