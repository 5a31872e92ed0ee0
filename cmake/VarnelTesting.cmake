# varnel_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable sharing the project's test main (Qt application, offscreen platform),
# registered as one CTest test: a program's cases share its start-up (Qt, exiftool, fixtures).
# Tests find the camera files of testdata/ through VARNEL_TESTDATA_DIR and the source tree through
# VARNEL_SOURCE_DIR.
function(varnel_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE varnel_testmain ${ARG_LIBS})
    target_compile_definitions(${name} PRIVATE
        VARNEL_TESTDATA_DIR="${VARNEL_TESTDATA_DIR}"
        VARNEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        VARNEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# varnel_add_benchmark(<name> [OWN_MAIN] SOURCES <files...> LIBS <targets...>)
# Google Benchmark program of a library, kept in the library's bench/ folder and named
# <library>_bench: built with the project, run by hand, never by CTest. OWN_MAIN: the sources bring
# their own main instead of Google Benchmark's.
function(varnel_add_benchmark name)
    cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_OWN_MAIN)
        target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
    else()
        target_link_libraries(${name} PRIVATE benchmark::benchmark_main ${ARG_LIBS})
    endif()
endfunction()

# Tests on a real X server: a private one per test (xvfb-run -a), OpenGL through Mesa; their CTest
# label is "qml-display".
set(VARNEL_DISPLAY_LAUNCHER xvfb-run -a -s "-screen 0 1280x1024x24")
set(VARNEL_DISPLAY_ENVIRONMENT QT_QPA_PLATFORM=xcb QSG_RHI_BACKEND=opengl LIBGL_ALWAYS_SOFTWARE=1)

# varnel_add_qml_test(<suite> TESTS <tst_*.qml...> [DISPLAY] [SOURCES <files...>] [LIBS <targets...>])
# One Qt Quick Test program per suite, from the shared runner (testsupport/qml): a QApplication, the
# real C++ types, the module "pixelorn" from the resources, fakes of the shell's context objects and
# a private settings folder. Each test file is its own CTest test, "<suite>.<file name>".
# Without DISPLAY: label "qml", offscreen platform, software renderer (draws no shader effects).
# With DISPLAY: label "qml-display", a private X server (xvfb-run -a) and OpenGL through Mesa, for
# shader, pixel and whole-window tests. See cmake/README.md.
function(varnel_add_qml_test suite)
    cmake_parse_arguments(ARG "DISPLAY" "" "TESTS;SOURCES;LIBS" ${ARGN})
    add_executable(${suite} ${CMAKE_SOURCE_DIR}/testsupport/qml/qml_test_main.cpp ${ARG_SOURCES} ${ARG_TESTS})
    target_link_libraries(${suite} PRIVATE varnel_qmltestsupport ${ARG_LIBS})
    target_compile_definitions(${suite} PRIVATE VARNEL_QML_SUITE="${suite}")
    if(ARG_DISPLAY)
        set(launcher ${VARNEL_DISPLAY_LAUNCHER})
        set(label qml-display)
        set(environment ${VARNEL_DISPLAY_ENVIRONMENT})
    else()
        set(launcher)
        set(label qml)
        set(environment QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software)
    endif()
    foreach(file IN LISTS ARG_TESTS)
        get_filename_component(path ${file} ABSOLUTE)
        get_filename_component(test ${file} NAME_WE)
        add_test(NAME ${suite}.${test} COMMAND ${launcher} $<TARGET_FILE:${suite}> -input ${path})
        set_tests_properties(${suite}.${test} PROPERTIES LABELS ${label} ENVIRONMENT "${environment}")
    endforeach()
endfunction()
