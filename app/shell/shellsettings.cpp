#include "shellsettings.h"

#include <QSettings>

namespace shellsettings {

QString value(const char *key)
{
    QSettings settings(QStringLiteral("Varnel Labs LLC"), QStringLiteral("Varnel Lumvex"));
    return settings.value(QLatin1String(key)).toString();
}

} // namespace shellsettings
