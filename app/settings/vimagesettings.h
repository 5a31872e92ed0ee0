#pragma once

#include "vcategorysettings.h"

#include <QMap>
#include <QMetaType>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Everything kept about the enhancement of one open image: its category settings by name, its
// Autopilot status, Autopilot's stored choice and the subject-mask settings.
class VImageSettings
{
    Q_GADGET

public:
    enum AutoPilotStatus { Off = 0, Processing = 1, Manual = 2, On = 3 };
    Q_ENUM(AutoPilotStatus)

    // Keys of the conversion strategy map read by forCategory.
    enum ConversionStrategy {
        RawToDenoise = 0,
        DenoiseToRaw = 1,
        FromLinearRaw = 2,
        ToLinearRaw = 3,
        SelectedFaces = 4,
    };

    // The categories compared and carried over between images, in this order.
    static const QStringList COMPARABLE_FILTERS;

    void initializeCategory(const QString &category, const QString &model,
                            const QVariantMap &params, bool enabled);
    void initializeSubject(const QString &model);

    bool isEnabled(const QString &category) const;
    QString getModel(const QString &category) const;
    void setModel(const QString &category, const QString &model);
    bool setParam(const QString &category, const QString &name, const QVariant &value);
    bool setParams(const QString &category, const QVariantMap &map);
    bool setParams(const QVariantMap &controls);

    bool setSubjectSettings(const QVariantMap &map);
    QVariantMap getSubjectSettings() const { return m_subjectSettings; }
    QVariant getSelectedFaces() const;
    // Face indices point into the faces of the image as cropped: a new crop drops the image's
    // selection and Autopilot's, and the next Autopilot result selects again. Reports a change.
    bool forgetSelectedFaces();

    bool isCategoryVisible(const QString &category) const;
    bool doParamsMatch(const QVariantMap &controls) const;

    AutoPilotStatus autoPilotStatus() const { return m_autoPilotStatus; }
    bool setAutoPilotStatus(AutoPilotStatus status);
    bool isAutopilotCalculated() const { return !m_autopilotSettings.isEmpty(); }
    QVariantMap autopilotSettings() const { return m_autopilotSettings; }
    // `imageSize` is the picture's: an image its Enhance settings resize has Enhance on.
    bool setAutopilotSettings(const QVariantMap &engineSettings, QSize imageSize = QSize());
    bool applyAutopilotToImage();
    bool applyAutopilotToImage(const QString &category);
    bool isModifiedFromAutopilot() const;
    bool isModifiedFromAutopilot(const QString &category) const;
    bool isSetManuallyBeforeAutopilot() const;
    void resolveLinearRawConflicts();

    QVariantMap forCategory(const QString &category, QMap<int, QVariant> strategies) const;
    QVariantMap getAutopilotParams(const QString &category) const;
    QString filterNamesForFilename() const;

    const QMap<QString, VCategorySettings> &categories() const { return m_categories; }

private:
    VCategorySettings &categoryRef(const QString &category);
    // Same answer as a non-empty filterNamesForFilename, without building the text.
    bool anyCategoryEnabled() const;

    QMap<QString, VCategorySettings> m_categories;
    AutoPilotStatus m_autoPilotStatus = Processing;
    QVariantMap m_autopilotSettings;
    QVariantMap m_subjectSettings;
};

Q_DECLARE_METATYPE(VImageSettings)
