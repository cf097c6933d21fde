#pragma once
// Looks after a popover's content view: just before the view is shown, the popover's frame (the view's
// parent; the view itself when it is the popover's window) is filled with the window colour of the
// view's palette. The view belongs to its Qt parent; the controller only watches it.
#include <QObject>
#include <QPointer>

class QWidget;

class QKPopoverViewController : public QObject {
    Q_OBJECT
public:
    explicit QKPopoverViewController(QObject* parent = nullptr);

    QWidget* view() const { return m_view; }
    void setView(QWidget* view);

    // Run as the view is about to be shown.
    void viewWillAppear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_view;
};
