#pragma once
// The project window's page switch: segments side by side, exactly one selected, each with a tag.
// Selecting a segment by click or by setCurrentIndex emits currentChanged.
#include <QButtonGroup>
#include <QRect>
#include <QVariant>
#include <QWidget>

class QAbstractButton;

class LYRPageSegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit LYRPageSegmentedControl(QWidget* parent = nullptr);

    int addTab(const QString& title);
    int count() const { return int(m_group.buttons().size()); }
    void setTabData(int index, const QVariant& tag);
    QVariant tabData(int index) const;
    QRect tabRect(int index) const;
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);

signals:
    void currentChanged(int index);

private:
    void markSelected();

    QButtonGroup m_group;
    int m_current = -1;
};
