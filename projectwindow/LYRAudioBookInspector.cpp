#include "projectwindow/LYRAudioBookInspector.h"

#include "audiobook/LYRAudioBook.h"
#include "ui_Inspector.h"

#include <QVBoxLayout>

LYRAudioBookInspector::LYRAudioBookInspector(QWidget* parent) : QWidget(parent) {}

LYRAudioBookInspector::~LYRAudioBookInspector() = default;

bool LYRAudioBookInspector::awakeFromNib()
{
    if (m_ui)
        return false;
    auto* content = new QWidget(this);
    m_ui = std::make_unique<Ui::Inspector>();
    m_ui->setupUi(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    inspectSelection(0);
    return true;
}

void LYRAudioBookInspector::inspectSelection(qsizetype count)
{
    if (m_ui && count == 0)
        m_ui->inspector_Panes->setCurrentWidget(m_ui->nothing_View);
}
