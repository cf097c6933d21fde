/*
 * Gives a test an open drawer on an exposed parent window, with helpers for palettes and colours.
 * Building a DrawerFixture creates the views, wires them, opens the drawer and waits until the
 * sizes agree, so a test can read geometry or send events at once. Its checks are EXPECTs, so a
 * failed wait is recorded but the test body still runs. ScopedApplicationPalette changes state of
 * the whole process, so declare it before a fixture to have the views built under it.
 */
#pragma once
// A parent window with a drawer built as an interface file builds one: a content view holding the wipe,
// frame and tint views and a button, all wired to the drawer and its parent.
#include "support/Contrast.h"
#include "support/WaitUntil.h"
#include "views/QKDrawer.h"
#include "views/QKDrawerBackgroundTintView.h"
#include "views/QKDrawerFrameView.h"
#include "views/QKDrawerOriginalFrameWipeView.h"
#include "views/QKDrawerView.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

// A window that counts the key presses it is sent.
class KeyRecordingWindow : public TAVOWindow {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        keys.append(event->key());
        TAVOWindow::keyPressEvent(event);
    }
};

struct DrawerFixture {
    explicit DrawerFixture(QKDrawer::Edge edge = QKDrawer::RightEdge, bool buttonOnTop = true)
    {
        parent.setBackgroundMode(TAVOWindow::NoBackground);
        parent.resize(400, 300);
        parent.move(300, 250);
        drawer = new QKDrawer(&parent, edge);
        drawer->setContentSize(QSize(180, 120));
        content = new QKDrawerView;
        // Siblings stack in the order they are created, so a button made here lies beneath the
        // wipe, frame and tint.
        if (!buttonOnTop)
            button = new QPushButton(QStringLiteral("Press"), content);
        wipe = new QKDrawerOriginalFrameWipeView(content);
        frame = new QKDrawerFrameView(content);
        tint = new QKDrawerBackgroundTintView(content);
        if (buttonOnTop)
            button = new QPushButton(QStringLiteral("Press"), content);
        button->setGeometry(30, 30, 100, 30);
        content->setDrawer(drawer);
        content->setDrawerParentWindow(&parent);
        frame->setDrawer(drawer);
        frame->setDrawerParentWindow(&parent);
        frame->setEdge(edge);
        drawer->setContentView(content);
        parent.show();
        parent.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&parent));
        drawer->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(drawer->panel()));
        // Exposure alone does not promise that the content and frame have taken the panel's size,
        // and pixel checks need it settled.
        EXPECT_TRUE(waitUntil([this] { return content->size() == drawer->panel()->size() && frame->size() == content->size(); }));
    }

    QPoint buttonCentre() const { return button->rect().center(); }

    // The fixture deletes none of the raw pointers below; the button, wipe, frame and tint are
    // children of content.
    KeyRecordingWindow parent;
    QKDrawer* drawer = nullptr;
    QKDrawerView* content = nullptr;
    QKDrawerOriginalFrameWipeView* wipe = nullptr;
    QKDrawerFrameView* frame = nullptr;
    QKDrawerBackgroundTintView* tint = nullptr;
    QPushButton* button = nullptr;
};

// Puts the application's palette back afterwards.
class ScopedApplicationPalette {
public:
    // The old palette is saved before the body replaces it, so nested scopes unwind in the right
    // order.
    explicit ScopedApplicationPalette(const QPalette& palette) : m_saved(QApplication::palette())
    {
        QApplication::setPalette(palette);
    }
    ~ScopedApplicationPalette() { QApplication::setPalette(m_saved); }
    ScopedApplicationPalette(const ScopedApplicationPalette&) = delete;
    ScopedApplicationPalette& operator=(const ScopedApplicationPalette&) = delete;

private:
    QPalette m_saved;
};

// Colours compared to within rounding of the 8-bit channels.
inline bool closeColors(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}
