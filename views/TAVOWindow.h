#pragma once
// The program's window class: a top-level QWidget with a painted background, a centring that ignores a
// panel at the side of the screen, and emulated sheets. A sheet here is a panel shown inside its parent
// window, top-centred under the title bar, over a layer that blocks input to the parent's content; it is
// never a separate top-level window.
//
// Frames are in Qt's coordinates (origin top left, y downwards): a top-level window's frame is its
// geometry on the screen, an attached sheet's frame is its geometry inside the parent.
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QPainter;
class QPalette;
class QKDrawer;
class QPushButton;
class TAVOWindow;
struct TAVOWindowPrivate;

// Optional hooks; the defaults reproduce a delegate that does not implement them.
class TAVOWindowDelegate {
public:
    virtual ~TAVOWindowDelegate() = default;
    // Asked at the start of every setFrame(); the answer replaces the proposed frame.
    virtual std::optional<QRect> windowShouldChangeFrame(TAVOWindow* window, const QRect& proposed);
};

class TAVOWindow : public QWidget {
    Q_OBJECT
public:
    // 0 nothing painted, 1 the background strip, 2 the alert background.
    enum BackgroundMode { NoBackground = 0, StripBackground = 1, AlertBackground = 2 };

    explicit TAVOWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);
    ~TAVOWindow() override;

signals:
    // Sent first thing as the window is destroyed, while it is still a TAVOWindow: whoever holds it as
    // one lets go here, since by the time QObject::destroyed comes it is only a QObject.
    void willBeDestroyed();
    // A request of makeFirstResponderAfterDelay() has come due: `made` when its view took the keyboard.
    // Whoever waits for a page's keyboard (a test) waits for this.
    void delayedFirstResponderDone(bool made);

public:

    // --- Background ---------------------------------------------------------------------------------
    // The class background image: a 64 x 64 tile of the "windowBackgroundColor" user default when that
    // is set, else the bundle image "windowbackground"; made once per process (null when neither exists).
    static QImage backgroundImage();
    // Replaces the class background image; a null image is built anew on next use (a new launch, in tests).
    static void resetBackgroundImage(const QImage& image = QImage());
    // One image-wide strip of the given height for the mode, washed pale when not active; null for an
    // empty size or without a class image. The device pixel ratio of the answer is the scale.
    static QImage backgroundImageForSize(QSize size, qint64 mode, float backingScale, bool active);

    int backgroundMode() const { return m_backgroundMode; }
    void setBackgroundMode(int mode);
    void updateBackgroundColorForSize(QSize size);

    // --- Frame, showing and focus -------------------------------------------------------------------
    void setDelegate(TAVOWindowDelegate* delegate) { m_delegate = delegate; }
    TAVOWindowDelegate* delegate() const { return m_delegate; }
    QRect frame() const { return geometry(); }
    // The origin a window is saved with and put back at: the top left of its content, which the desktop
    // reports the same way whatever the window manager draws around it. A position that includes the
    // window manager's frame does not round-trip: before a window is shown its frame is not known, and
    // window managers differ in how they apply such a position.
    QPoint savedOrigin() const { return geometry().topLeft(); }
    // Puts the content's top left at a saved origin when that lies on a screen; false (nothing moved)
    // otherwise, as after the screen it was on has gone.
    bool restoreSavedOrigin(const QPoint& origin);
    // Lets the delegate correct the frame, repaints the background for a new size, keeps an emulated
    // sheet on its parent and an attached sheet on this window; always redisplays.
    void setFrame(const QRect& frame, bool display = true);
    // The same, animated when `animate` is set: returns when the window has its frame, handling events
    // meanwhile; the background is repainted for the new size and the attached sheet follows.
    void setFrame(const QRect& frame, bool display, bool animate);
    // Every window can be dragged by its background (where no view takes the mouse).
    bool isMovableByWindowBackground() const { return true; }
    // Centres the window on the available area of its screen.
    void center();
    // Centres; then, when a panel at the side leaves room to spare, centres on the whole screen width.
    void centerForReal();
    // Where centerForReal() puts a centred frame on a screen with that full and visible area.
    static QRect centeredForRealFrame(const QRect& centered, const QRect& screen, const QRect& visible);
    // A content frame that grows or shrinks, moved so that it and the window manager's decoration around
    // it lie in the visible area: the top edge (where the title bar is) and the left edge win when the
    // window is larger than the area.
    static QRect keptOnScreen(const QRect& frame, const QMargins& decoration, const QRect& visible);
    // The same, shrunk first where the frame and its decoration are larger than the area, so that all of
    // it lies inside.
    static QRect fittedOnScreen(const QRect& frame, const QMargins& decoration, const QRect& visible);
    // What the window manager draws around the content: the window's own margins once it has been shown,
    // else those of another shown window (one window manager draws both), else none.
    QMargins decorationMargins() const;
    // The largest content size that the free area of the window's screen holds, decoration included.
    QSize largestContentSizeOnScreen() const;
    // Brings the window and its decoration inside the free area of its screen, shrinking it (and its
    // minimum size) where the area is smaller: for a frame put back from another session, screen or
    // scale. A window not shown yet is brought inside again once shown, when its decoration is known; and
    // again when its own frame becomes known later (a window manager that frames a window after it is
    // mapped pushes it down and right), unless the user has moved the window meanwhile.
    void keepInsideScreen();
    // The frame that the program's own frame changes (a page's size, a pane shown) start from: the one
    // last set with setPlacedFrame() while the window still stands where that put it, so that a frame the
    // screen's edges moved or shrank does not carry on into the next change; once the user has moved or
    // resized the window, its frame.
    QRect placedFrame() const;
    // Asks for a frame: it is shown fitted on the screen (see fittedOnScreen) and remembered as asked.
    void setPlacedFrame(const QRect& frame);
    void makeKeyAndOrderFront();
    void orderOut();
    // Shows the window as the active one, fading it in over 0.07 second; returns when it is opaque.
    void fadeMakeKeyAndOrderFront() { fadeMakeKeyAndOrderFront(this); }
    // Hides the window at once, then brings its opacity back to 1 over 0.1 second before returning, so
    // that it is opaque for its next showing.
    void fadeOrderOut() { fadeOrderOut(this); }
    // The same for any top-level widget (the date picker's calendar window). Events are handled while
    // the opacity steps, in a local event loop that the end of the fade quits.
    static void fadeMakeKeyAndOrderFront(QWidget* window);
    static void fadeOrderOut(QWidget* window);
    // Gives the widget the keyboard focus (the window itself ends editing in its fields).
    bool makeFirstResponder(QWidget* responder);
    // The same a moment later, as the platform's delayed request: made then only when `stillWanted` (if
    // given) still answers yes and no sheet has come meanwhile, since a sheet keeps the keyboard and gives
    // it back itself.
    void makeFirstResponderAfterDelay(QWidget* responder, int milliseconds, std::function<bool()> stillWanted = {});
    // YES lets the window take input while another window's modal session runs.
    bool worksWhenModal() const { return m_worksWhenModal; }
    void setWorksWhenModal(bool works) { m_worksWhenModal = works; }
    // The drawers attached to this window; their content redraws with the window's key state.
    QList<QKDrawer*> drawers() const;
    // Whether the window may become the active window; starts as the window system's answer for the
    // window's flags (no for a window that takes no focus). A window that may not is shown without
    // being activated.
    bool canBecomeKeyWindow() const { return m_canBecomeKeyWindow; }
    void setCanBecomeKeyWindow(bool can);

    // --- Dialog keys ---------------------------------------------------------------------------------
    // As in every dialog of the desktop, Return presses the window's default button (a shown, enabled
    // push button whose `default` is set) and Escape its cancel button (a shown, enabled button marked
    // with setCancelButton), when no view of the window took the key. Buttons of a sheet attached to
    // the window belong to the sheet.
    static void setCancelButton(QAbstractButton* button, bool cancels = true);
    QPushButton* defaultButton() const;
    QAbstractButton* cancelButton() const;

    // --- Emulated sheets ----------------------------------------------------------------------------
    // The sheet attached to this window, or null.
    TAVOWindow* attachedSheet() const { return m_attachedSheet; }
    TAVOWindow* QKattachedSheet() const { return m_attachedSheet; }
    // The attached sheet as a list: one element or none.
    QList<TAVOWindow*> sheets() const;
    // Attaches the sheet inside this window over an input-blocking layer, or detaches the current one
    // (null): a detached sheet becomes a hidden top-level window again.
    void QKsetAttachedSheet(TAVOWindow* sheet);
    // Makes this window a sheet: no title bar, not movable, same content size; once per window.
    void prepareForSheetness();
    bool QKisSheet() const { return m_isSheet; }
    // For an attached sheet: its parent window; otherwise null.
    TAVOWindow* sheetParent() const;
    // The frame's size placed like a sheet on the parent: centred horizontally, top edge at the top of
    // the parent's content (sheetTopIn). Unchanged when this window has no parent.
    QRect constrainFrameToParentWindowLikeASheet(const QRect& frame) const;
    // Where a sheet's top edge lies inside the window: below the window's own menu bar, which a sheet
    // never covers; 0 without one.
    static int sheetTopIn(const QWidget* window);
    // What lies around a sheet inside its window, drawn over the window's content: the content shaded
    // lightly, so that the user sees why it does not answer, and the sheet's edge and soft shadow.
    static void drawSheetSurroundings(QPainter& painter, const QRect& content, const QRect& sheet, const QPalette& palette);
    // The largest sheet this window can hold: the window grows for a sheet as far as its largest size
    // and its screen allow, and the sheet lies below its menu bar.
    QSize sheetRoom() const;

    QPoint preAttachedSheetOrigin() const { return m_preAttachedSheetOrigin; }
    void setPreAttachedSheetOrigin(QPoint origin) { m_preAttachedSheetOrigin = origin; }
    QRect postAttachedSheetFrame() const { return m_postAttachedSheetFrame; }
    void setPostAttachedSheetFrame(const QRect& frame) { m_postAttachedSheetFrame = frame; }

protected:
    // What the window manager draws round this window, as the window system reports it now; none until
    // the window manager has framed the window.
    virtual QMargins ownDecoration() const;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift-Tab walk the window's key-view loop (a sheet's own loop while it is attached).
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool isActiveForBackground() const;
    QRect keptOnItsScreen(const QRect& frame) const;
    // The frame moved, decoration included, into the visible area of the screen the window is on.
    QRect placedOnItsScreen(const QRect& frame) const;
    void placeAttachedSheet();
    // The window system reported a move, a resize or an exposure while the window's own frame was awaited.
    void checkForOwnFrame();
    // The program's own frame changes move the place where the awaited frame is looked for.
    void rememberPlaceAwaitingOwnFrame();
    void stopWatchingWindowSystem();
    // Drops the layer and the block of the attached sheet without touching the sheet.
    void forgetAttachedSheet();
    // The keyboard before a sheet and back after it (views/TAVOWindowFocus.cpp).
    void watchFocusLentToMenuBar();
    void rememberFocusBeforeSheet(const TAVOWindow* sheet);
    void restoreFocusAfterSheet();

    int m_backgroundMode = StripBackground;
    bool m_worksWhenModal = false;
    bool m_canBecomeKeyWindow = true;
    bool m_isSheet = false;
    TAVOWindowDelegate* m_delegate = nullptr;
    QPointer<TAVOWindow> m_attachedSheet;
    QPoint m_preAttachedSheetOrigin;
    QRect m_postAttachedSheetFrame;
    // What only the window's own sources read (views/TAVOWindow_p.h).
    std::unique_ptr<TAVOWindowPrivate> m_private;
};
