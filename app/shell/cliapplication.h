#pragma once

#include <QCoreApplication>
#include <QObject>

#include "clioptions.h"
#include "vcontrols.h"

class AppContext;

// The headless batch road: owns the process's core application object and runs one batch job.
class CLIApplication : public QObject, public CLIOptions
{
    Q_OBJECT

public:
    CLIApplication(int &argc, char **argv);

    int run(const AppContext &context);
    void parseParam(const QString &category, const QString &param);

private:
    QCoreApplication application;
    VControls controls;
};
