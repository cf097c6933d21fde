/*
 * Copies the clipboard's contents into an object of the caller's own and later puts them back.
 */
#include "controls/QKNSPasteboardAdditions.h"

#include <QGuiApplication>
#include <QMimeData>

namespace QKNSPasteboardAdditions {

std::unique_ptr<QMimeData> save(QClipboard::Mode mode)
{
    auto saved = std::make_unique<QMimeData>();
    if (const QMimeData* held = QGuiApplication::clipboard()->mimeData(mode)) {
        for (const QString& type : held->formats()) {
            const QByteArray data = held->data(type);
            if (!data.isEmpty())
                saved->setData(type, data);
        }
    }
    return saved;
}

void restore(std::unique_ptr<QMimeData> saved, QClipboard::Mode mode)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear(mode);
    // The clipboard takes ownership of the data, hence release. With nothing saved it stays empty
    // after the clear above.
    if (saved && !saved->formats().isEmpty())
        clipboard->setMimeData(saved.release(), mode);
}

} // namespace QKNSPasteboardAdditions
