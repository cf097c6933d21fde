/*
 * Reads and sets the one check box through its outlet, and makes a loaded view by way of a
 * short-lived controller.
 */
#include "projectwindow/LYRDontAskAccessoryView.h"

#include "projectwindow/LYRDontAskAccessoryController.h"

#include <QCheckBox>

LYRDontAskAccessoryView::LYRDontAskAccessoryView(QWidget* parent) : QWidget(parent) {}

void LYRDontAskAccessoryView::awakeFromNib()
{
    setDontAskAgain(false);
}

bool LYRDontAskAccessoryView::dontAskAgain() const
{
    return dontAskAgainButton && dontAskAgainButton->isChecked();
}

void LYRDontAskAccessoryView::setDontAskAgain(bool dontAsk)
{
    if (dontAskAgainButton)
        dontAskAgainButton->setChecked(dontAsk);
}

LYRDontAskAccessoryView* LYRDontAskAccessoryView::dontAskAccessoryView()
{
    LYRDontAskAccessoryController controller;
    if (!controller.loadForm())
        return nullptr;
    // Taken before the controller goes out of scope, as its destructor would otherwise delete the
    // view being returned.
    return controller.takeAccessoryView();
}
