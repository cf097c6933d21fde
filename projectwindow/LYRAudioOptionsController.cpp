/*
 * Keeps an encoder, a data rate, a channel count and a sample rate in step with the controls of a
 * form. populate() pushes the fields into the controls; syncInterface() goes the other way,
 * reading the controls, snapping the combination to one the encoder takes and writing it to both
 * controls and fields. A user's choice of rate or channels comes in through a handler that ends in
 * syncInterface(). awakeFromNib() has to come first, since it creates the form, the cell group and
 * the run object.
 */
#include "projectwindow/LYRAudioOptionsController.h"

#include "audiobook/LYRAudioFormats.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"
#include "projectwindow/LYROptionsWindowRun.h"
#include "ui_AudioOptions.h"
#include "views/TAVOWindow.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QStandardItemModel>

namespace {

LYRAudioOptionsController* g_shared = nullptr;

QList<qint64> dataRatesOf(qint64 encoder)
{
    return encoder == LYREncoderAAC ? LYRAACDataRates() : LYRHEAACDataRates();
}

QList<qint64> channelsOf(qint64 encoder, qint64 dataRate)
{
    return encoder == LYREncoderAAC ? LYRAACChannelsForDataRate(dataRate) : LYRHEAACChannelsForDataRate(dataRate);
}

QList<qint64> sampleRatesOf(qint64 encoder, qint64 dataRate, qint64 channels)
{
    return encoder == LYREncoderAAC ? LYRAACSampleRatesForDataRateAndChannels(dataRate, channels)
                                    : LYRHEAACSampleRatesForDataRateAndChannels(dataRate, channels);
}

} // namespace

LYRAudioOptionsController::LYRAudioOptionsController() = default;

LYRAudioOptionsController::~LYRAudioOptionsController()
{
    delete m_window;
    // A controller whose awakeFromNib() failed is deleted before loadShared() has stored it, so
    // the slot may not be its own.
    if (g_shared == this)
        g_shared = nullptr;
}

LYRAudioOptionsController* LYRAudioOptionsController::sharedController()
{
    return loadShared(g_shared);
}

bool LYRAudioOptionsController::awakeFromNib()
{
    m_window = new TAVOWindow(nullptr, Qt::Dialog);
    m_ui = std::make_unique<Ui::AudioOptions>();
    m_ui->setupUi(m_window);
    m_window->setWindowModality(Qt::ApplicationModal);
    TAVOWindow::setCancelButton(m_ui->audioOptions_Cancel_Button);

    // The form carries the tags: the sample rates as a list on the pop-up, the channel counts on the cells.
    QComboBox* sampleRates = m_ui->audioSampleRate_Button;
    // Tags pair with items by position. An item beyond the end of the tag list gets no data here,
    // and selectedTag() reads missing data as 0.
    const QStringList tags = sampleRates->property("itemTags").toString().split(u' ', Qt::SkipEmptyParts);
    for (int i = 0; i < sampleRates->count() && i < tags.size(); ++i)
        sampleRates->setItemData(i, tags.at(i).toLongLong());
    m_channelCells = new QButtonGroup(this);
    for (QRadioButton* cell : m_ui->audioChannels_Matrix->findChildren<QRadioButton*>())
        m_channelCells->addButton(cell, cell->property("tag").toInt());

    // activated and idClicked fire on user actions only, so the setCurrentIndex() and setChecked()
    // calls in populate() and syncInterface() do not come back into these handlers.
    connect(m_ui->audioDataRate_Button, &QComboBox::activated, this, [this] { audioOptions_DataRate_Button(); });
    connect(m_ui->audioSampleRate_Button, &QComboBox::activated, this, [this] { audioOptions_SampleRate_Button(); });
    connect(m_channelCells, &QButtonGroup::idClicked, this, [this] { audioOptions_Channels_Matrix(); });
    connect(m_ui->audioOptions_OK_Button, &QPushButton::clicked, this, [this] { audioOptions_OK_Button(); });
    connect(m_ui->audioOptions_Cancel_Button, &QPushButton::clicked, this, [this] { audioOptions_Cancel_Button(); });
    m_run = new LYROptionsWindowRun(m_window, this);
    // Comes last because it needs the item data and the cell group made above. The call is virtual
    // and reaches a subclass's version, which it would not do from the base constructor.
    syncFromPreferences();
    return true;
}

void LYRAudioOptionsController::setTitle(const QString& title)
{
    if (m_window)
        m_window->setWindowTitle(title);
}

QString LYRAudioOptionsController::title() const
{
    return m_window ? m_window->windowTitle() : QString();
}

void LYRAudioOptionsController::syncFromPreferences()
{
    const QVariantMap options =
        platform::UserDefaults::standard().objectForKey(platform::UserDefaultKeys::projectOptions).toMap();
    // A key missing from the stored map leaves its field as it was, in a fresh controller the
    // default, such as 128000 for the data rate.
    const auto take = [&options](const char* key, qint64& value) {
        const QVariant stored = options.value(QLatin1String(key));
        if (stored.isValid())
            value = stored.toLongLong();
    };
    take("audioEncoder", m_audioEncoder);
    take("audioDataRate", m_dataRate);
    take("audioSampleRate", m_sampleRate);
    take("audioChannels", m_channels);
    populate();
    syncInterface();
}

qint64 LYRAudioOptionsController::selectedTag(const QComboBox* button)
{
    return button->currentIndex() < 0 ? 0 : button->currentData().toLongLong();
}

void LYRAudioOptionsController::selectItemWithTag(QComboBox* button, qint64 tag)
{
    // findData() answers -1 for a tag that is not listed, which leaves the pop-up without a
    // selection; selectedTag() then gives 0.
    button->setCurrentIndex(button->findData(tag));
}

void LYRAudioOptionsController::fillDataRates()
{
    // Titled in kbit/s, tagged in bit/s; left alone when it already lists the encoder's rates, so that a
    // choice from the list does not rebuild the list it came from.
    QComboBox* button = m_ui->audioDataRate_Button;
    const QList<qint64> rates = dataRatesOf(m_audioEncoder);
    QList<qint64> listed;
    for (int i = 0; i < button->count(); ++i)
        listed.append(button->itemData(i).toLongLong());
    if (listed == rates)
        return;
    // Clearing drops the selection, and adding to the empty list selects its first item, so both
    // callers select the wanted rate again right after. A rate of 128000 is titled "128"; the
    // division drops any remainder.
    button->clear();
    for (qint64 rate : rates)
        button->addItem(QString::number(rate / 1000), rate);
}

void LYRAudioOptionsController::populate()
{
    if (!m_ui)
        return;
    // Snaps the fields in place. The three controls must then be set before the syncInterface() at
    // the end, because that reads the controls and overwrites the fields with the result.
    LYRSnapToValidEncoderSetting(m_audioEncoder, &m_dataRate, &m_channels, &m_sampleRate);
    fillDataRates();
    selectItemWithTag(m_ui->audioDataRate_Button, m_dataRate);
    if (QAbstractButton* cell = m_channelCells->button(int(m_channels)))
        cell->setChecked(true);
    selectItemWithTag(m_ui->audioSampleRate_Button, m_sampleRate);
    syncInterface();
}

void LYRAudioOptionsController::syncInterface()
{
    if (!m_ui)
        return;
    // Starts from the controls, not the fields: a value given to a setter but not yet shown by
    // populate() is lost here. The encoder has no control, so its field is used directly.
    qint64 dataRate = selectedTag(m_ui->audioDataRate_Button);
    qint64 channels = m_channelCells->checkedId() < 0 ? 0 : m_channelCells->checkedId();
    qint64 sampleRate = selectedTag(m_ui->audioSampleRate_Button);
    LYRSnapToValidEncoderSetting(m_audioEncoder, &dataRate, &channels, &sampleRate);

    fillDataRates();
    selectItemWithTag(m_ui->audioDataRate_Button, dataRate);

    // The data rate decides the channel counts, and both together decide the sample rates, so each
    // list is asked for with the snapped values.
    const QList<qint64> allowedChannels = channelsOf(m_audioEncoder, dataRate);
    for (QAbstractButton* cell : m_channelCells->buttons())
        cell->setEnabled(allowedChannels.contains(m_channelCells->id(cell)));
    if (QAbstractButton* cell = m_channelCells->button(int(channels)))
        cell->setChecked(true);

    // The pop-up's menu does not enable its items by itself: the model's flags decide.
    QComboBox* sampleRates = m_ui->audioSampleRate_Button;
    const QList<qint64> allowedRates = sampleRatesOf(m_audioEncoder, dataRate, channels);
    if (auto* model = qobject_cast<QStandardItemModel*>(sampleRates->model())) {
        for (int i = 0; i < sampleRates->count(); ++i)
            if (QStandardItem* item = model->item(i))
                item->setEnabled(allowedRates.contains(sampleRates->itemData(i).toLongLong()));
    }
    selectItemWithTag(sampleRates, sampleRate);

    // The values follow what is shown, so a caller never reads back a combination the encoder refuses.
    m_dataRate = dataRate;
    m_channels = channels;
    m_sampleRate = sampleRate;
}

bool LYRAudioOptionsController::run(QWidget* parent)
{
    if (!m_run)
        return false;
    populate();
    syncInterface();
    // The result is the number given to stop(): 1 from OK, 0 from Cancel. The handlers change the
    // fields while the window is open and Cancel does not restore them, so they are meant to be
    // read only after true.
    return m_run->run(parent, m_ui->audioDataRate_Button) == 1;
}

void LYRAudioOptionsController::audioOptions_Cancel_Button()
{
    m_run->stop(0);
}

void LYRAudioOptionsController::audioOptions_OK_Button()
{
    m_run->stop(1);
}

void LYRAudioOptionsController::audioOptions_DataRate_Button()
{
    m_dataRate = selectedTag(m_ui->audioDataRate_Button);
    syncInterface();
}

void LYRAudioOptionsController::audioOptions_Channels_Matrix()
{
    m_channels = m_channelCells->checkedId();
    syncInterface();
}

void LYRAudioOptionsController::audioOptions_SampleRate_Button()
{
    m_sampleRate = selectedTag(m_ui->audioSampleRate_Button);
    syncInterface();
}

void LYRAudioOptionsController::audioOptions_Close()
{
    // Only orders the window out; unlike the OK and Cancel handlers it passes no result to the
    // run.
    if (m_window)
        m_window->orderOut();
}
