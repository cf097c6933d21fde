/*
 * Refits the tab view whenever its current page changes, leaving the measuring to
 * TAVONSTabViewAdditions.
 */
#include "controls/TAVOAutosizingTabView.h"

#include "controls/TAVONSTabViewAdditions.h"

TAVOAutosizingTabView::TAVOAutosizingTabView(QWidget* parent) : QTabWidget(parent)
{
    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Expanding);
    // sizePolicy() returned a copy, so the change takes effect only once it is set back.
    setSizePolicy(policy);
    // A tab chosen by the user is selected as any other.
    connect(this, &QTabWidget::currentChanged, this, [this] { resizeToFitContent(); });
}

void TAVOAutosizingTabView::selectTabViewItem(QWidget* page)
{
    if (indexOf(page) < 0)
        return;
    // Selecting the page that is already current emits no currentChanged, so the fit is called
    // directly.
    if (currentWidget() == page)
        resizeToFitContent();
    else
        setCurrentWidget(page); // currentChanged fits
}

void TAVOAutosizingTabView::resizeToFitContent()
{
    TAVONSTabViewAdditions::resizeToFitContent(this);
}

void TAVOAutosizingTabView::resizeToFitContentXY()
{
    TAVONSTabViewAdditions::resizeToFitContentXY(this);
}
