#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The settings of one enhancement category of one image: category name, chosen model, the model's
// parameters and the switch. Travels as a category settings map with exactly the keys "category",
// "model", "params" and "enabled".
class VCategorySettings
{
    Q_GADGET

public:
    VCategorySettings() = default;
    VCategorySettings(const QString &category, const QString &model, const QVariantMap &params,
                      bool enabled);

    QString category() const { return m_category; }
    QString model() const { return m_model; }
    QVariantMap params() const { return m_params; }
    bool isEnabled() const { return m_enabled; }

    void setCategory(const QString &category) { m_category = category; }
    void setModel(const QString &model) { m_model = model; }

    static QVariantMap convertToMap(const QString &category, const QString &model,
                                    const QVariantMap &params, bool enabled);
    QVariantMap toMap() const;

    // The map translated to the sister category ("Denoise" <-> "RAW"); other categories give
    // their own map.
    QVariantMap denoiseToRaw() const;
    QVariantMap rawToDenoise() const;

    bool isAuto() const;

    // Turns a script value of the window's QML engine into a plain variant and returns any other
    // value as it is. The window installs it before any settings change (acceptScriptValues() in
    // scriptvalues.h), so the settings themselves need no Qt Qml.
    using ScriptValueConversion = QVariant (*)(const QVariant &value);
    static void setScriptValueConversion(ScriptValueConversion conversion);

    // Both report whether a stored value changed.
    bool setParam(const QString &name, const QVariant &value);
    bool setParams(const QVariantMap &map);
    bool removeParam(const QString &name);

    bool compareParams(const QVariantMap &other) const;
    static bool valuesAreEqual(const QVariant &a, const QVariant &b);

    bool areEnhanceParamsEqual(const QVariantMap &other) const;
    static bool isEnhanceConstrainedByMax(const QVariantMap &params);
    static bool isEnhanceConstrainedByMin(const QVariantMap &params);

private:
    QString m_category;
    QString m_model;
    QVariantMap m_params;
    bool m_enabled = false;
};

Q_DECLARE_METATYPE(VCategorySettings)
