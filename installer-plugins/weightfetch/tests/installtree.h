#pragma once

#include <weightfetch/installlayout.h>
#include <weightfetch/modelreaderutil.h>

#include "ziptestsupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

// A private folder holding an install root with its models folder, for installer tests.
class InstallTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = path("root");
        models = weightfetch::InstallerPaths::modelsFolder(root);
        ASSERT_TRUE(std::filesystem::create_directories(models));
    }

    std::string path(const std::string &name) const
    {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }

    // A compiled-model archive holding top/model.bin ("compiled model"), with the archives' password.
    std::string compiledModelArchive() const
    {
        const std::string archive = path("archive.zip");
        writeZip(archive, {{"top/", "", ZipItem::Folder}, {"top/model.bin", "compiled model"}},
                 neuralutil::ModelReaderUtil::kDefaultPassword);
        return readBytes(archive);
    }

    // A description "<shortName>.json" of one model whose "openvino" backend needs the files the
    // templates name, with the SHA-256 of each file named in checksums.
    void describe(const std::string &shortName, const std::vector<std::string> &templates,
                  const nlohmann::json &checksums) const
    {
        const nlohmann::json description = {
            {"name", shortName}, {"version", "1.0"}, {"enabled", 1}, {"shortName", shortName},
            {"backends",
             {{"openvino", {{"scales", {{"1", {{"blocks", {64, 64}}, {"nets", templates}}}}}}}}},
            {"sha256", checksums}};
        writeBytes(models + "/" + shortName + ".json", description.dump());
    }

    QTemporaryDir dir;
    std::string root;
    std::string models;
};
