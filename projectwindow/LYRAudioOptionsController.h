#pragma once
// The Audio Options window: a custom bit rate, channel count and sample rate that together are valid for
// the chosen encoder. The bit-rate pop-up lists only the encoder's rates; the channel choices and sample
// rates that the chosen rate does not allow are greyed out. One shared window per class, loaded from the
// form "AudioOptions" and run modally; the caller sets the values, runs it and on OK reads them back. The
// window itself stores nothing. Main thread only.
#include <QObject>
#include <QString>
#include <memory>

class QButtonGroup;
class QComboBox;
class LYROptionsWindowRun;
class QWidget;
class TAVOWindow;
namespace Ui { class AudioOptions; }

class LYRAudioOptionsController : public QObject {
    Q_OBJECT
public:
    // The one instance, loading its form on first use; null when the form cannot be loaded (the next
    // call tries again).
    static LYRAudioOptionsController* sharedController();
    ~LYRAudioOptionsController() override;

    // The setters change no control; run() shows the values. Encoder 0 is AAC, any other value HE-AAC.
    void setAudioEncoder(qint64 encoder) { m_audioEncoder = encoder; }
    qint64 audioEncoder() const { return m_audioEncoder; }
    // Bits per second.
    void setDataRate(qint64 dataRate) { m_dataRate = dataRate; }
    qint64 dataRate() const { return m_dataRate; }
    void setChannels(qint64 channels) { m_channels = channels; }
    qint64 channels() const { return m_channels; }
    // Hz.
    void setSampleRate(qint64 sampleRate) { m_sampleRate = sampleRate; }
    qint64 sampleRate() const { return m_sampleRate; }
    void setTitle(const QString& title);
    QString title() const;

    // Takes the values the user defaults hold, then shows them.
    virtual void syncFromPreferences();
    // Shows the stored values, moved to the nearest valid setting of the encoder.
    void populate();
    // Reads the controls, moves them to a valid setting, rebuilds the bit-rate list and enables only the
    // channel counts and sample rates the bit rate allows; the values follow the controls.
    void syncInterface();
    // Shows the values, runs the window modally (centred on the parent's window when given) and answers
    // true when OK ended it.
    bool run(QWidget* parent = nullptr);

    void audioOptions_Cancel_Button();
    void audioOptions_OK_Button();
    void audioOptions_DataRate_Button();
    void audioOptions_Channels_Matrix();
    void audioOptions_SampleRate_Button();
    void audioOptions_Close();

    TAVOWindow* window() const { return m_window; }
    Ui::AudioOptions* ui() const { return m_ui.get(); }
    // The matrix's cells, their ids being their channel counts.
    QButtonGroup* channelCells() const { return m_channelCells; }

protected:
    LYRAudioOptionsController();
    // Loads the form and connects it; then the subclass's syncFromPreferences runs.
    bool awakeFromNib();
    // Loads the instance of a class: made, woken, kept; deleted and null when the form does not load.
    template <class Controller>
    static Controller* loadShared(Controller*& slot);

private:
    void fillDataRates();
    static qint64 selectedTag(const QComboBox* button);
    static void selectItemWithTag(QComboBox* button, qint64 tag);

    qint64 m_audioEncoder = 0;
    qint64 m_dataRate = 128000;
    qint64 m_channels = 2;
    qint64 m_sampleRate = 44100;

    TAVOWindow* m_window = nullptr;
    std::unique_ptr<Ui::AudioOptions> m_ui;
    QButtonGroup* m_channelCells = nullptr;
    LYROptionsWindowRun* m_run = nullptr;
};

template <class Controller>
Controller* LYRAudioOptionsController::loadShared(Controller*& slot)
{
    if (!slot) {
        auto* instance = new Controller;
        if (!instance->awakeFromNib()) {
            delete instance;
            return nullptr;
        }
        // The window lives for the program.
        slot = instance;
    }
    return slot;
}
