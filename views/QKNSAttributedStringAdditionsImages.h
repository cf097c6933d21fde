#pragma once
// Styled text holding a picture: the picture half of the styled-text additions, which needs the
// attachment cells of the views.
#include <QImage>
#include <memory>

class QTextDocument;

namespace QKNSAttributedStringAdditions {

// One attachment character showing the image, widened on the right by `trailingSpace` transparent points
// when that is more than 0, in a TAVOTextAttachmentCell whose baseline offset, (0, -(lineHeight - image
// height) / 2), centres it on a line of that height. Empty for a null image.
std::unique_ptr<QTextDocument> attributedStringWithImage(const QImage& image, double lineHeight, double trailingSpace);

} // namespace QKNSAttributedStringAdditions
