/*
 * Puts two gates before every page load: the delegate's policy, then the test that the address
 * lies in the root folder. Clicked links arrive in followLink(), which scrolls within the current
 * page or goes on to loadPage(). Qt then fetches the page and what it names through
 * loadResource(), which tests the folder again. Until a root folder is set, nothing counts as
 * inside it.
 */
#include "shell/ResourcePageView.h"

#include "platform/apps/DesktopServices.h"
#include "shell/QKReadableLinks.h"

#include <QDir>
#include <QFile>

bool ResourcePageViewDelegate::resourcePageViewShouldNavigate(ResourcePageView*, const QUrl& url)
{
    // Without a delegate, web addresses go to the browser as well.
    if (ResourcePageView::isWebAddress(url)) {
        platform::DesktopServices::shared().workspace->openURL(url);
        return false;
    }
    return true;
}

void ResourcePageViewDelegate::resourcePageViewDidFailNavigation(ResourcePageView*, const QUrl&, const QString&) {}

namespace {
ResourcePageViewDelegate& defaultDelegate()
{
    // Holds no state, so one object serves all views that have no delegate.
    static ResourcePageViewDelegate shared;
    return shared;
}

// The resource path of a "qrc:" address, "." and ".." resolved; empty for any other scheme.
QString resourcePath(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("qrc"), Qt::CaseInsensitive) != 0 || !url.host().isEmpty())
        return QString();
    return QDir::cleanPath(QStringLiteral("/") + url.path());
}
} // namespace

ResourcePageView::ResourcePageView(QWidget* parent)
    : QTextBrowser(parent)
{
    // Qt must not follow links by itself, or clicks would bypass loadPage(); anchorClicked is
    // still emitted.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &ResourcePageView::followLink);
    QKKeepLinksReadable(this);
}

void ResourcePageView::setRootFolder(const QUrl& folder)
{
    m_root = folder;
}

bool ResourcePageView::isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool ResourcePageView::isInsideRootFolder(const QUrl& url) const
{
    const QString root = resourcePath(m_root);
    const QString path = resourcePath(url);
    if (root.isEmpty() || path.isEmpty())
        return false;
    // Cleaning removed the root's trailing slash; it is put back so that "/whatsnew" does not
    // admit "/whatsnew-old/a.html". "/whatsnew/../a.html" has already become "/a.html" and fails
    // too.
    return path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

bool ResourcePageView::loadPage(const QUrl& url)
{
    // The view does not own its delegate, which must outlive it or be reset to null.
    ResourcePageViewDelegate* delegate = m_delegate ? m_delegate : &defaultDelegate();
    if (!delegate->resourcePageViewShouldNavigate(this, url))
        return false;
    if (!isInsideRootFolder(url) || !QFile::exists(QLatin1Char(':') + resourcePath(url))) {
        // Only a refused or missing page is reported as a failure; a navigation the delegate
        // cancelled returns silently above.
        delegate->resourcePageViewDidFailNavigation(this, url, tr("The page %1 is not among the application's pages.")
                                                                 .arg(url.toDisplayString()));
        return false;
    }
    // The same page again loads afresh: setSource() alone would keep what it showed.
    const bool samePage = source().adjusted(QUrl::RemoveFragment) == url.adjusted(QUrl::RemoveFragment);
    setSource(url);
    if (samePage)
        reload();
    return true;
}

void ResourcePageView::clearPage()
{
    // Empties the document but not source(), so loading the same page afterwards depends on the
    // reload in loadPage().
    clear();
    clearHistory();
}

void ResourcePageView::followLink(const QUrl& link)
{
    const QUrl url = source().resolved(link);
    // A link such as "#top" within the current page only scrolls: the delegate is not asked and
    // nothing is reloaded.
    if (url.hasFragment() && url.adjusted(QUrl::RemoveFragment) == source().adjusted(QUrl::RemoveFragment)) {
        scrollToAnchor(url.fragment());
        return;
    }
    loadPage(url);
}

QVariant ResourcePageView::loadResource(int type, const QUrl& name)
{
    // Everything a page names resolves against the page; only what lies in the folder is read.
    const QUrl url = source().isValid() ? source().resolved(name) : name;
    // Pictures and style sheets come here without passing loadPage(), so the folder test is
    // repeated; an invalid variant means there is no such resource.
    if (!isInsideRootFolder(url))
        return QVariant();
    return QTextBrowser::loadResource(type, url);
}
