/*
 * Builds the accessory view from the form, hands it the check box and then resets it; a view
 * nobody takes goes with the controller.
 */
#include "projectwindow/LYRDontAskAccessoryController.h"

#include "projectwindow/LYRDontAskAccessoryView.h"
#include "ui_DontAsk.h"

#include <QCheckBox>
#include <utility>

LYRDontAskAccessoryController::LYRDontAskAccessoryController() = default;

LYRDontAskAccessoryController::~LYRDontAskAccessoryController()
{
    delete m_accessoryView;
}

bool LYRDontAskAccessoryController::loadForm()
{
    delete m_accessoryView;
    m_accessoryView = new LYRDontAskAccessoryView();
    Ui::DontAsk form;
    form.setupUi(m_accessoryView);
    m_accessoryView->dontAskAgainButton = form.dontAskAgainButton;
    // Must follow the assignment of the outlet: with the pointer still null the reset would do
    // nothing.
    m_accessoryView->awakeFromNib();
    return m_accessoryView->dontAskAgainButton != nullptr;
}

LYRDontAskAccessoryView* LYRDontAskAccessoryController::takeAccessoryView()
{
    return std::exchange(m_accessoryView, nullptr);
}
