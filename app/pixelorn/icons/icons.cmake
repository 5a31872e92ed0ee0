# The interface's icons, drawn at build time by the project's own painter (tools/iconart) and
# served as ":/icons/<file>". One row per file: base name, width, height in pixels, and "2x" when a
# companion "<name>@2x.png" at twice the size exists for high-density screens.
set(PIXELORN_ICONS
    "caret-down 70 41 2x"
    "caret-right 42 71 2x"
    "check-10 13 12 2x"
    "close-10 54 54 2x"
    "crop 10 10 2x"
    "ellipses-vertical-10 14 64 2x"
    "ellipses-vertical-30 14 64 2x"
    "eye-open 100 100 2x"
    "gear-solid-20 24 25 2x"
    "image-icon 96 86 2x"
    "image-placeholder 100 100 2x"
    "link 10 13 2x"
    "lock 13 14 2x"
    "magnifying-glass 100 100 2x"
    "monitor 549 512"
    "save-image-placeholder 60 48 2x"
    "swap 16 17 2x"
    "undo-10 512 544"
    "unlock 14 14 2x"
    "view-in-folder 100 100 2x"
    "view-side-by-side 100 100 2x"
    "view-single 100 100 2x"
    "view-split 100 100 2x"
    "warning 16 14 2x"
    "remove-noise-10 32 32 2x"
    "enhance-details-10 16 16 2x"
    "sharpen-10 16 16 2x"
    "recover-faces-10 16 16 2x"
    "subject-20 16 16 2x"
    "face-detect-20 16 16 2x"
    "raw-10 32 32 2x"
    "resize-20 16 16 2x"
    "brush-add-10 36 33"
    "brush-sub-10 36 33"
    "group-10 512 512"
    "app-icon 256 256"
    "app-icon-alpha 256 256"
    "app-icon-beta 256 256"
)
# Pictures of the interface's notices, served as ":/images/<file>" (same row format).
set(PIXELORN_IMAGES
    "pie-mac 318 95 2x"
    "pie-win 318 95 2x"
)
# The busy spinner is an animated GIF.
set(PIXELORN_ANIMATIONS
    "dual-spinner-20 200 200"
)

# Each drawing is added to the list named by `out`, drawn into `dir`.
function(_pixelorn_draw dir name width height file out)
    add_custom_command(
        OUTPUT ${dir}/${file}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND iconart ${name} ${width} ${height} ${dir}/${file}
        DEPENDS iconart
        COMMENT "Drawing ${file}"
        VERBATIM)
    set(${out} ${${out}} ${dir}/${file} PARENT_SCOPE)
endfunction()

# Draws the PNG rows of `rows` into `dir` and serves them under `prefix`.
function(_pixelorn_add_pictures resource prefix dir rows)
    set(files)
    foreach(row IN LISTS rows)
        separate_arguments(fields UNIX_COMMAND "${row}")
        list(GET fields 0 name)
        list(GET fields 1 width)
        list(GET fields 2 height)
        _pixelorn_draw(${dir} ${name} ${width} ${height} ${name}.png files)
        if("2x" IN_LIST fields)
            math(EXPR width2 "${width} * 2")
            math(EXPR height2 "${height} * 2")
            _pixelorn_draw(${dir} ${name} ${width2} ${height2} ${name}@2x.png files)
        endif()
    endforeach()
    foreach(row IN LISTS ARGN)
        separate_arguments(fields UNIX_COMMAND "${row}")
        list(GET fields 0 name)
        list(GET fields 1 width)
        list(GET fields 2 height)
        _pixelorn_draw(${dir} ${name} ${width} ${height} ${name}.gif files)
    endforeach()
    qt_add_resources(pixelorn ${resource}
        PREFIX ${prefix}
        BASE ${dir}
        FILES ${files})
endfunction()

_pixelorn_add_pictures(pixelorn_icons "/icons" ${CMAKE_CURRENT_BINARY_DIR}/icons
    "${PIXELORN_ICONS}" ${PIXELORN_ANIMATIONS})
_pixelorn_add_pictures(pixelorn_images "/images" ${CMAKE_CURRENT_BINARY_DIR}/images "${PIXELORN_IMAGES}")
