#pragma once

#include <photosextension/photosextension_export.h>

#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;

// What the extension shows while an edit runs: the image and one line of status text. The
// controller calls it on the main thread only.
class PHOTOSEXTENSION_EXPORT PhotoEditingView
{
public:
    virtual ~PhotoEditingView() = default;
    virtual void setImage(const QImage &image) = 0;
    virtual void setLabelText(const QString &text) = 0;
};

// The extension's own view: the image above its status line.
class PHOTOSEXTENSION_EXPORT PhotoEditingWidget : public QWidget, public PhotoEditingView
{
    Q_OBJECT

public:
    explicit PhotoEditingWidget(QWidget *parent = nullptr);

    void setImage(const QImage &image) override;
    void setLabelText(const QString &text) override;

private:
    QLabel *imageView;
    QLabel *label;
};
