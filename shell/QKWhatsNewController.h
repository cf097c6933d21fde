#pragma once
// The what's-new window: the page "index.html" of the resource folder "whatsnew" in a window of its own.
// Links to other pages of that folder open in the window; web addresses open in the user's browser.
// One shared instance, whose window is loaded from the form "WhatsNew" and hidden, not destroyed, when
// closed.
#include "shell/ResourcePageView.h"

#include <QObject>
#include <memory>

class TAVOWindow;
namespace Ui {
class WhatsNew;
}

class QKWhatsNewController : public QObject, public ResourcePageViewDelegate {
    Q_OBJECT
public:
    static QKWhatsNewController* sharedWhatsNewController();
    ~QKWhatsNewController() override;

    TAVOWindow* window() const { return m_window.get(); }
    ResourcePageView* webView() const { return m_webView; }
    // The page the window shows.
    static QUrl indexPageURL();

    // Puts the page view into the window's content.
    void awakeFromNib();

    // The navigation policy: web addresses go to the browser and the window stays on its page.
    bool resourcePageViewShouldNavigate(ResourcePageView* view, const QUrl& url) override;
    // Logged; nothing is shown to the user.
    void resourcePageViewDidFailNavigation(ResourcePageView* view, const QUrl& url, const QString& error) override;

public slots:
    // Titles and centres the window, loads the page afresh and brings the window to the front.
    void showWhatsNew();

private:
    QKWhatsNewController();

    std::unique_ptr<TAVOWindow> m_window;
    std::unique_ptr<Ui::WhatsNew> m_ui;
    ResourcePageView* m_webView = nullptr;
};
