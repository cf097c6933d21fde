#pragma once
// Models and windows for the list view tests: a table model of text cells, a tree model, a window that
// holds a view and is shown (editing needs a visible window), and waiting for the event loop.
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

// Two top-level items "A" and "B"; A holds "A1" (which holds "A1x") and "A2"; B holds "B1".
inline std::unique_ptr<QStandardItemModel> makeTreeModel()
{
    auto model = std::make_unique<QStandardItemModel>(0, 2);
    model->setHorizontalHeaderLabels({QStringLiteral("name"), QStringLiteral("length")});
    auto row = [](const QString& name) {
        return QList<QStandardItem*>{new QStandardItem(name), new QStandardItem(QStringLiteral("00:00:0%1").arg(name.size()))};
    };
    auto a = row(QStringLiteral("A"));
    auto a1 = row(QStringLiteral("A1"));
    a1.first()->appendRow(row(QStringLiteral("A1x")));
    a.first()->appendRow(a1);
    a.first()->appendRow(row(QStringLiteral("A2")));
    auto b = row(QStringLiteral("B"));
    b.first()->appendRow(row(QStringLiteral("B1")));
    model->appendRow(a);
    model->appendRow(b);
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
