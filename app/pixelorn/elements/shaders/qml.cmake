# Items that draw another item's texture through the module's fragment shaders.
pixelorn_qml_files(
    VCloneShader.qml
    VDarkenShader.qml
    VSplitViewShader.qml
)
