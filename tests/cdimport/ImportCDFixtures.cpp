/*
 * Runs scripted steps while the project window's Import CD command blocks in its modal loops.
 */
#include "ImportCDFixtures.h"

#include "projectwindow/LYRAudioBookController.h"

void ImportCDTest::runImportCommand(QList<Step> steps)
{
    script.start(std::move(steps), cd);
    controller->window_ImportCD();
    script.stop();
    EXPECT_TRUE(script.finished()) << "step not reached: " << qPrintable(script.pending());
}
