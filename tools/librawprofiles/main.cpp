// Derives camera-profile descriptions from LibRaw's built-in colour matrix table.
//
//   librawprofiles <descriptions.json>
//
// For every camera in LibRaw's list of supported cameras whose maker LibRaw knows and whose matrix
// it holds, one description: named "<maker> <model>" (the first name of a list entry, without
// remarks), with LibRaw's XYZ-to-camera matrix as ColorMatrix1 under illuminant D65. Its aliases are
// the other names the camera reaches the profile lookup under: the entry's further names, Sony's
// own spelling of roman-numbered models, and the names the maker's model translator turns the
// camera's names into. profilewriter turns the descriptions into profile files.
#include "profiledescription.h"

#include <metadata/cameramodeltranslatorfactory.h>
#include <metadata/vexiftoolmetadata.h>

#include <libraw/libraw.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

constexpr int kD65 = 21;

QString normalised(QString name)
{
    return name.remove(QLatin1Char(' ')).toLower();
}

// "Canon EOS 350D / Digital Rebel XT / Kiss Digital N" -> "Canon EOS 350D";
// "Sony ILCE-7 (A7)" -> "Sony ILCE-7"; "Leica M (Typ 262)" stays whole (part of the model name).
QString firstName(QString entry)
{
    static const QRegularExpression alias(QStringLiteral("\\s*(/|, ).*$"));
    static const QRegularExpression remark(QStringLiteral("\\s+\\((?!Typ )[^)]*\\)?\\s*$"));
    entry.remove(alias);
    entry.remove(remark);
    return entry.simplified();
}

// The further names of a list entry, completed with the first model's leading word or prefix where
// they lack it: "Panasonic DC-GX800 / GX850, DC-GF9" -> "DC-GX850", "DC-GF9".
QStringList aliasModels(QString entry, const QString &firstModel)
{
    static const QRegularExpression remark(QStringLiteral("\\s+\\((?!Typ )[^)]*\\)?\\s*$"));
    static const QRegularExpression separator(QStringLiteral("\\s*(/|, )\\s*"));
    static const QRegularExpression prefix(QStringLiteral("^[^ -]+[ -]"));
    const QString modelPrefix = prefix.match(firstModel).captured();
    QStringList models = entry.remove(remark).split(separator, Qt::SkipEmptyParts).mid(1);
    for (QString &model : models) {
        model = model.simplified();
        if (!model.startsWith(modelPrefix, Qt::CaseInsensitive))
            model.prepend(modelPrefix);
    }
    return models;
}

// Sony's own spelling of a roman-numbered model: "DSC-RX100 III" -> "DSC-RX100M3",
// "DSC-RX100 VA" -> "DSC-RX100M5A"; empty for other models.
QString sonyModelName(const QString &model)
{
    static const QRegularExpression roman(QStringLiteral("^(.+) (II|III|IV|V|VI|VII)(A?)$"));
    static const QStringList numerals{QString(), QStringLiteral("I"), QStringLiteral("II"), QStringLiteral("III"),
                                      QStringLiteral("IV"), QStringLiteral("V"), QStringLiteral("VI"),
                                      QStringLiteral("VII")};
    const QRegularExpressionMatch match = roman.match(model);
    if (!match.hasMatch())
        return QString();
    return QStringLiteral("%1M%2%3").arg(match.captured(1)).arg(numerals.indexOf(match.captured(2))).arg(match.captured(3));
}

struct Camera
{
    unsigned int makerIndex;
    QString maker; // LibRaw's spelling of the maker
    QString model;
};

// Splits a list name into one of LibRaw's makers (matched on its first one or two words, ignoring
// spaces and case: "PhaseOne" is "Phase One") and the model.
std::optional<Camera> camera(const QString &name)
{
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (unsigned int index = 1; index < LIBRAW_CAMERAMAKER_TheLastOne; ++index) {
        const char *maker = LibRaw::cameramakeridx2maker(index);
        if (!maker)
            continue;
        for (int taken = 1; taken <= 2 && taken < words.size(); ++taken) {
            if (normalised(words.mid(0, taken).join(QString())) == normalised(QString::fromLatin1(maker)))
                return Camera{index, QString::fromLatin1(maker), words.mid(taken).join(QLatin1Char(' '))};
        }
    }
    return std::nullopt;
}

// LibRaw's XYZ-to-camera matrix of a three-colour camera, or nothing.
std::optional<profilewriter::ProfileDescription> describe(LibRaw &raw, const Camera &camera)
{
    auto &color = raw.imgdata.color;
    std::memset(color.cam_xyz, 0, sizeof color.cam_xyz);
    raw.imgdata.idata.colors = 3;
    const QByteArray model = camera.model.toLatin1();
    if (!raw.adobe_coeff(camera.makerIndex, model.constData(), 1))
        return std::nullopt;
    double matrix[9];
    bool any = false;
    for (int i = 0; i < 9; ++i) {
        matrix[i] = color.cam_xyz[i / 3][i % 3];
        any = any || matrix[i] != 0.0;
        if (std::fabs(matrix[i]) >= 10.0) // beyond the format's one integer digit
            return std::nullopt;
    }
    const bool fourColours = color.cam_xyz[3][0] != 0.0 || color.cam_xyz[3][1] != 0.0 || color.cam_xyz[3][2] != 0.0;
    if (!any || fourColours)
        return std::nullopt;

    profilewriter::ProfileDescription d;
    d.name = camera.maker + QLatin1Char(' ') + camera.model;
    d.colorMatrix1 = profilewriter::matrixText(matrix);
    d.calibrationIlluminant1 = kD65;
    return d;
}

// The descriptions, and the profile each name or alias (normalised) stands for.
struct Collection
{
    QList<profilewriter::ProfileDescription> profiles;
    QHash<QString, qsizetype> byName;

    void addAlias(qsizetype profile, const QString &alias)
    {
        if (alias.contains(QLatin1Char('/')) || byName.contains(normalised(alias)))
            return;
        byName.insert(normalised(alias), profile);
        profiles[profile].aliases << alias;
    }
};

// Aliases for the names a maker's translator gives to models whose profile the collection holds.
void addTranslatedNames(Collection &collection, const QString &maker)
{
    QString make = maker;
    const VExifToolMetadata metadata({{QStringLiteral("EXIF:Make"), maker}});
    const std::shared_ptr<CameraModelTranslator> translator = CameraModelTranslatorFactory::get(make, metadata);
    if (!translator)
        return;
    const QMap<QString, QString> translations = translator->translationMap();
    for (auto it = translations.begin(); it != translations.end(); ++it) {
        const auto source = collection.byName.constFind(normalised(maker + QLatin1Char(' ') + it.key()));
        if (source != collection.byName.cend())
            collection.addAlias(*source, make + QLatin1Char(' ') + QString(it.value()).remove(QLatin1Char('*')));
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: librawprofiles <descriptions.json>\n");
        return 1;
    }
    auto raw = std::make_unique<LibRaw>();
    Collection collection;
    QList<Camera> cameras; // of each profile, with the entry's further models
    QList<QStringList> furtherModels;
    const char **list = LibRaw::cameraList();
    for (int i = 0; i < LibRaw::cameraCount(); ++i) {
        const QString entry = QString::fromLatin1(list[i]);
        const std::optional<Camera> c = camera(firstName(entry));
        if (!c || c->model.isEmpty() || c->model.contains(QLatin1Char('/')))
            continue;
        // LibRaw may hold the matrix under one of the further names only.
        const QStringList models = aliasModels(entry, c->model);
        std::optional<profilewriter::ProfileDescription> d = describe(*raw, *c);
        for (qsizetype m = 0; !d && m < models.size(); ++m)
            d = describe(*raw, Camera{c->makerIndex, c->maker, models.at(m)});
        if (!d)
            continue;
        d->name = c->maker + QLatin1Char(' ') + c->model;
        if (collection.byName.contains(normalised(d->name)))
            continue;
        collection.byName.insert(normalised(d->name), collection.profiles.size());
        collection.profiles.append(*d);
        cameras.append(*c);
        furtherModels.append(models);
    }

    // Aliases once every first name is taken, so that none hides a camera's own profile.
    QStringList makers;
    for (qsizetype i = 0; i < cameras.size(); ++i) {
        const Camera &c = cameras.at(i);
        for (const QString &model : QStringList(c.model) + furtherModels.at(i)) {
            if (model != c.model)
                collection.addAlias(i, c.maker + QLatin1Char(' ') + model);
            const QString sonyName = c.makerIndex == LIBRAW_CAMERAMAKER_Sony ? sonyModelName(model) : QString();
            if (!sonyName.isEmpty())
                collection.addAlias(i, c.maker + QLatin1Char(' ') + sonyName);
        }
        if (!makers.contains(c.maker))
            makers << c.maker;
    }
    for (const QString &maker : std::as_const(makers))
        addTranslatedNames(collection, maker);

    QJsonArray profiles;
    for (const profilewriter::ProfileDescription &d : std::as_const(collection.profiles))
        profiles.append(profilewriter::descriptionToJson(d));

    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    const QJsonObject document{{QStringLiteral("source"), QStringLiteral("LibRaw %1 colour matrix table")
                                                              .arg(QString::fromLatin1(LibRaw::version()))},
                               {QStringLiteral("profiles"), profiles}};
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(document).toJson()) < 0 || !file.commit()) {
        std::fprintf(stderr, "librawprofiles: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("librawprofiles: %lld of %d cameras described\n", static_cast<long long>(profiles.size()),
                LibRaw::cameraCount());
    return 0;
}
