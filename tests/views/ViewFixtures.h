#pragma once
// Models and windows for the list view tests: a table model of text cells, a window that holds a view
// and is shown (editing needs a visible window), and waiting for the event loop.
#include <QApplication>
#include <QStandardItemModel>
#include <QTest>
#include <QWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// rows × columns cells "r<row>c<column>", column titles "C<column>".
inline std::unique_ptr<QStandardItemModel> makeTableModel(int rows, int columns)
{
    auto model = std::make_unique<QStandardItemModel>(rows, columns);
    for (int c = 0; c < columns; ++c)
        model->setHorizontalHeaderItem(c, new QStandardItem(QStringLiteral("C%1").arg(c)));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            model->setItem(r, c, new QStandardItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
    return model;
}

// A top-level window around one view, shown and active.
class HostWindow {
public:
    explicit HostWindow(QWidget* view, QSize size = QSize(400, 300))
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(size);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        view->setFocus();
        QApplication::processEvents();
    }
    QWidget window;
};
