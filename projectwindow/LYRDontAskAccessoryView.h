#pragma once
// The accessory of the output-folder question: one check box that, when ticked, makes the chosen folder
// the fixed output folder so the question is not asked again. Laid out by the form "DontAsk".
#include <QWidget>

class QCheckBox;

class LYRDontAskAccessoryView : public QWidget {
    Q_OBJECT
public:
    explicit LYRDontAskAccessoryView(QWidget* parent = nullptr);

    // Outlet: the check box (set when the form is loaded).
    QCheckBox* dontAskAgainButton = nullptr;

    // Runs once the form has connected the outlet: the box starts off.
    void awakeFromNib();
    bool dontAskAgain() const;
    void setDontAskAgain(bool dontAsk);

    // A new accessory loaded from the form, owned by the caller; null when the form cannot be loaded.
    static LYRDontAskAccessoryView* dontAskAccessoryView();
};
