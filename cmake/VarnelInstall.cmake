# The installed tree keeps the run-time layout under <prefix>/lib/varnel-lumvex: bin/ (the program),
# lib/ (the shared libraries), qml/ (the QML modules that load a plug-in) and Resources/ (models, the
# lens database link, the crash handler, which platform/crashpad installs), with a link to the
# program in <prefix>/bin. Every run-time path is found from the program's own folder, so the tree
# runs under any prefix and after a move.
set(VARNEL_INSTALL_DIR lib/varnel-lumvex)

install(TARGETS varnel-lumvex RUNTIME DESTINATION ${VARNEL_INSTALL_DIR}/bin)
# The links are made by hand, so they are added to install_manifest.txt by hand too, as absolute
# paths like the files installed.
install(CODE "
    get_filename_component(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/varnel-lumvex\" ABSOLUTE)
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(CREATE_LINK ../${VARNEL_INSTALL_DIR}/bin/varnel-lumvex \"\${link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")
")

install(TARGETS lumvex_roads lumvex_batch lumvex_handover metadata colorspaces pixbuffer pixkit pixkitimage pixkitdesktop vexiftool exiftoolif intercom integrations picfile jpegpreview picfiledisplay
                filterworks filterworksfaces filterworkscascade wirelink neuralcore sensortone bayerline oiioformats
                pixkitqml picfileqml filterworksqml wirelinkqml
        LIBRARY DESTINATION ${VARNEL_INSTALL_DIR}/lib)

# A module whose types come with a plug-in is loaded from qml/<URI>; the others are served from the
# resources of the libraries the program links.
foreach(module picfileqml picfiledisplay filterworksqml pixkitqml wirelinkqml)
    get_target_property(plugin ${module} QT_QML_MODULE_PLUGIN_TARGET)
    get_target_property(uri ${module} QT_QML_MODULE_URI)
    get_target_property(folder ${module} QT_QML_MODULE_OUTPUT_DIRECTORY)
    install(TARGETS ${plugin} LIBRARY DESTINATION ${VARNEL_INSTALL_DIR}/qml/${uri})
    install(FILES ${folder}/qmldir ${folder}/${module}.qmltypes DESTINATION ${VARNEL_INSTALL_DIR}/qml/${uri})
endforeach()

install(DIRECTORY ${VARNEL_RESOURCES_DIR}/models DESTINATION ${VARNEL_INSTALL_DIR}/Resources)
install(CODE "
    get_filename_component(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VARNEL_INSTALL_DIR}/Resources/lensfun/db\" ABSOLUTE)
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VARNEL_INSTALL_DIR}/Resources/lensfun\")
    file(CREATE_LINK ${VARNEL_LENSFUN_DB} \"\${link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")
")
