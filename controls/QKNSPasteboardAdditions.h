#pragma once
// Saving and restoring what the clipboard holds, around work that borrows it.
#include <QClipboard>
#include <memory>

class QMimeData;

namespace QKNSPasteboardAdditions {

// A copy of the data of every type the clipboard holds (types without data left out).
std::unique_ptr<QMimeData> save(QClipboard::Mode mode = QClipboard::Clipboard);
// Clears the clipboard and writes the saved data back (nothing for nothing saved).
void restore(std::unique_ptr<QMimeData> saved, QClipboard::Mode mode = QClipboard::Clipboard);

} // namespace QKNSPasteboardAdditions
