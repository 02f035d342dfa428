# Build settings shared by every target: one INTERFACE target carries the
# language level, warnings and Qt's stricter defines.
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

option(FOLHASTRO_WERROR "Treat warnings as errors" OFF)
option(FOLHASTRO_SANITIZE "Build with address and undefined-behaviour sanitizers" OFF)

add_library(folhastro_flags INTERFACE)
target_compile_options(folhastro_flags INTERFACE
    -Wall -Wextra -pedantic -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)
target_compile_definitions(folhastro_flags INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT QT_NO_KEYWORDS)
if(FOLHASTRO_WERROR)
    target_compile_options(folhastro_flags INTERFACE -Werror)
    target_compile_definitions(folhastro_flags INTERFACE _GLIBCXX_ASSERTIONS)
endif()
if(FOLHASTRO_SANITIZE)
    target_compile_options(folhastro_flags INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(folhastro_flags INTERFACE -fsanitize=address,undefined)
endif()

# What the leak checker of sanitizer builds leaves alone: allocations that
# libraries from outside keep for the life of the process.
set(FOLHASTRO_LSAN_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/lsan.supp)

# folhastro_add_test(NAME SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s])
# One line registers a Qt Test executable with the offscreen platform, a
# timeout and its labels (fast, server, gui).
function(folhastro_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE folhastro_flags Qt6::Test ${T_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        LABELS "${T_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;FIREBIRD_LOCK=${CMAKE_BINARY_DIR}/firebird-lock;LSAN_OPTIONS=suppressions=${FOLHASTRO_LSAN_SUPPRESSIONS}")
endfunction()

# folhastro_binary_template(SOURCE in.txt OUTPUT out.rtm)
# Templates are kept in the repository in text form (readable diffs) and
# converted to the binary form, the one the program ships, at build time.
# SOURCE is relative to the calling folder, OUTPUT to its build folder; the
# caller lists OUTPUT among the sources or dependencies of a target.
function(folhastro_binary_template)
    cmake_parse_arguments(T "" "SOURCE;OUTPUT" "" ${ARGN})
    get_filename_component(source ${T_SOURCE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(output ${T_OUTPUT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    get_filename_component(output_dir ${output} DIRECTORY)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
        COMMAND rtmtool tobinary ${source} ${output}
        DEPENDS rtmtool ${source}
        COMMENT "Converting template ${T_SOURCE}"
        VERBATIM)
endfunction()
