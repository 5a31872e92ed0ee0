// The application launched by the host plug-in and ended before anything was saved: the host
// finds its locks free and the outcome "nothing saved".
#include "hostsimulator.h"

#include <integrations/psplugindata.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(InterfaceRoadHost, HostLaunchHandsTheSegmentsBackWhenTheInterfaceEnds)
{
    QTemporaryDir dir;
    // The socket of the instance election goes to this test's own folder.
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    HostSimulator host(HostSimulator::launchPrefix());
    HostSetup setup;
    setup.mode = 1;
    ASSERT_TRUE(host.create(setup));
    host.releaseLocks();
    const QString log = dir.filePath("out.log");
    const int code = HostSimulator::runApplication(LUMVEX_PROGRAM, {"--log"}, 60000, log, "Main window loaded");
    QFile output(log);
    output.open(QIODevice::ReadOnly);
    const std::string text = output.readAll().toStdString();
    EXPECT_EQ(code, 0) << text;
    EXPECT_EQ(host.params()->status, 1) << text;
    for (const char *segment : {"param", "plane0", "plane1", "plane2"})
        EXPECT_TRUE(host.lockFree(segment)) << segment;
}

} // namespace
