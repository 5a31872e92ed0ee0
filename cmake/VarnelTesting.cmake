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

# varnel_add_benchmark(<name> SOURCES <files...> LIBS <targets...>)
# Google Benchmark program: built with the project, run by hand, never by CTest.
function(varnel_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark_main ${ARG_LIBS})
endfunction()
