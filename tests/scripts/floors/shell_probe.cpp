// Compiled against one floor's library by floors_hold.sh: a shell header must not compile in the engine
// (the engine knows no windows, menus or application object), and must compile in the shell library (so
// the probe itself is sound).
#include "shell/TAVOApplication.h"

int main(int argc, char** argv)
{
    TAVOApplication app(argc, argv);
    return 0;
}
