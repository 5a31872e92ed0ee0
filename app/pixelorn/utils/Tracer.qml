import QtQuick

// Shows its parent's bounds as a translucent red veil in development builds.
Rectangle {
    objectName: "tracer"
    anchors.fill: parent
    color: "red"
    opacity: 0.25
    visible: appContext.isDev

    Component.onCompleted: {
        if (parent && parent.objectName === "tracer")
            console.debug("I'm already Tracer")
    }
}
