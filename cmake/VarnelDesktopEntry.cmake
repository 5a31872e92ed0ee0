# Writes the desktop entry at install time (cmake --install runs it with the prefix installed to):
# VARNEL_DESKTOP_TEMPLATE, the template, becomes <prefix>/share/applications/<VARNEL_BUNDLE_IDENTIFIER>.desktop.
# Its Exec line names the program under that prefix, bare, or quoted as the desktop entry rules ask
# when the path holds a reserved character (tools such as xdg-open read a bare path only).
# A relative prefix is taken from the current folder, as for the files installed beside the entry.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(exec "${prefix}/bin/varnel-lumvex")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[ \t\n\"'\\\\<>~|&;$*?#()`]")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    foreach(character "\"" "`" "$")
        string(REPLACE "${character}" "\\${character}" exec "${exec}")
    endforeach()
    # The value's own escape: a back-slash of the quoted argument is written twice again.
    string(REPLACE "\\" "\\\\" exec "\"${exec}\"")
endif()
set(VARNEL_DESKTOP_EXEC "${exec}")
set(entry "$ENV{DESTDIR}${prefix}/share/applications/${VARNEL_BUNDLE_IDENTIFIER}.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${VARNEL_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
