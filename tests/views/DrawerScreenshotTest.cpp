// A window with a split view and a drawer on its right edge, for a person to judge. Taken only when
// LYRWELL_SCREENSHOT names an output prefix, on a real display (Xvfb).
#include "DrawerFixtures.h"
#include "support/Screenshot.h"
#include "views/QKSplitView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TEST(DrawerScreenshot, WindowWithSplitViewAndDrawer)
{
    const QString prefix = screenshotPrefix();
    // Skipping before the palette is applied leaves an ordinary test run with its palette
    // unchanged.
    if (prefix.isEmpty())
        GTEST_SKIP() << "set LYRWELL_SCREENSHOT to an output prefix";
    applyScreenshotPalette();

    TAVOWindow window;
    window.setWindowTitle(QStringLiteral("Split view and drawer"));
    auto* layout = new QVBoxLayout(&window);
    auto* split = new QKSplitView;
    auto* chapters = new QListWidget;
    chapters->addItems({QStringLiteral("Opening"), QStringLiteral("The long road north"), QStringLiteral("Interlude"),
                        QStringLiteral("Finale")});
    chapters->setCurrentRow(1);
    auto* notes = new QPlainTextEdit(QStringLiteral("Notes on the chapter: the narrator reads slowly here."));
    split->addWidget(chapters);
    split->addWidget(notes);
    split->setSizes({180, 300});
    layout->addWidget(split);
    window.setGeometry(120, 150, 520, 320);

    auto* drawer = new QKDrawer(&window);
    // A drawer on a side edge takes its height from the parent's content, as DrawerTest checks, so
    // the height can be 0 here.
    drawer->setContentSize(QSize(220, 0));
    auto* content = new QKDrawerView;
    // The order of creation is the order of painting: the wipe clears the ground, the frame and
    // tint go over it, and the controls come last and stay on top.
    new QKDrawerOriginalFrameWipeView(content);
    auto* frame = new QKDrawerFrameView(content);
    new QKDrawerBackgroundTintView(content);
    auto* controls = new QWidget(content);
    auto* form = new QVBoxLayout(controls);
    form->setContentsMargins(16, 16, 16, 16);
    form->addWidget(new QLabel(QStringLiteral("Chapter title")));
    form->addWidget(new QLineEdit(QStringLiteral("The long road north")));
    form->addWidget(new QCheckBox(QStringLiteral("Use as part break")));
    form->addStretch();
    auto* contentLayout = new QVBoxLayout(content);
    // Without margins the controls cover the whole content view; the 16 pixels around the form are
    // its only inset.
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(controls);
    content->setDrawer(drawer);
    content->setDrawerParentWindow(&window);
    frame->setDrawer(drawer);
    frame->setDrawerParentWindow(&window);
    drawer->setContentView(content);
    window.show();
    window.activateWindow();
    drawer->open();
    // A prefix of "out/run" asks for "out/run-drawer.png". The test expects nothing of the picture
    // itself.
    captureScreen(prefix + QStringLiteral("-drawer.png"));
}
