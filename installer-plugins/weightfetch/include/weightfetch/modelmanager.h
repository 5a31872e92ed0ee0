#pragma once

#include <weightfetch/weightfetch_export.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace neuralcore {

// The model catalogue: the model descriptions (".json") of one models folder, one per model and
// version, keyed by the description's key field (plus "-" and the version when appendVersion).
class WEIGHTFETCH_EXPORT ModelManager
{
public:
    ModelManager(const std::string &keyField, bool appendVersion);
    virtual ~ModelManager();

    // 0 when the file can be opened for reading, 2 otherwise.
    virtual int getModelFileStatus(const std::string &path);
    virtual bool setLocalDirPath(const std::string &path);
    virtual bool asyncDownload();
    virtual bool downloadModel(const std::string &name);

    // Reads the folder's descriptions unless it is the folder set last; false when none is usable.
    bool setModelDirPath(const std::string &path);
    // Replaces modelInfo with the folder's accepted descriptions; true when there is at least one.
    bool loadModelInfoMap(const std::string &folder);

    // A model file name from a template: the tokens [N], [V], [C], [H], [W] and [S] replaced in
    // that order.
    static std::string computeFilename(const std::string &nameTemplate, const std::string &shortName,
                                       const std::string &version, int capability, int width,
                                       int height, unsigned int scale);

    // The process-wide catalogue.
    static std::unique_ptr<ModelManager> __pModelManager;

    std::string modelDirPath;
    nlohmann::json modelInfo = nlohmann::json::object();
    // Descriptions of the folder read last that could not be opened or parsed, by file name.
    std::vector<std::string> unreadableDescriptions;
    std::string keyField;
    bool appendVersion = false;
};

} // namespace neuralcore
