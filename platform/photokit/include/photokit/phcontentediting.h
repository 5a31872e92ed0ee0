#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// Interface classes are visible across libraries, so a host and an extension agree on their types.
#define PH_SDK_VISIBLE __attribute__((visibility("default")))

// What an extension stores with an edit so that it could resume it later.
struct PHAdjustmentData
{
    QString formatIdentifier;
    QString formatVersion;
    QByteArray data;
};

// The photo handed to an extension: its full-size image file, and where the host wants the result.
class PH_SDK_VISIBLE PHContentEditingInput
{
public:
    PHContentEditingInput(QUrl fullSizeImageUrl, QUrl renderedContentUrl)
        : m_fullSizeImageUrl(std::move(fullSizeImageUrl)), m_renderedContentUrl(std::move(renderedContentUrl))
    {
    }
    virtual ~PHContentEditingInput() = default;
    QUrl fullSizeImageUrl() const { return m_fullSizeImageUrl; }

private:
    friend class PHContentEditingOutput;
    QUrl m_fullSizeImageUrl;
    QUrl m_renderedContentUrl;
};

// The result of an edit: the rendered image file and the adjustment data.
class PH_SDK_VISIBLE PHContentEditingOutput
{
public:
    explicit PHContentEditingOutput(const PHContentEditingInput &input)
        : m_renderedContentUrl(input.m_renderedContentUrl)
    {
    }
    virtual ~PHContentEditingOutput() = default;
    // Where the extension writes the rendered image.
    QUrl renderedContentUrl() const { return m_renderedContentUrl; }

    std::optional<PHAdjustmentData> adjustmentData;

private:
    QUrl m_renderedContentUrl;
};

// Called with the finished output; nullptr when the extension produced none.
using PHContentEditingCompletion = std::function<void(std::shared_ptr<PHContentEditingOutput>)>;

// The protocol of an editing extension's principal object. The host calls it on its main thread.
class PH_SDK_VISIBLE PHContentEditingController
{
public:
    virtual ~PHContentEditingController() = default;
    virtual bool canHandleAdjustmentData(const PHAdjustmentData &adjustmentData) = 0;
    virtual void startContentEditing(const std::shared_ptr<PHContentEditingInput> &input,
                                     const QImage &placeholderImage) = 0;
    virtual void finishContentEditing(PHContentEditingCompletion completionHandler) = 0;
    virtual void cancelContentEditing() = 0;
    virtual bool shouldShowCancelConfirmation() const = 0;
};

// An extension library exports this function; the host owns the controller it returns.
using PHPrincipalObjectFunction = PHContentEditingController *(*)();
inline constexpr char PHPrincipalObjectSymbol[] = "PHExtensionPrincipalObject";
