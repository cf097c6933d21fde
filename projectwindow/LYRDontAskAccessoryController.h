#pragma once
// The owner of the form "DontAsk" while it loads; it hands the loaded accessory view on.
#include <QObject>

class LYRDontAskAccessoryView;

class LYRDontAskAccessoryController : public QObject {
    Q_OBJECT
public:
    LYRDontAskAccessoryController();
    ~LYRDontAskAccessoryController() override;

    // Loads the form with this controller as owner; false when it cannot be loaded.
    bool loadForm();
    // Outlet: the loaded view, until takeAccessoryView() hands it over.
    LYRDontAskAccessoryView* accessoryView() const { return m_accessoryView; }
    // The view for the caller to own; the controller no longer deletes it.
    LYRDontAskAccessoryView* takeAccessoryView();

private:
    LYRDontAskAccessoryView* m_accessoryView = nullptr;
};
