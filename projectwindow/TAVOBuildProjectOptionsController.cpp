/*
 * Runs the modal window in which a project's build options are chosen. Its state is one map,
 * m_options, which starts from the defaults, takes the stored preferences when the window is built
 * and the book's values when a document is set. A control's action changes the map and in most
 * cases calls syncInterface(), which settles the values that depend on others and shows the map
 * again; m_syncing keeps those changes from coming back as input. OK writes the map to the
 * preferences and the book, Cancel writes nothing. setDocument() has to precede run() for the book
 * to be shown and changed.
 */
#include "projectwindow/TAVOBuildProjectOptionsController.h"

#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookFile.h"
#include "audiobook/LYRAudioFormats.h"
#include "audiobook/LYRComposition.h"
#include "foundation/QKGeometry.h"
#include "controls/QKPopUpButton.h"
#include "foundation/QKTimeIntervalFormatter.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"
#include "projectwindow/LYRAudioOptionsController.h"
#include "projectwindow/LYROptionsWindowRun.h"
#include "shell/LYRAudioBookProject.h"
#include "ui_BuildOptions.h"
#include "views/TAVOWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Set once awakeFromNib() has succeeded and cleared by that instance's destructor.
TAVOBuildProjectOptionsController* g_shared = nullptr;
// When set, it answers for the custom quality in place of the LYRAudioOptionsController window.
TAVOBuildProjectOptionsController::CustomQualitySheet g_customQualitySheet;

// The keys the window reads from the user default, in the order of the dictionary's table.
const char* const kPreferenceKeys[] = {"audioPassthrough", "audioDataRate", "audioChannels", "audioSampleRate", "preset",
                                       "audioFormat", "audioEncoder", "partsStyle", "partLength"};

struct Item {
    const char* title;
    qint64 tag;
};

// The pop-ups' items: the tags are the option codes; a null title is a separator.
const Item kPresetItems[] = {{"High", 0}, {"Normal", 10}, {"Low", 20}, {nullptr, 0}, {"Custom Quality…", -10}};
constexpr qint64 formatTag(LYRAudioBook::AudioFormat format)
{
    return qToUnderlying(format);
}
const Item kFormatItems[] = {{"Audiobook (.m4b)", formatTag(LYRAudioBook::AudioFormat::Audiobook)},
                             {"Podcast (.m4b)", formatTag(LYRAudioBook::AudioFormat::Podcast)},
                             {"Music (.m4a)", formatTag(LYRAudioBook::AudioFormat::MusicFile)},
                             {"Movie (.mov)", formatTag(LYRAudioBook::AudioFormat::Movie)}};
const Item kEncoderItems[] = {{"AAC", 0}, {"HE-AAC", 10}};
// The codes are compared by number elsewhere: syncInterface() disables the length controls for 20,
// where the chapters alone decide the parts.
const Item kPartsStyleItems[] = {{"Up to the part length, split between files", 0},
                                 {"Up to the part length, split between chapters", 5},
                                 {"Equal parts of about the part length", 10},
                                 {"One part per chapter", 20}};

// The named presets by encoder: bit rate, channels, sample rate.
struct PresetRow {
    qint64 encoder, preset, dataRate, channels, sampleRate;
};
// One row for each pair of an offered encoder and a named preset. Custom Quality has no row, so a
// lookup for it changes no rates. A new encoder or named preset needs its rows here, or choosing
// it would leave the previous rates standing.
const PresetRow kPresets[] = {
    {0, 0, 128000, 2, 44100}, {0, 10, 64000, 1, 32000}, {0, 20, 32000, 1, 22050},
    {10, 0, 80000, 2, 44100}, {10, 10, 40000, 1, 32000}, {10, 20, 20000, 1, 22050},
};

// The item tables hold plain text and the helpers here are no members, so the controller's
// translation context is borrowed.
QString tr(const char* text)
{
    return TAVOBuildProjectOptionsController::tr(text);
}

// Taking the array by reference keeps its length, so a table can grow without a count to maintain.
template <size_t N>
void fill(QKPopUpButton* button, const Item (&items)[N])
{
    button->clear();
    for (const Item& item : items) {
        if (item.title)
            button->addItemWithTag(tr(item.title), item.tag);
        else
            button->addSeparator();
    }
}

// Separators are passed over because they carry a tag too: the one in kPresetItems has 0, the same
// as High.
template <size_t N>
bool offers(const Item (&items)[N], qint64 tag)
{
    for (const Item& item : items)
        if (item.title && item.tag == tag)
            return true;
    return false;
}

// An integer of a stored value, when it is one.
std::optional<qint64> integerOf(const QVariant& value)
{
    // A failed conversion yields 0, which is also a valid code; the flag tells the two apart.
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

// Builds nothing yet: the window and its controls come from awakeFromNib(), which can report
// failure where a constructor could not.
TAVOBuildProjectOptionsController::TAVOBuildProjectOptionsController() = default;

TAVOBuildProjectOptionsController::~TAVOBuildProjectOptionsController()
{
    delete m_window;
    // An instance that was never published must leave the shared pointer alone. Once the published
    // one goes, the next sharedController() builds another.
    if (g_shared == this)
        g_shared = nullptr;
}

// Builds the window on the first call. The pointer is set only after awakeFromNib() succeeds, so a
// failure returns null and the next call tries again.
TAVOBuildProjectOptionsController* TAVOBuildProjectOptionsController::sharedController()
{
    if (!g_shared) {
        auto* instance = new TAVOBuildProjectOptionsController;
        if (!instance->awakeFromNib()) {
            delete instance;
            return nullptr;
        }
        // The window lives for the program.
        g_shared = instance;
    }
    return g_shared;
}

// An empty function brings back the real custom quality window.
void TAVOBuildProjectOptionsController::setCustomQualitySheet(CustomQualitySheet sheet)
{
    g_customQualitySheet = std::move(sheet);
}

// The rates equal the High row for AAC in kPresets, and 12 hours fits under the 13 that 44100
// allows. "canPassthrough" is left out and so reads as false until a book has answered, which
// keeps the pass-through controls hidden.
QVariantMap TAVOBuildProjectOptionsController::defaultOptions()
{
    return {
        {QStringLiteral("audioPassthrough"), true},       {QStringLiteral("audioDataRate"), qint64(128000)},
        {QStringLiteral("audioChannels"), qint64(2)},     {QStringLiteral("audioSampleRate"), qint64(44100)},
        {QStringLiteral("preset"), qint64(PresetHigh)},    {QStringLiteral("audioFormat"), formatTag(LYRAudioBook::AudioFormat::Audiobook)},
        {QStringLiteral("audioEncoder"), qint64(0)},      {QStringLiteral("partsStyle"), qint64(0)},
        {QStringLiteral("partLength"), 12.0},
    };
}

bool TAVOBuildProjectOptionsController::awakeFromNib()
{
    // The defaults come first because syncFromPreferences() overwrites only the keys it finds
    // usable; the rest must already have a value.
    m_options = defaultOptions();
    m_window = new TAVOWindow(nullptr, Qt::Dialog);
    m_ui = std::make_unique<Ui::BuildOptions>();
    m_ui->setupUi(m_window);
    m_window->setWindowModality(Qt::ApplicationModal);
    TAVOWindow::setCancelButton(m_ui->buildOptions_Cancel_Button);

    // The items have to exist before syncFromPreferences() below, which ends by selecting them by
    // tag.
    fill(m_ui->audio_Button, kPresetItems);
    fill(m_ui->audioFormat_Button, kFormatItems);
    fill(m_ui->audioEncoder_Button, kEncoderItems);
    fill(m_ui->partsStyle_Button, kPartsStyleItems);
    // The description sits under the quality it describes, a little smaller.
    QFont small = m_ui->audioDescription_Field->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_ui->audioDescription_Field->setFont(small);
    m_ui->audioPassthroughLabel_Field->setFont(small);

    const Ui::BuildOptions& ui = *m_ui;
    // activated and clicked are sent for the user's actions, not for selections or check marks set
    // by code, so these connections need no guard against syncInterface().
    connect(ui.audio_Button, &QComboBox::activated, this, [this] { audio_Button(); });
    connect(ui.audioPassthrough_Button, &QCheckBox::clicked, this, [this] { audioPassthrough_Button(); });
    connect(ui.audioFormat_Button, &QComboBox::activated, this, [this] { audioFormat_Button(); });
    connect(ui.audioEncoder_Button, &QComboBox::activated, this, [this] { audioEncoder_Button(); });
    connect(ui.partsStyle_Button, &QComboBox::activated, this, [this] { partsStyle_Button(); });
    // valueChanged is also sent when code moves the slider or its range, so a change made while
    // syncing has to be ignored here.
    connect(ui.partsStyle_PartLength_Slider, &QSlider::valueChanged, this, [this] {
        if (!m_syncing)
            partsStyle_PartLength_Slider();
    });
    // Sent on Return and when the focus leaves the field, which syncInterface() may cause by
    // disabling it; the flag keeps that from being read as an entry.
    connect(ui.partsStyle_PartLength_Field, &QLineEdit::editingFinished, this, [this] {
        if (!m_syncing)
            partsStyle_PartLength_Field();
    });
    connect(ui.buildOptions_OK_Button, &QPushButton::clicked, this, [this] { buildOptions_OK_Button(); });
    connect(ui.buildOptions_Cancel_Button, &QPushButton::clicked, this, [this] { buildOptions_Cancel_Button(); });
    m_run = new LYROptionsWindowRun(m_window, this);
    syncFromPreferences();
    return true;
}

// --- Options ----------------------------------------------------------------------------------------------

qint64 TAVOBuildProjectOptionsController::intOption(const char* key) const
{
    return m_options.value(QLatin1String(key)).toLongLong();
}

// In hours, with fractions: 12.25 is twelve hours and a quarter.
double TAVOBuildProjectOptionsController::partLengthOption() const
{
    return m_options.value(QStringLiteral("partLength")).toDouble();
}

LYRAudioBook* TAVOBuildProjectOptionsController::audioBook() const
{
    return m_document ? m_document->audioBook().get() : nullptr;
}

LYRAudioBookProject* TAVOBuildProjectOptionsController::document() const
{
    return m_document;
}

// A null document leaves the options as they stand. OK then reaches the preferences alone.
void TAVOBuildProjectOptionsController::setDocument(LYRAudioBookProject* document)
{
    m_document = document;
    if (document)
        syncFromDocument();
}

// Lays the stored values over the current options; a key that is missing or unusable leaves its
// option unchanged. "canPassthrough" is not among the keys read: it belongs to a particular book,
// though syncToPreferences() stores it with the rest of the map.
void TAVOBuildProjectOptionsController::syncFromPreferences()
{
    const QVariantMap stored =
        platform::UserDefaults::standard().objectForKey(platform::UserDefaultKeys::projectOptions).toMap();
    for (const char* key : kPreferenceKeys) {
        const QString name = QLatin1String(key);
        const QVariant value = stored.value(name);
        if (!value.isValid())
            continue;
        if (name == QLatin1String("audioPassthrough")) {
            setOption(key, value.toBool());
        } else if (name == QLatin1String("partLength")) {
            // Infinity and NaN are refused here. The range is left to syncInterface(), which knows
            // the maximum.
            bool ok = false;
            const double hours = value.toDouble(&ok);
            if (ok && std::isfinite(hours))
                setOption(key, hours);
        } else if (const std::optional<qint64> n = integerOf(value)) {
            // A code the window does not offer would leave its pop-up showing nothing: the value is kept.
            const bool offered = name == QLatin1String("preset") ? offers(kPresetItems, *n)
                               : name == QLatin1String("audioFormat") ? offers(kFormatItems, *n)
                               : name == QLatin1String("audioEncoder") ? offers(kEncoderItems, *n)
                               : name == QLatin1String("partsStyle") ? offers(kPartsStyleItems, *n)
                                                                      : true;
            // Rates and channels are taken unchecked, since syncInterface() settles them. Stored
            // preset 10 with encoder 0 and a data rate of 128000 ends at 64000, from the preset's
            // row; a custom quality is snapped if the encoder would refuse it.
            if (offered)
                setOption(key, *n);
        }
    }
    syncInterface();
}

void TAVOBuildProjectOptionsController::syncToPreferences()
{
    platform::UserDefaults::standard().setObject(platform::UserDefaultKeys::projectOptions, QVariantMap(m_options));
}

// Without a book the options keep what the defaults and preferences gave them.
void TAVOBuildProjectOptionsController::syncFromDocument()
{
    LYRAudioBook* book = audioBook();
    if (!book)
        return;
    setOption("canPassthrough", book->canPassthroughAAC());
    setOption("audioChannels", qint64(book->audioChannels()));
    setOption("audioDataRate", qint64(book->audioDataRate()));
    setOption("audioSampleRate", qint64(book->audioSampleRate()));
    setOption("audioPassthrough", book->audioPassthrough());
    setOption("audioFormat", qint64(qToUnderlying(book->audioFormat())));
    setOption("audioEncoder", qint64(book->audioEncoder()));
    setOption("preset", qint64(book->audioPreset()));
    setOption("partsStyle", qint64(book->partsStyle()));
    // Stays last: maximumPartLength() reads the sample rate and both pass-through options, which
    // must already be this book's.
    setOption("partLength", std::min(book->partLength(), double(maximumPartLength())));
    syncInterface();
}

void TAVOBuildProjectOptionsController::syncToDocument()
{
    LYRAudioBook* book = audioBook();
    if (!book)
        return;
    // Each setter runs only for a value that differs from the book's at that moment: the encoder setter
    // re-applies the book's preset and the preset setter sets its rates and turns pass-through on, so the
    // explicit values after them leave the book holding exactly the options.
    const auto change = [this](bool differs, const std::function<void()>& set) {
        if (!differs)
            return;
        // The document is told of the change just before the setter runs. When every option equals
        // the book's, OK leaves its change count untouched.
        if (m_document)
            m_document->updateChangeCount(true);
        set();
    };
    const auto format = LYRAudioBook::AudioFormat(intOption("audioFormat"));
    change(book->audioFormat() != format, [&] { book->setAudioFormat(format); });
    const qint32 encoder = qint32(intOption("audioEncoder"));
    change(book->audioEncoder() != encoder, [&] { book->setAudioEncoder(encoder); });
    const qint32 preset = qint32(intOption("preset"));
    change(book->audioPreset() != preset, [&] { book->setAudioPreset(preset); });
    const qint32 channels = qint32(intOption("audioChannels"));
    change(book->audioChannels() != channels, [&] { book->setAudioChannels(channels); });
    const qint32 dataRate = qint32(intOption("audioDataRate"));
    change(book->audioDataRate() != dataRate, [&] { book->setAudioDataRate(dataRate); });
    const qint32 sampleRate = qint32(intOption("audioSampleRate"));
    change(book->audioSampleRate() != sampleRate, [&] { book->setAudioSampleRate(sampleRate); });
    const bool passthrough = m_options.value(QStringLiteral("audioPassthrough")).toBool();
    change(book->audioPassthrough() != passthrough, [&] { book->setAudioPassthrough(passthrough); });
    const qint32 partsStyle = qint32(intOption("partsStyle"));
    change(book->partsStyle() != partsStyle, [&] { book->setPartsStyle(partsStyle); });
    // An exact comparison works because setPartLengthFromControls() rounds what it shows, not what
    // it stores: a length nobody touched is still equal. One that was cut to the maximum differs
    // and is written back.
    const double partLength = partLengthOption();
    change(book->partLength() != partLength, [&] { book->setPartLength(partLength); });
}

// --- Showing the options ----------------------------------------------------------------------------------

void TAVOBuildProjectOptionsController::syncInterface()
{
    if (!m_ui)
        return;
    // The earlier value is restored at the end, not simply false: setPartLengthFromControls() does
    // the same inside this method and must not end the outer guard early.
    const bool wasSyncing = std::exchange(m_syncing, true);
    Ui::BuildOptions& ui = *m_ui;
    ui.audioFormat_Button->selectItemWithTag(intOption("audioFormat"));
    ui.audioEncoder_Button->selectItemWithTag(intOption("audioEncoder"));
    // Has to come before syncAudioOptions(), which takes the preset from the pop-up and not from
    // the option.
    ui.audio_Button->selectItemWithTag(intOption("preset"));
    if (intOption("preset") != PresetCustom) {
        syncAudioOptions();
    } else {
        // A custom quality is only ever one the encoder accepts.
        qint64 dataRate = intOption("audioDataRate"), channels = intOption("audioChannels"), sampleRate = intOption("audioSampleRate");
        if (!LYRIsValidEncoderSetting(intOption("audioEncoder"), dataRate, channels, sampleRate)) {
            // A negative value from the preferences or the book counts as 0 when the nearest valid
            // setting is sought.
            dataRate = std::max<qint64>(dataRate, 0);
            channels = std::max<qint64>(channels, 0);
            sampleRate = std::max<qint64>(sampleRate, 0);
            LYRSnapToValidEncoderSetting(intOption("audioEncoder"), &dataRate, &channels, &sampleRate);
            setOption("audioDataRate", dataRate);
            setOption("audioChannels", channels);
            setOption("audioSampleRate", sampleRate);
        }
    }
    // Set only now, as the branches above may have replaced the rates it describes.
    ui.audioDescription_Field->setText(LYRAudioSettingsDescription(intOption("audioChannels"), intOption("audioSampleRate"),
                                                                   intOption("audioDataRate"), false));

    ui.audioPassthrough_Button->setChecked(m_options.value(QStringLiteral("audioPassthrough")).toBool());
    // Hiding the box does not clear the option. maximumPartLength() therefore asks for both, so a
    // hidden check mark has no effect on the length.
    const bool canPassthrough = m_options.value(QStringLiteral("canPassthrough")).toBool();
    ui.audioPassthrough_Button->setVisible(canPassthrough);
    ui.audioPassthroughLabel_Field->setVisible(canPassthrough);

    // The part length is what the field's formatter allows, from one hour to the maximum.
    const qint32 maximum = maximumPartLength();
    const double length = partLengthOption();
    // With a sample rate of 44100 and no pass-through the maximum is 13: a length of 20 becomes
    // 13, and 0.5 becomes 1. A value that is not finite becomes 1, since clamping cannot mend NaN.
    setOption("partLength", std::isfinite(length) ? std::clamp(length, 1.0, double(maximum)) : 1.0);
    ui.partsStyle_Button->selectItemWithTag(intOption("partsStyle"));
    ui.partsStyle_PartMaxLength_Field->setText(maximumPartLengthText(maximum));
    setPartLengthFromControls(partLengthOption());

    const bool lengthMatters = intOption("partsStyle") != 20;
    for (QWidget* control : {static_cast<QWidget*>(ui.partsStyle_PartLengthLabel_Field), static_cast<QWidget*>(ui.partsStyle_PartLength_Field),
                             static_cast<QWidget*>(ui.partsStyle_PartMinLength_Field), static_cast<QWidget*>(ui.partsStyle_PartMaxLength_Field),
                             static_cast<QWidget*>(ui.partsStyle_PartLength_Slider)})
        control->setEnabled(lengthMatters);
    m_syncing = wasSyncing;
}

void TAVOBuildProjectOptionsController::syncAudioOptions()
{
    // The option stands in for the pop-up when there is no interface yet.
    const qint64 tag = m_ui ? m_ui->audio_Button->selectedTag() : intOption("preset");
    const qint64 encoder = intOption("audioEncoder");
    for (const PresetRow& row : kPresets) {
        if (row.encoder != encoder || row.preset != tag)
            continue;
        setOption("audioChannels", row.channels);
        setOption("audioDataRate", row.dataRate);
        setOption("audioSampleRate", row.sampleRate);
    }
    // A preset with a higher sample rate allows shorter parts. Going from Low at 22050 to High at
    // 44100 lowers the maximum from 27 hours to 13, so a length of 20 is cut to 13.
    setOption("partLength", std::min(partLengthOption(), double(maximumPartLength())));
}

void TAVOBuildProjectOptionsController::setPartLengthFromControls(double hours)
{
    // Moving the slider below sends valueChanged, whose action rounds to quarter hours. Without
    // the guard a typed 12:06, which is 12.1 hours and 1210 on the slider, would come back as
    // 12:00.
    const bool wasSyncing = std::exchange(m_syncing, true);
    const qint32 maximum = maximumPartLength();
    // The field shows hours and minutes between one hour and the maximum; its value is in seconds.
    const QKTimeIntervalFormatter formatter(1, 2, 3600, maximum * 3600.0, QStringLiteral(":"), 0);
    // Whole seconds: a length typed in minutes comes back as the same minutes, not a hair below them.
    m_ui->partsStyle_PartLength_Field->setText(formatter.stringForObjectValue(std::round(std::min(maximum * 3600.0, hours * 3600.0))));
    // buildOptions_OK_Button() reads this flag to tell an entry still being typed from text set
    // here.
    m_ui->partsStyle_PartLength_Field->setModified(false);
    QSlider* slider = m_ui->partsStyle_PartLength_Slider;
    // The range goes before the value because a slider cuts its value to the range: with the old
    // maximum of 1300 still in place, 2000 would be shown as 1300.
    slider->setMaximum(std::max(slider->minimum(), maximum * 100));
    slider->setValue(int(std::lround(hours * 100)));
    setOption("partLength", hours);
    m_syncing = wasSyncing;
}

// --- Maximum part length and pass-through -------------------------------------------------------------------

qint32 TAVOBuildProjectOptionsController::maximumPartLength() const
{
    // The length is limited so that the number of samples in a part fits a signed 32-bit integer.
    // The rate is the one chosen for encoding, unless pass-through is both possible and wanted;
    // then the source's own rate counts, as its audio is kept.
    double rate = double(intOption("audioSampleRate"));
    const LYRAudioBook* book = audioBook();
    if (book && m_options.value(QStringLiteral("canPassthrough")).toBool()
        && m_options.value(QStringLiteral("audioPassthrough")).toBool()) {
        // The book's first file speaks for all of them. If it has no AAC movie, no audible track
        // or no rate, the chosen rate stays.
        const QList<LYRAudioBookFilePtr> files = book->allFiles();
        if (!files.isEmpty() && files.first()->AACSampleMovie()) {
            const QList<platform::AssetTrack> tracks = files.first()->AACSampleMovie()->audibleTracks();
            const double sourceRate = tracks.isEmpty() ? 0.0
                : LYRAACPassthroughParametersOfTrack(tracks.first()).value(QStringLiteral("sampleRate")).toDouble();
            if (sourceRate > 0)
                rate = sourceRate;
        }
    }
    // Without a rate, the highest the encoders offer: the shortest maximum, never an endless one.
    if (!(rate > 0))
        rate = 48000;
    // 2147483647 / 44100 / 3600 is 13.5, so 13 hours; 48000 gives 12 and 22050 gives 27. The upper
    // bound below keeps the hours, turned into seconds, within a qint32.
    const double hours = std::trunc(2147483647.0 / rate / 3600.0);
    // Below one hour no part length could be chosen at all.
    return qint32(std::clamp(hours, 1.0, double(std::numeric_limits<qint32>::max() / 3600)));
}

// The maximum is at least 1, so below 2 means exactly one: 1 gives "1 hour" and 13 gives "13
// hours".
QString TAVOBuildProjectOptionsController::maximumPartLengthText(qint32 hours)
{
    return QStringLiteral("%1 %2").arg(hours).arg((hours < 2 ? tr("hour") : tr("hours")).toLower());
}

// The method is const for the controller, yet the book is altered for the length of the call. The
// document's change count is not touched, as the book ends with the values it had.
bool TAVOBuildProjectOptionsController::audioBookCanPassthroughAAC() const
{
    LYRAudioBook* book = audioBook();
    if (!book)
        return false;
    // The book answers for its own encoder: ask with the options' encoder, then put everything back
    // that the encoder and preset setters touch.
    const qint32 encoder = book->audioEncoder(), preset = book->audioPreset(), dataRate = book->audioDataRate(),
                 channels = book->audioChannels(), sampleRate = book->audioSampleRate();
    const bool passthrough = book->audioPassthrough();
    book->setAudioEncoder(qint32(intOption("audioEncoder")));
    const bool answer = book->canPassthroughAAC();
    // The order matters: the encoder setter applies the preset again, and the preset setter sets
    // the rates and turns pass-through on. Each later line puts back what an earlier one may have
    // overwritten, so pass-through comes last.
    book->setAudioEncoder(encoder);
    book->setAudioPreset(preset);
    book->setAudioDataRate(dataRate);
    book->setAudioChannels(channels);
    book->setAudioSampleRate(sampleRate);
    book->setAudioPassthrough(passthrough);
    return answer;
}

// --- Running ----------------------------------------------------------------------------------------------

bool TAVOBuildProjectOptionsController::run(QWidget* parent)
{
    // 1 is what OK hands to stop(); Cancel hands over 0, so true means that the options were
    // saved.
    return m_run && m_run->run(parent, m_ui->audio_Button) == 1;
}

void TAVOBuildProjectOptionsController::buildOptions_Close()
{
    if (m_window)
        m_window->orderOut();
}

void TAVOBuildProjectOptionsController::buildOptions_Save()
{
    syncToPreferences();
    syncToDocument();
}

void TAVOBuildProjectOptionsController::buildOptions_OK_Button()
{
    // A length typed but not yet confirmed counts.
    if (m_ui->partsStyle_PartLength_Field->isModified())
        partsStyle_PartLength_Field();
    // Saved before the run is stopped, so that the caller of run() finds the book already updated.
    buildOptions_Save();
    m_run->stop(1);
}

void TAVOBuildProjectOptionsController::buildOptions_Cancel_Button()
{
    // Nothing is written, but the edits stay in m_options until setDocument() loads a book's
    // values over them.
    m_run->stop(0);
}

// --- Actions of the controls --------------------------------------------------------------------------------

void TAVOBuildProjectOptionsController::audio_Button()
{
    const qint64 tag = m_ui->audio_Button->selectedTag();
    if (tag != PresetCustom) {
        // Stored before syncInterface(), which selects the pop-up from the option and would
        // otherwise put the old preset back.
        setOption("preset", tag);
        syncInterface();
        return;
    }
    // Copies are edited, so that leaving the custom quality window without accepting changes no
    // option.
    qint64 channels = intOption("audioChannels"), dataRate = intOption("audioDataRate"), sampleRate = intOption("audioSampleRate");
    if (!runCustomQuality(&channels, &dataRate, &sampleRate)) {
        // The pop-up already shows Custom Quality at this point and goes back to the preset still
        // in force.
        m_ui->audio_Button->selectItemWithTag(intOption("preset"));
        return;
    }
    setOption("audioChannels", channels);
    setOption("audioDataRate", dataRate);
    setOption("audioSampleRate", sampleRate);
    // Must be set before syncInterface(): with a named preset still in the option, the rates just
    // chosen would be replaced by that preset's row.
    setOption("preset", qint64(PresetCustom));
    syncInterface();
}

// The pointers carry the current values in and the chosen ones out. On false the caller drops
// them.
bool TAVOBuildProjectOptionsController::runCustomQuality(qint64* channels, qint64* dataRate, qint64* sampleRate)
{
    const qint64 encoder = intOption("audioEncoder");
    if (g_customQualitySheet)
        return g_customQualitySheet(encoder, channels, dataRate, sampleRate);
    LYRAudioOptionsController* quality = LYRAudioOptionsController::sharedController();
    // Treated like a cancel: the caller restores the pop-up.
    if (!quality)
        return false;
    quality->setAudioEncoder(encoder);
    quality->setChannels(*channels);
    quality->setDataRate(*dataRate);
    quality->setSampleRate(*sampleRate);
    quality->setTitle(tr("Custom Quality"));
    if (!quality->run(m_window))
        return false;
    *channels = quality->channels();
    *dataRate = quality->dataRate();
    *sampleRate = quality->sampleRate();
    return true;
}

void TAVOBuildProjectOptionsController::audioPassthrough_Button()
{
    setOption("audioPassthrough", m_ui->audioPassthrough_Button->isChecked());
    // The switch changes which rate sets the maximum. With a source at 48000 and a chosen rate of
    // 22050, turning pass-through on lowers it from 27 hours to 12.
    setOption("partLength", std::min(partLengthOption(), double(maximumPartLength())));
    syncInterface();
}

void TAVOBuildProjectOptionsController::audioFormat_Button()
{
    // No syncInterface() is needed, as no other value shown in this window depends on the format.
    setOption("audioFormat", m_ui->audioFormat_Button->selectedTag());
}

void TAVOBuildProjectOptionsController::audioEncoder_Button()
{
    const qint64 encoder = m_ui->audioEncoder_Button->selectedTag();
    setOption("audioEncoder", encoder);
    // A custom quality is moved to the nearest setting the new encoder accepts. A named preset
    // needs nothing here: syncInterface() finds its row for the new encoder, so High goes from
    // 128000 to 80000 when HE-AAC is chosen.
    if (intOption("preset") == PresetCustom) {
        qint64 dataRate = intOption("audioDataRate"), channels = intOption("audioChannels"), sampleRate = intOption("audioSampleRate");
        if (LYRSnapToValidEncoderSetting(encoder, &dataRate, &channels, &sampleRate)) {
            setOption("audioDataRate", dataRate);
            setOption("audioChannels", channels);
            setOption("audioSampleRate", sampleRate);
        }
    }
    // Asked after the encoder option is set, because the question is put with that option, and
    // before syncInterface(), which shows or hides the pass-through box by the answer.
    setOption("canPassthrough", audioBookCanPassthroughAAC());
    syncInterface();
}

void TAVOBuildProjectOptionsController::partsStyle_Button()
{
    setOption("partsStyle", m_ui->partsStyle_Button->selectedTag());
    // Refreshes the length controls, which are enabled or disabled by the style.
    syncInterface();
}

void TAVOBuildProjectOptionsController::partsStyle_PartLength_Slider()
{
    // The slider counts hundredths of an hour; lengths move in quarter hours.
    const qint64 hundredths = m_ui->partsStyle_PartLength_Slider->value();
    // A slider at 1213 rounds to 1225, which is 12.25 hours; the call then moves the slider itself
    // onto that quarter.
    setPartLengthFromControls(double(QKRoundToNearestMultiple(hundredths, 25)) / 100.0);
}

void TAVOBuildProjectOptionsController::partsStyle_PartLength_Field()
{
    // Built with the same limits and separator as in setPartLengthFromControls(), so that text
    // shown there can be read back here; the two must change together.
    const QKTimeIntervalFormatter formatter(1, 2, 3600, maximumPartLength() * 3600.0, QStringLiteral(":"), 0);
    QVariant seconds;
    formatter.getObjectValue(&seconds, m_ui->partsStyle_PartLength_Field->text());
    // The formatter's value is in seconds: 12:06 gives 43560, which is 12.1 hours. Unlike the
    // slider, the field is not held to quarter hours.
    setPartLengthFromControls(seconds.toDouble() / 3600.0);
}
