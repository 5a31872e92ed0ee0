/*
 * Brings Olympus model names to the spelling of the profiles, first by spacing out "Mark", then
 * through a table.
 */
#include <metadata/olympustranslator.h>

#include <QRegularExpression>

OlympusTranslator::OlympusTranslator(const VMetadata &metadata)
    : CameraModelTranslator(metadata)
{
}

QString OlympusTranslator::translate(QString model)
{
    // "E-M10MarkIII" -> "E-M10 Mark III"
    static const QRegularExpression crowdedMark(QStringLiteral("\\SMark\\S"));
    // A name that already has a blank on either side of "Mark" is left alone, which avoids double
    // spaces. "E-M10MarkIIIS" becomes "E-M10 Mark IIIS", the form the table key has.
    if (model.contains(crowdedMark))
        model.replace(QStringLiteral("Mark"), QStringLiteral(" Mark "), Qt::CaseSensitive);
    return mapTranslation(model);
}

QMap<QString, QString> OlympusTranslator::translationMap() const
{
    // A comma is part of the key: "C70Z,C7000Z" is one reported name.
    return {
        {QStringLiteral("C5050Z"), QStringLiteral("C-5050Z")},
        {QStringLiteral("C70Z,C7000Z"), QStringLiteral("C-7000Z")},
        {QStringLiteral("C8080WZ"), QStringLiteral("C-8080WZ")},
        {QStringLiteral("E-M10 Mark IIIS"), QStringLiteral("E-M10 Mark III")},
        {QStringLiteral("STYLUS1,1s"), QStringLiteral("STYLUS 1s")},
        {QStringLiteral("STYLYS1,1"), QStringLiteral("STYLUS 1")},
        {QStringLiteral("STYLUS1"), QStringLiteral("STYLUS 1")},
    };
}
