#pragma once

#include <neuralcore/neuralcore_export.h>

#include <string>

namespace neuralcore {

// Inference backends, one bit each.
enum MODEL_BACKEND_TYPE : int {
    MB_NONE = 0,
    MB_DNN = 1 << 0,
    MB_TENSORFLOW = 1 << 1,
    MB_OPENVINO = 1 << 2,
    MB_COREML = 1 << 3,
    MB_ONNX16 = 1 << 4,
    MB_ONNX = 1 << 5,
    MB_OPENVINO8 = 1 << 6,
    MB_OPENVINO16 = 1 << 7,
    MB_TENSORRT = 1 << 8,
};

// The flag of a backend name (exact comparison), 0 for an unknown name.
NEURALCORE_EXPORT int TypeFor(const std::string &name);
// The name of the lowest known flag set, "none" when there is none.
NEURALCORE_EXPORT std::string MBNameFor(int flag);
// The backends this build allows.
NEURALCORE_EXPORT int AllBackends();

} // namespace neuralcore
