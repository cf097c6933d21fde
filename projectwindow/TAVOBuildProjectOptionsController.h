#pragma once
// The Build Options window: how the open project's book is built (quality preset or custom quality,
// output kind, encoder, AAC pass-through, parts and their length). One shared window loaded from the form
// "BuildOptions" and kept for the program; all its settings live in one options dictionary with the keys
// of the user default "projectOptions". OK writes the dictionary to that user default (what new books
// start with) and into the current book, marking the project changed once per value that differs; Cancel
// writes neither. Main thread only.
//
// Keys of the options (numbers; integers stored as 64-bit): audioPassthrough (bool), audioDataRate (bit/s),
// audioChannels, audioSampleRate (Hz), preset (0 High, 10 Normal, 20 Low, -10 Custom Quality),
// audioFormat (0 music file, 10 audiobook, 11 podcast, 20 movie), audioEncoder (0 AAC, 10 HE-AAC),
// partsStyle (0, 5, 10, 20), partLength (double, hours) and, once known, canPassthrough (bool: whether the
// book's audio could pass through with the chosen encoder).
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <memory>

class LYRAudioBook;
class LYRAudioBookProject;
class LYROptionsWindowRun;
class QWidget;
class TAVOWindow;
namespace Ui { class BuildOptions; }

class TAVOBuildProjectOptionsController : public QObject {
    Q_OBJECT
public:
    // Quality preset tags.
    enum Preset : qint64 { PresetHigh = 0, PresetNormal = 10, PresetLow = 20, PresetCustom = -10 };

    // The one instance, loading its form on first use; null when the form cannot be loaded (the next call
    // tries again).
    static TAVOBuildProjectOptionsController* sharedController();
    ~TAVOBuildProjectOptionsController() override;

    // The window's own starting values, over which the user default is laid.
    static QVariantMap defaultOptions();
    // The dictionary the window shows and edits.
    const QVariantMap& options() const { return m_options; }

    // The project whose book the window edits (not owned); a document is followed at once by
    // syncFromDocument.
    void setDocument(LYRAudioBookProject* document);
    LYRAudioBookProject* document() const;

    // Takes the keys the user default holds, then shows them.
    void syncFromPreferences();
    // Stores a copy of the whole dictionary as the user default.
    void syncToPreferences();
    // Takes the book's values (the part length no longer than the maximum), then shows them.
    void syncFromDocument();
    // Sets each value that differs from the book's, in an order that leaves the book holding exactly the
    // options, marking the document changed once per value set.
    void syncToDocument();
    // Shows the options; a named preset's values are applied for the encoder, and the part length is kept
    // between one hour and the maximum.
    void syncInterface();
    // A named preset's bit rate, channels and sample rate for the encoder.
    void syncAudioOptions();
    // Shows the window modally (centred on the parent's window when given) until OK or Cancel; true for OK.
    bool run(QWidget* parent = nullptr);

    // Actions of the controls.
    void audio_Button();
    void audioPassthrough_Button();
    void audioFormat_Button();
    void audioEncoder_Button();
    void partsStyle_Button();
    void partsStyle_PartLength_Slider();
    void partsStyle_PartLength_Field();
    void buildOptions_Cancel_Button();
    void buildOptions_OK_Button();
    void buildOptions_Close();
    void buildOptions_Save();

    // The longest part in whole hours whose sample count fits in 32 bits, at the sample rate the parts
    // will have: the passed-through audio's when it passes through, else the options' rate. At least 1.
    qint32 maximumPartLength() const;
    // The upper end's label: "1 hour", "13 hours".
    static QString maximumPartLengthText(qint32 hours);
    // Whether the book's audio could pass through with the options' encoder; the book is left as it was.
    bool audioBookCanPassthroughAAC() const;

    TAVOWindow* window() const { return m_window; }
    Ui::BuildOptions* ui() const { return m_ui.get(); }

    // Stands in for the Custom Quality window in tests: given the encoder and the current values, answers
    // whether the user chose OK, with the chosen values written back. Empty: the real window.
    using CustomQualitySheet = std::function<bool(qint64 encoder, qint64* channels, qint64* dataRate, qint64* sampleRate)>;
    static void setCustomQualitySheet(CustomQualitySheet sheet);

private:
    TAVOBuildProjectOptionsController();
    bool awakeFromNib();
    LYRAudioBook* audioBook() const;
    qint64 intOption(const char* key) const;
    void setOption(const char* key, const QVariant& value) { m_options.insert(QLatin1String(key), value); }
    double partLengthOption() const;
    void setPartLengthFromControls(double hours);
    bool runCustomQuality(qint64* channels, qint64* dataRate, qint64* sampleRate);

    QPointer<LYRAudioBookProject> m_document;
    QVariantMap m_options;
    TAVOWindow* m_window = nullptr;
    std::unique_ptr<Ui::BuildOptions> m_ui;
    LYROptionsWindowRun* m_run = nullptr;
    // Set while the window changes its own controls, so that their signals are not taken for the user's.
    bool m_syncing = false;
};
