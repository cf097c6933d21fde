#pragma once
// A tab view that fits its window to the selected tab: to the tab's controls (as the auto-sizing tab
// view does), or, for an item carrying a custom view, in both directions to that view's size, moving
// the window's frame as its resize mode says and keeping it on its screen. Its items can show an image
// before their label. The delegate hears of a selection once the window has its new frame.
#include <QImage>
#include <QPointer>
#include <QTabWidget>

class TAVOTabView;
class TAVOTabViewItem;

class TAVOTabViewDelegate {
public:
    virtual ~TAVOTabViewDelegate() = default;
    virtual void tabViewReallyDidSelectTabViewItem(TAVOTabView*, TAVOTabViewItem*) {}
};

// A page of the tab view. With a custom view, the page shows that view, and the window is fitted to
// the view's size whenever the page is selected; the view is the item's for the item's whole life.
class TAVOTabViewItem : public QWidget {
    Q_OBJECT
public:
    explicit TAVOTabViewItem(QWidget* parent = nullptr);
    ~TAVOTabViewItem() override;

    // Drawn before the label (as the tab's icon, a square no taller than the label).
    void setImage(const QImage& image);
    QImage image() const { return m_image; }
    // Kept by the item (deleted with it); shown inside the item while it is selected.
    void setCustomView(QWidget* view);
    QWidget* customView() const { return m_customView; }
    bool isShowingCustomView() const;
    // The control to focus when the item's page comes up.
    void setInitialFirstResponder(QWidget* responder) { m_initialFirstResponder = responder; }
    QWidget* initialFirstResponder() const { return m_initialFirstResponder; }

private:
    friend class TAVOTabView;
    void takeAwayCustomView();
    void installCustomView();

    QImage m_image;
    QPointer<QWidget> m_customView;
    QPointer<QWidget> m_initialFirstResponder;
};

class TAVOTabView : public QTabWidget {
    Q_OBJECT
    Q_PROPERTY(quint64 windowResizeMode READ windowResizeMode WRITE setWindowResizeMode)
public:
    // How the window's frame moves when it fits a custom view: the vertical pair and the horizontal pair
    // each take their first bit that is set; 0 keeps the window's frame.
    enum ResizeMode : quint64 { KeepTop = 0x01, KeepVerticalCentre = 0x02, KeepHorizontalCentre = 0x10, KeepRight = 0x20 };

    explicit TAVOTabView(QWidget* parent = nullptr);

    quint64 windowResizeMode() const { return m_windowResizeMode; }
    void setWindowResizeMode(quint64 mode) { m_windowResizeMode = mode; }
    void setDelegate(TAVOTabViewDelegate* delegate) { m_delegate = delegate; }

    // Adds an item as a tab with its label (and image).
    int addTabViewItem(TAVOTabViewItem* item, const QString& label);
    // Selects the page and fits the window to it, then tells the delegate.
    void selectTabViewItem(QWidget* page);
    void resizeToFitContent();
    void resizeToFitTabViewCustomView();
    // The image's side before a label of that height: the image's height, at most the label's.
    static int imageSideForLabelHeight(const QImage& image, int labelHeight);

private:
    void itemImageChanged(TAVOTabViewItem* item);
    friend class TAVOTabViewItem;

    quint64 m_windowResizeMode = KeepTop | KeepHorizontalCentre;
    TAVOTabViewDelegate* m_delegate = nullptr;
    bool m_selecting = false;
};
