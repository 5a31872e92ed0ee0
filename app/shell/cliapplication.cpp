#include "cliapplication.h"

#include <QDebug>

#include <cstdio>

#include "appcontext.h"

CLIApplication::CLIApplication(int &argc, char **argv)
    : application(argc, argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Varnel Labs LLC"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("varnellabs.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Varnel Lumvex"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.10"));
}

void CLIApplication::parseParam(const QString &category, const QString &param)
{
    applyOverride(controls, category, param);
}

int CLIApplication::run(const AppContext &context)
{
    Q_UNUSED(context);
    qInfo() << "[CLI] Running CLI";
    const QList<QString> files = parseArgs(QCoreApplication::arguments().mid(1));
    if (!argumentsValid)
        return -3;
    if (files.isEmpty()) {
        std::fputs("No valid image files passed\n", stderr);
        return -1;
    }
    std::fputs("Batch processing is not available in this build yet.\n", stderr);
    return -1;
}
