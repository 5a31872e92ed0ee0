.pragma library

// Values that the window's usage events share.

// The operating system and its version: "Windows", "MacOS" or "Linux".
function operatingSystem(isWindows, isMac, version) {
    const name = isWindows ? "Windows" : isMac ? "MacOS" : "Linux"
    return name + " " + version
}

// The AI processor in the settings' numbering: -2 automatic, -1 the CPU, then the graphics
// processors by index, and one past the last for all of them.
function currentGpu(deviceId, gpuList) {
    if (deviceId === -2)
        return "Auto"
    if (deviceId === -1)
        return "CPU"
    if (deviceId >= 0 && deviceId < gpuList.length)
        return gpuList[deviceId]
    if (deviceId === gpuList.length)
        return "All GPUs"
    return "Invalid"
}

// `data` with the keys every window event carries.
function withWindowKeys(data, windowKeys) {
    return Object.assign({}, windowKeys, data)
}
