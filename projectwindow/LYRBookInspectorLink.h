#pragma once
// The project window's side of its chapter inspector: the edits of the one chapter the inspector shows
// reach the book here, its skips move the outline's selection, and the Show Details pane opens and closes
// with the window grown and shrunk by its height. Made with the window's form and gone with it; main
// thread only.
#include <QObject>

#include <functional>

class LYRAudioBook;
class LYRAudioBookInspector;
class LYRAudioBookOutlineModel;
class QImage;
class TAVOWindow;
namespace Ui { class AudioBookController; }

class LYRBookInspectorLink : public QObject {
public:
    // `book` answers the window's book as it is at each report; `documentChanged` marks the document
    // as changed after an edit.
    LYRBookInspectorLink(Ui::AudioBookController& ui, TAVOWindow& window, LYRAudioBookOutlineModel& outlineModel,
                         std::function<LYRAudioBook*()> book, std::function<void()> documentChanged);

    bool window_AudioBookInspector_IsVisible() const { return m_window_AudioBookInspector_IsVisible; }
    // Show Details and Hide Details: the pane and the triangle follow.
    void toggle();
    // The pane appears below the outline with the window grown by its height (upwards where the screen
    // ends, the outline giving up what the screen cannot hold); hiding shrinks the window back, top kept.
    // Both start from where the user left the window, so that showing and hiding the pane at an edge of
    // the screen does not move the window along.
    void window_Chapters_ShowAudioBookInspector();
    void window_Chapters_HideAudioBookInspector();
    // Space in the outline toggles the preview.
    void chapterPreview();
    void filePreview();

private:
    // A name or image edited for the one chapter the inspector shows; a skip moves the outline's
    // selection one row up or down.
    void audioBookInspector(LYRAudioBookInspector* inspector, const QString& chapterNameChanged);
    void audioBookInspector(LYRAudioBookInspector* inspector, const QImage& chapterArtChanged);
    void audioBookInspectorSkippedBackward(LYRAudioBookInspector* inspector);
    void audioBookInspectorSkippedForward(LYRAudioBookInspector* inspector);

    Ui::AudioBookController& m_ui;
    TAVOWindow& m_window;
    LYRAudioBookOutlineModel& m_outlineModel;
    std::function<LYRAudioBook*()> m_book;
    std::function<void()> m_documentChanged;
    bool m_window_AudioBookInspector_IsVisible = false;
    // The height the window grew by when the pane was shown.
    int m_grownBy = 0;
};
