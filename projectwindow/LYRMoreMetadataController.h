#pragma once
// The More Metadata window: narrator, release date, copyright, description, comments, lyrics, encoded
// by and encoded with. One shared window loaded from the form "MoreMetadata", run modally over the
// project window; OK writes every field back to the book. Main thread only.
#include <QObject>
#include <memory>

class LYRAudioBook;
class QWidget;
class TAVOWindow;
namespace Ui { class MoreMetadata; }

class LYRMoreMetadataController : public QObject {
    Q_OBJECT
public:
    // The one instance, loading its form on first use; null when the form cannot be loaded (the next
    // call tries again).
    static LYRMoreMetadataController* sharedController();
    ~LYRMoreMetadataController() override;

    // Not owned; set before every run.
    void setAudiobook(LYRAudioBook* audiobook) { m_audiobook = audiobook; }
    LYRAudioBook* audiobook() const { return m_audiobook; }

    // Fills the window from the book, runs it modally (centred on the parent when given) and answers
    // true when OK ended it.
    bool run(QWidget* parent = nullptr);
    void syncInterfaceFromAudiobook();
    void datePickerButton();
    void OK_Button();
    void cancel_Button();
    void close();

    TAVOWindow* window() const { return m_window; }
    Ui::MoreMetadata* ui() const { return m_ui.get(); }
    // The encoded-with text as shown: the same text the part files get (LYRAudioBook::encodedWithText).
    static QString displayedEncodedWith(const QString& stored);

protected:
    // Closing the window from its title bar counts as Cancel.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LYRMoreMetadataController();
    bool awakeFromNib();
    void registerForNotifications();
    void unregisterForNotifications();
    void effectiveAppearanceDidChange();

    LYRAudioBook* m_audiobook = nullptr;
    TAVOWindow* m_window = nullptr;
    std::unique_ptr<Ui::MoreMetadata> m_ui;
    class QEventLoop* m_loop = nullptr;
    int m_stopCode = 0;
};
