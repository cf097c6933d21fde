#include "shell/QKUpdateCheckNotesView.h"

#include "platform/apps/DesktopServices.h"
#include "shell/QKReadableLinks.h"

QKUpdateCheckNotesView::QKUpdateCheckNotesView(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &QKUpdateCheckNotesView::openLink);
    QKKeepLinksReadable(this);
}

QVariant QKUpdateCheckNotesView::loadResource(int /*type*/, const QUrl& /*name*/)
{
    // Notes from the network must not make the program read local files (a device file would never
    // end) or reach other addresses. An empty answer rather than none: for none the document reads
    // local files itself.
    return QByteArray();
}

bool QKUpdateCheckNotesView::isOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

void QKUpdateCheckNotesView::openLink(const QUrl& url)
{
    if (isOpenableLink(url))
        platform::DesktopServices::shared().workspace->openURL(url);
}
