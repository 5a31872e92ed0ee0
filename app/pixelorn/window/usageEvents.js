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

// The keys every window event carries: application, version, operating system and host.
function windowKeys(appContext, osUtils, integrations) {
    return {
        "app": appContext.appName,
        "app_version": appContext.appVersion,
        "os": operatingSystem(appContext.isWindows, appContext.isMac, osUtils.operatingSystemVersion()),
        "plugin": integrations.pluginDisplayName
    }
}

// Open images with a crop set: a "cropRoi" that is neither empty nor the whole image.
function croppedTotal(controlState) {
    let total = 0
    for (let i = 0; i < controlState.loadedImages.length; ++i) {
        const data = controlState.getImageData(i) || {}
        const crop = data.cropRoi
        if (!crop)
            continue
        const none = crop.x === 0 && crop.y === 0 && crop.width === 0 && crop.height === 0
        const whole = crop.x === 0 && crop.y === 0 && crop.width === 1 && crop.height === 1
        if (!none && !whole)
            total += 1
    }
    return total
}
