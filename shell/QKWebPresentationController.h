#pragma once
// A fixed-size panel that presents one of the application's pages, loaded from the form
// "WebPresentation". One shared instance for the run. The panel shows pages of the application's
// resources only; a web address is handed to the user's browser instead, since the application carries
// no web engine.
#include "shell/ResourcePageView.h"

#include <QObject>
#include <QSize>
#include <memory>

class TAVOWindow;
namespace Ui {
class WebPresentation;
}

class QKWebPresentationController : public QObject {
    Q_OBJECT
public:
    static QKWebPresentationController* sharedWebPresentationController();
    ~QKWebPresentationController() override;

    // The shared instance's panel.
    static TAVOWindow* sharedWindow();
    // Forwards to the shared instance.
    static void presentURLWithWindowSize(const QString& url, const QSize& size, const QString& title);

    TAVOWindow* window() const { return m_window.get(); }
    ResourcePageView* webView() const;
    // Gives the panel that content size for good, sets the title, centres it, shows the page (never the
    // previous one) and brings the panel to the front. Pages load from the folder of the page presented.
    void presentURL(const QString& url, const QSize& size, const QString& title);
    // The panel closes: the page goes.
    void windowWillClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QKWebPresentationController();

    std::unique_ptr<TAVOWindow> m_window;
    std::unique_ptr<Ui::WebPresentation> m_ui;
};
