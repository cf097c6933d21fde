#pragma once
// The content view of a drawer. Key events that none of its views takes go on to the drawer's parent
// window (the parent's commands reach it by their shortcuts: the drawer is a tool window of the
// parent's). While the parent shows a sheet an overlay covers the content, so that clicks in the drawer
// reach nothing; key changes of the parent redisplay the drawer's views, which draw by that key state.
#include "views/QKDrawer.h"
#include "views/QKDrawerOverlayView.h"

#include <QPointer>
#include <QWidget>

class TAVOWindow;

class QKDrawerView : public QWidget {
    Q_OBJECT
public:
    explicit QKDrawerView(QWidget* parent = nullptr);
    ~QKDrawerView() override;

    QKDrawer* drawer() const { return m_drawer; }
    void setDrawer(QKDrawer* drawer) { m_drawer = drawer; }
    // The window that gets what the drawer does not handle; observed while set.
    QWidget* drawerParentWindow() const { return m_drawerParentWindow; }
    void setDrawerParentWindow(QWidget* window);

    // The sheet the parent window shows, or null (also without a parent window).
    TAVOWindow* attachedSheet() const;
    QKDrawerOverlayView* sheetOverlayView() const { return m_sheetOverlayView; }

    // Redisplays this view and each of its direct subviews.
    void setLayersNeedDisplay();

public slots:
    // Passes the command on to the parent window: it enters or leaves full screen.
    void toggleFullScreen();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowWillBeginSheet();
    void windowDidEndSheet();
    // Brings the overlay in line with the parent's sheet.
    void followParentSheet();
    bool sendToParentWindow(QKeyEvent* event);

    QPointer<QKDrawer> m_drawer;
    QPointer<QWidget> m_drawerParentWindow;
    QPointer<QKDrawerOverlayView> m_sheetOverlayView;
    quint64 m_sheetObservation = 0;
};
