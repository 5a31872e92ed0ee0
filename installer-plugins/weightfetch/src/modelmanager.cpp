/*
 * Builds the catalogue of installed models: the JSON description files of one folder are read,
 * filtered and merged into a single JSON object. setModelDirPath is the way in; it stores the
 * folder and hands it to loadModelInfoMap, which rebuilds modelInfo and the list of descriptions
 * it could not read. Where two descriptions share a key, the newer version stays. The two download
 * methods start nothing and report false, and computeFilename works on its arguments alone.
 */
#include <weightfetch/modelmanager.h>
#include <weightfetch/strutils.h>

#include "jsonread.h"

#include <neuralcore/nrclog.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <vector>

namespace neuralcore {

std::unique_ptr<ModelManager> ModelManager::__pModelManager;

namespace {

constexpr char kEngineVersion[] = "2.1.83";
constexpr char kAppVersion[] = "999";

bool endsWith(const std::string &text, const std::string &suffix)
{
    return text.size() >= suffix.size()
        && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Names of the folder's description files, sorted so that "the first one listed" is the same on
// every file system.
std::vector<std::string> descriptionFiles(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat info {};
        // stat follows links, so a link to a description counts, while a link to a folder or to
        // nothing does not.
        if (endsWith(name, ".json") && stat((folder + "/" + name).c_str(), &info) == 0
            && !S_ISDIR(info.st_mode))
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

ModelManager::ModelManager(const std::string &keyField, bool appendVersion)
    : keyField(keyField), appendVersion(appendVersion)
{
    nrcLog(1, "NeuralCore mode: Normal %s", kEngineVersion);
}

ModelManager::~ModelManager() = default;

int ModelManager::getModelFileStatus(const std::string &path)
{
    if (std::ifstream(path, std::ios::binary).is_open())
        return 0;
    nrcLog(2, "Model file %s not found", path.c_str());
    return 2;
}

bool ModelManager::setLocalDirPath(const std::string &)
{
    return true;
}

bool ModelManager::asyncDownload()
{
    return false;
}

bool ModelManager::downloadModel(const std::string &)
{
    return false;
}

bool ModelManager::setModelDirPath(const std::string &path)
{
    // The same path returns at once without rereading, so picking up changed files takes a new
    // manager, as didEnterPane makes on each entry.
    if (path == modelDirPath)
        return true;
    modelDirPath = path;
    nrcLog(1, "ModelManager setting path to %s", path.c_str());
    if (!setLocalDirPath(path)) {
        nrcLog(2, "Can't write to path %s", path.c_str());
        return false;
    }
    if (!loadModelInfoMap(path)) {
        nrcLog(2, "No models found in path %s", path.c_str());
        return false;
    }
    return true;
}

bool ModelManager::loadModelInfoMap(const std::string &folder)
{
    nrcLog(1, "%p loadModelInfoMap called at %s", static_cast<void *>(this), folder.c_str());
    std::map<std::string, nlohmann::json> stored;
    unreadableDescriptions.clear();
    for (const std::string &name : descriptionFiles(folder)) {
        const std::string path = folder + "/" + name;
        nrcLog(0, "json file path: %s", path.c_str());
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            nrcLog(2, "ModelManager can't open JSON %s", path.c_str());
            unreadableDescriptions.push_back(name);
            continue;
        }
        const std::string text((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        const nlohmann::json description = nlohmann::json::parse(text, nullptr, false);
        // Parsing without exceptions yields a discarded value for malformed text, which is no
        // object either, so bad syntax and a top-level array end here alike.
        if (!description.is_object()) {
            nrcLog(2, "ModelManager can't parse JSON %s", path.c_str());
            unreadableDescriptions.push_back(name);
            continue;
        }
        const std::string version = weightfetch::json::textOf(description, "version");
        // Descriptions switched off or meant for a newer application are skipped and do not count
        // as unreadable.
        if (weightfetch::json::numberOf(description, "enabled") == 0
            || neuralutil::strutils::newer(weightfetch::json::textOf(description, "minAppVersion"),
                                           kAppVersion)) {
            nrcLog(2, "ModelManager disabling model %s", path.c_str());
            continue;
        }
        std::string key = weightfetch::json::textOf(description, keyField);
        // Name "seg" with version "1.2" gives "seg-1.2", so versions of one model stand side by
        // side; without the version they compete for one key.
        if (appendVersion)
            key += "-" + version;
        const auto existing = stored.find(key);
        if (existing == stored.end()) {
            stored.emplace(key, description);
        } else if (neuralutil::strutils::newer(
                       version, weightfetch::json::textOf(existing->second, "version"))) {
            existing->second = description;
        } else {
            // At equal versions the file listed first by name stays.
            nrcLog(2, "ModelManager: Ignoring repeat model: %s", path.c_str());
        }
    }
    // Rebuilt from nothing, so that a description gone from the folder does not linger from an
    // earlier load.
    modelInfo = nlohmann::json::object();
    for (auto &[key, description] : stored)
        modelInfo[key] = std::move(description);
    // Moving the values out leaves the map's keys, so this still tells whether a description was
    // accepted.
    return !stored.empty();
}

std::string ModelManager::computeFilename(const std::string &nameTemplate,
                                          const std::string &shortName, const std::string &version,
                                          int capability, int width, int height, unsigned int scale)
{
    using neuralutil::strutils::replaceAll;
    // The markers are filled one after another: "[N]-[V]-[W]x[H]" with seg, 1.2, width 640 and
    // height 480 becomes "seg-1.2-640x480". A marker inside shortName would be filled by the later
    // steps too.
    std::string name = replaceAll(nameTemplate, "[N]", shortName);
    name = replaceAll(name, "[V]", version);
    name = replaceAll(name, "[C]", std::to_string(capability));
    name = replaceAll(name, "[H]", std::to_string(height));
    name = replaceAll(name, "[W]", std::to_string(width));
    return replaceAll(name, "[S]", std::to_string(scale));
}

} // namespace neuralcore
