#pragma once
// A drawer: a frameless panel attached to one edge of its parent window, outside it, that follows the
// parent wherever it moves or resizes. The panel is a tool window of the parent's (kept above it and
// hidden with it) that holds the content view and draws nothing of its own: its content paints the
// frame, so what the content leaves clear shows through (translucent where the desktop composites).
// The panel is a window of its own, so a key event that nothing in it takes goes no further than the
// panel: the content view decides where it goes next.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;

class QKDrawer : public QObject {
    Q_OBJECT
public:
    // The parent's edge the drawer sits on, numbered as the frame view numbers it.
    enum Edge : quint64 { LeftEdge = 0, BottomEdge = 1, RightEdge = 2, TopEdge = 3 };

    // The drawer belongs to its parent window (deleted with it).
    explicit QKDrawer(QWidget* parentWindow, Edge edge = RightEdge);
    ~QKDrawer() override;

    QWidget* parentWindow() const { return m_parentWindow; }
    // The panel that shows the content; a tool window of the parent's.
    QWidget* panel() const { return m_panel; }
    // The view that fills the panel; the panel takes it over.
    QWidget* contentView() const { return m_contentView; }
    void setContentView(QWidget* view);

    Edge edge() const { return m_edge; }
    void setEdge(Edge edge);
    // Along the edge the drawer is as long as the parent's content; across it, the content size's width
    // (left and right) or height (top and bottom).
    QSize contentSize() const { return m_contentSize; }
    void setContentSize(QSize size);

    bool isOpen() const { return m_open; }
    // Where the panel sits for the parent's current frame, in screen coordinates.
    QRect attachedFrame() const;

public slots:
    void open();
    void close();
    void toggle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();

    QPointer<QWidget> m_parentWindow;
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_contentView;
    Edge m_edge;
    QSize m_contentSize{200, 150};
    bool m_open = false;
};
