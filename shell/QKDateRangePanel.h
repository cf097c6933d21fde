#pragma once
// A small panel that asks for a date range: From and To date fields, each with its calendar button, and
// OK. It runs application-modally, centred, and answers whether OK ended it (Escape or closing the panel
// answer no); while it is up, a change of its size keeps its centre.
#include "views/TAVOWindow.h"

#include <QDateTime>

class QPushButton;
class TAVOChiseledTextField;
class TAVOTextDatePicker;

class QKDateRangePanel : public TAVOWindow, public TAVOWindowDelegate {
    Q_OBJECT
public:
    // The panel is centred when it runs, whatever the origin. Invalid dates stand for now.
    QKDateRangePanel(QPoint origin, const QDateTime& fromDate, const QDateTime& toDate);
    ~QKDateRangePanel() override;

    TAVOTextDatePicker* fromObject() const { return m_fromObject; }
    TAVOTextDatePicker* toObject() const { return m_toObject; }
    QPushButton* okButton() const { return m_okButton; }

    // An invalid date is kept as the current date and time.
    void setFromDate(const QDateTime& date);
    QDateTime fromDate() const { return m_fromDate; }
    void setToDate(const QDateTime& date);
    QDateTime toDate() const { return m_toDate; }

    // Nothing to translate beyond the texts the panel is built with.
    void internationalize() {}
    // Shows the dates, runs the panel and answers true after OK; the dates are then read back.
    bool run();

    std::optional<QRect> windowShouldChangeFrame(TAVOWindow* window, const QRect& proposed) override;

public slots:
    void OK_Button();

private:
    void initInterfaceAtOrigin(QPoint origin);

    TAVOTextDatePicker* m_fromObject = nullptr;
    TAVOTextDatePicker* m_toObject = nullptr;
    TAVOChiseledTextField* m_fromLabel = nullptr;
    TAVOChiseledTextField* m_toLabel = nullptr;
    QPushButton* m_okButton = nullptr;
    QDateTime m_fromDate;
    QDateTime m_toDate;
};
