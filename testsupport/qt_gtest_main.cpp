// GoogleTest main for Qt code: a QApplication on the offscreen platform unless a display is named,
// and a private home for the standard paths, so parallel test programs never share settings,
// data or run-time folders.
#include <gtest/gtest.h>

#include "privatepaths.h"

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    usePrivateStandardPaths(home);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
