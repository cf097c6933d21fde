#pragma once
// The About window: the product's version, a credits window and a button that opens the maker's web
// site. One shared instance owns the windows of the form "About", loaded the first time they are needed;
// the credits come from the same form and get a window of their own.
#include <QObject>
#include <QUrl>
#include <memory>

class QLabel;
class QPushButton;
class TAVOWindow;
namespace Ui {
class About;
}

class TAVOAboutWindow : public QObject {
    Q_OBJECT
public:
    static TAVOAboutWindow* sharedAboutWindow();
    TAVOAboutWindow();
    ~TAVOAboutWindow() override;

    // Null until the form has loaded.
    TAVOWindow* aboutWindow() const { return m_aboutWindow.get(); }
    QLabel* dataField() const;
    QLabel* versionField() const;
    QPushButton* visitButton() const;
    QPushButton* creditsButtonView() const;
    TAVOWindow* creditsWindow() const { return m_creditsWindow.get(); }
    bool isLoaded() const { return m_loaded; }

    // The maker's web address with "referrer=lyrwell" added to its query; empty when the information
    // property list names none.
    static QUrl visitURL();

public slots:
    // Loads the form when needed, centres the About window and brings it to the front.
    void Show();
    void aboutWindow_VisitQuoril();
    void setDataFieldStringValue(const QString& value);
    // Centres the credits window the first time in the run; brings it to the front when hidden.
    void creditsButton();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void awakeFromNib();
    // The About window closes: the credits window goes with it.
    void windowWillClose();

    std::unique_ptr<TAVOWindow> m_aboutWindow;
    std::unique_ptr<TAVOWindow> m_creditsWindow;
    std::unique_ptr<Ui::About> m_ui;
    bool m_loaded = false;
};
