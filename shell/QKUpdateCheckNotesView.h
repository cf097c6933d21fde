#pragma once
// The release notes of an offered update: HTML from the feed, shown as rich text. Nothing the notes name
// is loaded (no images, style sheets or files, from the disk or the network), and a link opens in the
// desktop's browser only when it is a web address.
#include <QTextBrowser>

class QKUpdateCheckNotesView : public QTextBrowser {
    Q_OBJECT
public:
    explicit QKUpdateCheckNotesView(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;
    // True for the links that open: http and https addresses.
    static bool isOpenableLink(const QUrl& url);

private:
    void openLink(const QUrl& url);
};
