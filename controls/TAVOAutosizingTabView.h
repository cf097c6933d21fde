#pragma once
// A tab view that, every time a tab is selected (by click, key or code), fits its window's height to
// the selected page's controls with fixed margins: 15 points above the highest, 20 below the lowest.
// It grows and shrinks with its window.
#include <QTabWidget>

class TAVOAutosizingTabView : public QTabWidget {
    Q_OBJECT
public:
    explicit TAVOAutosizingTabView(QWidget* parent = nullptr);

    void selectTabViewItem(QWidget* page);
    void resizeToFitContent();
    void resizeToFitContentXY();
};
