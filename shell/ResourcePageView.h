#pragma once
// A page view for the application's own pages: Qt's rich-text browser, confined to one folder of the
// application's resources. Pages and what they name (pictures, style sheets) load only from inside that
// folder; a web address (http, https) opens in the user's browser, never in the view; every other
// address, local files above all, is refused. This stands in for a web view, which the application does
// without: its pages are its own and simple.
#include <QTextBrowser>
#include <QUrl>

class ResourcePageView;

// Optional hooks; the defaults reproduce a view without a navigation delegate.
class ResourcePageViewDelegate {
public:
    virtual ~ResourcePageViewDelegate() = default;
    // Asked for every link followed and page loaded; false cancels. The view still refuses what lies
    // outside its folder.
    virtual bool resourcePageViewShouldNavigate(ResourcePageView* view, const QUrl& url);
    // A page that could not be loaded.
    virtual void resourcePageViewDidFailNavigation(ResourcePageView* view, const QUrl& url, const QString& error);
};

class ResourcePageView : public QTextBrowser {
    Q_OBJECT
public:
    explicit ResourcePageView(QWidget* parent = nullptr);

    void setDelegate(ResourcePageViewDelegate* delegate) { m_delegate = delegate; }
    ResourcePageViewDelegate* delegate() const { return m_delegate; }

    // The folder pages may come from, as a resource address ("qrc:/whatsnew/"); pages outside it are refused.
    QUrl rootFolder() const { return m_root; }
    void setRootFolder(const QUrl& folder);
    // Loads a page of the folder, asking the delegate first; false when it was refused or is missing.
    bool loadPage(const QUrl& url);
    // Shows nothing.
    void clearPage();

    // Whether the address lies inside the root folder once "." and ".." are resolved.
    bool isInsideRootFolder(const QUrl& url) const;
    // Web addresses, which the user's browser shows.
    static bool isWebAddress(const QUrl& url);

    QVariant loadResource(int type, const QUrl& name) override;

private:
    void followLink(const QUrl& link);

    ResourcePageViewDelegate* m_delegate = nullptr;
    QUrl m_root;
};
