// Derives camera-profile descriptions from LibRaw's built-in colour matrix table.
//
//   librawprofiles <descriptions.json>
//
// For every camera in LibRaw's list of supported cameras whose maker LibRaw knows and whose matrix
// it holds, one description: named "<maker> <model>" (the first name of a list entry, without
// aliases or remarks), with LibRaw's XYZ-to-camera matrix as ColorMatrix1 under illuminant D65.
// profilewriter turns the descriptions into profile files.
#include "profiledescription.h"

#include <libraw/libraw.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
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

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: librawprofiles <descriptions.json>\n");
        return 1;
    }
    auto raw = std::make_unique<LibRaw>();
    QJsonArray profiles;
    QSet<QString> names;
    const char **list = LibRaw::cameraList();
    for (int i = 0; i < LibRaw::cameraCount(); ++i) {
        const std::optional<Camera> c = camera(firstName(QString::fromLatin1(list[i])));
        if (!c || c->model.isEmpty() || c->model.contains(QLatin1Char('/')))
            continue;
        const std::optional<profilewriter::ProfileDescription> d = describe(*raw, *c);
        if (!d || names.contains(normalised(d->name)))
            continue;
        names.insert(normalised(d->name));
        profiles.append(profilewriter::descriptionToJson(*d));
    }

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
