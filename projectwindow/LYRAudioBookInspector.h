#pragma once
// The details pane under the chapter outline, loaded from the form "Inspector" with itself as owner.
// Its outlets are the form's; what it shows for a selection is added on top of this.
#include <QObject>
#include <QWidget>
#include <memory>

class LYRAudioBook;
namespace Ui { class Inspector; }

class LYRAudioBookInspector : public QWidget {
    Q_OBJECT
public:
    explicit LYRAudioBookInspector(QWidget* parent = nullptr);
    ~LYRAudioBookInspector() override;

    // Instantiates the form "Inspector" inside this view; false when already done.
    bool awakeFromNib();
    Ui::Inspector* ui() const { return m_ui.get(); }

    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* delegate) { m_delegate = delegate; }
    void setAudioBook(const std::shared_ptr<LYRAudioBook>& book) { m_audioBook = book; }
    std::shared_ptr<LYRAudioBook> audioBook() const { return m_audioBook; }
    // The selected items' count; an empty selection shows the "nothing" pane.
    void inspectSelection(qsizetype count);
    // Stops any audio preview (none plays until previews exist).
    void preview_Reset() {}

private:
    std::unique_ptr<Ui::Inspector> m_ui;
    QObject* m_delegate = nullptr;
    std::shared_ptr<LYRAudioBook> m_audioBook;
};
