/*
 * Builds the extension's view from two labels, the picture taking all spare height above the
 * status line.
 */
#include <photosextension/photoeditingview.h>

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

PhotoEditingWidget::PhotoEditingWidget(QWidget *parent)
    : QWidget(parent), imageView(new QLabel(this)), label(new QLabel(this))
{
    imageView->setAlignment(Qt::AlignCenter);
    imageView->setMinimumSize(320, 240);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(imageView, 1);
    layout->addWidget(label);
}

void PhotoEditingWidget::setImage(const QImage &image)
{
    const QPixmap pixmap = QPixmap::fromImage(image);
    // Scaled to the label's size at this call: a 4000x3000 image becomes 320x240 in a 320x240
    // label. A null image clears the picture.
    imageView->setPixmap(pixmap.isNull() ? pixmap
                                         : pixmap.scaled(imageView->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void PhotoEditingWidget::setLabelText(const QString &text)
{
    label->setText(text);
}
