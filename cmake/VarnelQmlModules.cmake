# The QML modules of the libraries live in libraries of their own that only the window links, so a
# batch run, which links the libraries themselves, loads no Qt Qml (nor Qt Network through it).
# The libraries' classes keep their QML_ELEMENT marks (header-only Qt6::QmlIntegration); the module
# library registers them as foreign types under the same names.

# varnel_qml_module(<library> URI <uri> [TYPES <header folder>])
# Makes the target <library>qml for module <uri> version 1.0, qmldir at ":/<uri>/qmldir".
# TYPES (the folder of the classes' headers, which the generated registration includes by file
# name): a shared library registering the QML_ELEMENT classes of <library>, with the QML plug-in
# <library>plugin; the window refers to its qml_register_types_<uri>() so that it loads.
# Without TYPES: a module without types in a static library, linked whole (its registration object
# has no caller of its own).
function(varnel_qml_module library)
    cmake_parse_arguments(ARG "" "URI;TYPES" "" ${ARGN})
    set(target ${library}qml)
    if(ARG_TYPES)
        qt_add_library(${target} SHARED)
        qt_add_qml_module(${target}
            URI ${ARG_URI}
            VERSION 1.0
            RESOURCE_PREFIX /
            PLUGIN_TARGET ${library}plugin
            OUTPUT_DIRECTORY ${QT_QML_OUTPUT_DIRECTORY}/${ARG_URI})
        qt6_generate_foreign_qml_types(${library} ${target})
        target_include_directories(${target} PRIVATE ${ARG_TYPES} ${CMAKE_CURRENT_BINARY_DIR})
    else()
        add_library(${target} STATIC)
        qt_add_qml_module(${target}
            URI ${ARG_URI}
            VERSION 1.0
            RESOURCE_PREFIX /
            NO_PLUGIN
            OUTPUT_DIRECTORY ${QT_QML_OUTPUT_DIRECTORY}/${ARG_URI})
    endif()
    target_link_libraries(${target} PUBLIC ${library} Qt6::Qml)
endfunction()
