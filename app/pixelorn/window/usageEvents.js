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

// The data of "Image Opened" for the newly opened `paths`: how many, how many are open in all,
// the count per lower-case extension and how many are RAW files.
function imageOpenedData(paths, totalOpened, extensionOf, rawFormats) {
    const extensions = {}
    let raws = 0
    for (const path of Array.from(paths)) {
        const extension = String(extensionOf(path)).toLowerCase()
        extensions[extension] = (extensions[extension] || 0) + 1
        if (rawFormats.indexOf(extension) >= 0)
            raws += 1
    }
    return {
        "images_added": paths.length,
        "total_opened": totalOpened,
        "extensions": extensions,
        "raws_imported": raws
    }
}
