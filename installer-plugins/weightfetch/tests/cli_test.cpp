/*
 * Runs the command-line installer as a child process and checks its exit code, its two output
 * streams and the files it leaves behind. Install root and data folder both lie in the test's
 * temporary folder, so the user's own data is not touched. Each call of run() replaces output and
 * errors, so they have to be checked before the next call.
 */
#include <weightfetch/digest.h>

#include "installtree.h"
#include "modelserver.h"

#include <neuralcore/systeminfo.h>

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// weightfetch-cli run on a private data folder and install root, against a local server.
class CommandLineHost : public InstallTree
{
protected:
    int run(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", dir.filePath("data"));
        // A password set in the caller's environment would otherwise reach the child, while the
        // test archive is written with the default one.
        environment.remove("WEIGHTFETCH_ARCHIVE_PASSWORD");
        process.setProcessEnvironment(environment);
        process.start(WEIGHTFETCH_CLI, arguments);
        // The limit is two minutes. EXPECT does not leave the function, so whatever was printed is
        // still collected after a time-out.
        EXPECT_TRUE(process.waitForFinished(120000));
        output = process.readAllStandardOutput().toStdString();
        errors = process.readAllStandardError().toStdString();
        // After a crash exitCode() means nothing; -1 differs from the codes 0, 1 and 2 that the
        // tests expect.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    std::string data(const std::string &path) const { return dir.filePath("data").toStdString() + "/" + path; }

    std::string output;
    std::string errors;
};

TEST_F(CommandLineHost, InstallsModelsFromALocalServer)
{
    if (!neuralutil::SystemInfo(false).avx)
        GTEST_SKIP() << "the described backend needs a processor with AVX";
    const std::map<std::string, std::string> contents = {{"cli-a.vx", std::string(2000000, 'a')},
                                                         {"cli-mlc.vx", compiledModelArchive()}};
    ModelServer server;
    nlohmann::json checksums;
    for (const auto &[name, content] : contents) {
        server.serve(name, content);
        checksums[name] = weightfetch::sha256Hex(content);
    }
    describe("cli", {"[N]-a.vx", "[N]-mlc.vx"}, checksums);
    // No description names this file, so the run has to remove it.
    writeBytes(models + "/retired.vx", "old");

    ASSERT_EQ(run({"--root", QString::fromStdString(root), "--server", QString::fromStdString(server.url())}), 0)
        << output << errors;
    EXPECT_NE(output.find("[2/2 (Speed: 0 MB/s)] Downloading cli-mlc.vx"), std::string::npos) << output;
    EXPECT_NE(output.find("The AI models are up to date."), std::string::npos) << output;
    for (const auto &[name, content] : contents)
        EXPECT_EQ(readBytes(models + "/" + name), content) << name;
    EXPECT_FALSE(fs::exists(models + "/retired.vx"));
    // The archive stays unchanged in the models folder, while its content is unpacked into the
    // cache with the file name in place of the archive's "top" folder.
    EXPECT_EQ(readBytes(data("coreMLCache/cli-mlc.vx/model.bin")), "compiled model");
    const std::string log = readBytes(data("Varnel Labs LLC/Varnel Lumvex/weightfetch.log"));
    EXPECT_NE(log.find("Downloads finished"), std::string::npos);
    EXPECT_FALSE(fs::exists(data("Varnel Labs LLC/Varnel Lumvex/VarnelLumvex_dstroot.txt")));
}

// Bad arguments end with 2 and a message on the error stream; a run that starts and then fails
// ends with 1 and reports on standard output.
TEST_F(CommandLineHost, ReportsBadArgumentsAndFailures)
{
    EXPECT_EQ(run({"--root", dir.filePath("missing")}), 2);
    EXPECT_NE(errors.find("is not a folder"), std::string::npos) << errors;
    EXPECT_EQ(run({"--bogus"}), 2);

    EXPECT_EQ(run({"--root", QString::fromStdString(root), "--server", "http://models.example.com"}), 1);
    EXPECT_NE(output.find("only allowed for this machine"), std::string::npos) << output;
    // A failed run leaves no prefix behind for a later run without --root.
    EXPECT_FALSE(fs::exists(data("Varnel Labs LLC/Varnel Lumvex/VarnelLumvex_dstroot.txt")));
}

} // namespace
