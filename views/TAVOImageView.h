#pragma once
// The image well of the application: draws its image at high quality in the chosen scaling, dimmed
// while its window is in the background, and a dashed placeholder with a centred text while it is
// empty. Images dropped or pasted onto an editable well, or deleted from it, send the well's action.
#include <QFrame>
#include <QImage>
#include <QVariant>
#include <memory>

class QMimeData;
class QPainter;
class QTextDocument;

class TAVOImageView : public QFrame {
    Q_OBJECT
public:
    // The platform's image scaling values.
    enum ImageScaling { ScaleProportionallyDown = 0, ScaleAxesIndependently = 1, ScaleNone = 2, ScaleProportionallyUpOrDown = 3 };

    explicit TAVOImageView(QWidget* parent = nullptr);
    ~TAVOImageView() override;

    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    int imageScaling() const { return m_imageScaling; }
    void setImageScaling(int scaling);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);

    // Placeholder: no redisplay of its own; the next drawing uses the new values.
    bool drawsDefaultImage() const { return m_drawsDefaultImage; }
    void setDrawsDefaultImage(bool draws) { m_drawsDefaultImage = draws; }
    // An explicit placeholder image; a null image lets the placeholder be built from the texts.
    void setDefaultImage(const QImage& image) { m_defaultImage = image; }
    // The placeholder as drawn now: the explicit one, else border and text at the well's size.
    QImage defaultImage() const;
    // The dashed border at the well's size.
    QImage defaultImageBorder() const;
    QString defaultImageString() const { return m_defaultImageString; }
    void setDefaultImageString(const QString& text) { m_defaultImageString = text; }
    // Keeps a copy when the value holds a QTextDocument pointer; anything else clears it.
    void setDefaultImageAttributedString(const QVariant& value);
    void setDefaultImageAttributedString(const QTextDocument* text);
    const QTextDocument* defaultImageAttributedString() const { return m_defaultImageAttributedString.get(); }
    static QColor defaultImageStringColor();
    // The placeholder's colours against the well's background in its palette now: the text stands at
    // least 4.5 : 1, the dashed frame 3 : 1, in light and dark palettes alike. Text of an attributed
    // placeholder without a colour of its own takes the text colour.
    QColor placeholderTextColor() const;
    QColor placeholderFrameColor() const;
    // The colour the well is drawn over: its background colour, or, when the window paints a picture
    // there, the picture's average colour along the well's height.
    QColor backgroundColorBehind() const;

    // Whether the image is drawn at 0.7 opacity now (window in the background).
    bool isDimmed() const;
    // The rectangle the image is drawn into, for an image and drawing rectangle of those sizes.
    static QRectF destinationRect(const QSizeF& image, const QRectF& drawingRect, int scaling);
    // The rectangle of the bounds inside the well's frame.
    QRectF drawingRect() const;

    bool wantsLayer() const;
    bool wantsUpdateLayer() const;
    bool canDrawSubviewsIntoLayer() const;

    // Loads the image file into the well (no action is sent); false, with imageRefused sent, when the
    // file holds no image that can be read.
    bool takeImageFromFile(const QString& path);
    // Whether dragged or pasted data offers an image: image data, or a local file whose first bytes are
    // those of an image format that can be read. A drag that offers none is refused as it enters, so
    // that the pointer shows it will not be taken.
    static bool offersImage(const QMimeData* data);

    // What the Edit menu may do with the well now: paste an image (or image file) from the clipboard
    // into an editable well, copy its image, cut or delete it from an editable well.
    bool canPaste() const;
    bool canCopy() const { return !m_image.isNull(); }
    bool canDelete() const { return m_editable && isEnabled() && !m_image.isNull(); }

    // Whether a drag that offers an image hovers over the well now: the well then shows the drop frame
    // the lists show, so that the pointer is not the only sign the image will be taken.
    bool isDropTargetHighlighted() const { return m_dropHighlighted; }

public slots:
    // Takes the first loadable image file named on the clipboard, else its image data.
    void paste();
    void copy();
    void cut();
    // Empties an editable well and sends the action.
    void deleteImage();
    void redraw();

signals:
    // The well's action: sent when the user drops, pastes or deletes an image.
    void action(TAVOImageView* sender);
    // Files or image data were dropped or pasted but none of them holds an image that can be read; the
    // well keeps what it had. The text says so for the user, naming the file.
    void imageRefused(const QString& why);

protected:
    // For subclasses that draw another image in place of the value: no redisplay.
    void setImageWithoutRedisplay(const QImage& image) { m_image = image; }
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void viewDidMoveToWindow();
    bool takeImageFrom(const QMimeData* data);
    void sendAction();
    void setDropHighlighted(bool highlighted);
    void drawDropHighlight(QPainter& painter) const;

    QImage m_image;
    int m_imageScaling = ScaleProportionallyDown;
    bool m_editable = true;
    bool m_drawsDefaultImage = false;
    QImage m_defaultImage;
    QString m_defaultImageString;
    std::unique_ptr<QTextDocument> m_defaultImageAttributedString;
    QWidget* m_observedWindow = nullptr;
    bool m_dropHighlighted = false;
};
