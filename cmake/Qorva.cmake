# Build conventions shared by every part of the suite.
include("${CMAKE_CURRENT_LIST_DIR}/compile_checks.cmake")

# The FMI 2.0 schema ships with the repository (third_party/fmi2-schema, with its licence).
set(QORVA_FMI2_SCHEMA "${PROJECT_SOURCE_DIR}/third_party/fmi2-schema/fmi2ModelDescription.xsd")
set(QORVA_DELIVERABLE_DIR "${PROJECT_BINARY_DIR}/deliverables")
set(QORVA_FMU_DIR "${PROJECT_BINARY_DIR}/fmu")
set(QORVA_TRAP_HANDLER_HELD "${PROJECT_SOURCE_DIR}/tests/common/trap_handler_held.cpp")
set(QORVA_TESTS_DIR "${PROJECT_SOURCE_DIR}/tests")

# Results depend on operation order and single-precision rounding: no contraction, no fast math.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)

if(QORVA_SANITIZE AND QORVA_TSAN)
    message(FATAL_ERROR "QORVA_SANITIZE and QORVA_TSAN exclude each other: use a build folder for each")
endif()
# The unoptimised options of the test executables' own units (qorva_add_gtest) and of the GoogleTest header they
# share, which the compiler takes only where the options match.
set(QORVA_TEST_UNIT_OPTIONS -O0)
if(QORVA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    # UndefinedBehaviorSanitizer checks the code the tests run (libraries, models, runtimes, tools), not the
    # tests' own expanded macros: instrumenting those took a third of the sanitizer build's compile time. The
    # tests' units keep AddressSanitizer, which catches a library writing past a buffer a test owns
    # (qorva_add_gtest).
    list(APPEND QORVA_TEST_UNIT_OPTIONS -fno-sanitize=undefined)
endif()
if(QORVA_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# Self-contained builds (all but the sanitizer and fuzz builds) give FMUs that run where only the C library is
# installed: their libraries link LAPACK, BLAS and the C++ runtime statically. Sanitizer runtimes expect the
# shared ones. The unwinder stays the process's one (libgcc_s.so.1, which the C library itself loads to unwind a
# cancelled thread): a private copy of it in a library cannot unwind what the process started (a cancelled
# thread, a master's exception), and would abort.
if(QORVA_SANITIZE OR QORVA_TSAN OR QORVA_FUZZ)
    set(QORVA_SELF_CONTAINED OFF)
else()
    set(QORVA_SELF_CONTAINED ON)
endif()

# A library that goes into an FMU: in self-contained builds it links the C++ runtime statically (with what it
# needs of a newer C library than the README states, platform/static_runtime), and its version script keeps its
# symbols inside, so that it needs no C++ runtime of the machine and never shares one with the master or another
# FMU; GCC's unwinder and arithmetic helpers come as the driver links them for C++ (libgcc_s.so.1, libgcc.a).
function(qorva_self_contained_library NAME)
    if(QORVA_SELF_CONTAINED)
        target_sources(${NAME} PRIVATE $<TARGET_OBJECTS:qorva_static_runtime>)
        # Of what the archives bring, only what the library reaches is kept; and where the FMUs users take are
        # built (Release), without the symbol table: a master's loader reads only the dynamic one.
        target_link_options(${NAME} PRIVATE -static-libstdc++ -Wl,--gc-sections
                            $<$<CONFIG:Release>:-Wl,--strip-all>)
    endif()
endfunction()

# Every test labelled `threads` (instances of one library in parallel threads) and what it needs, so that the
# ThreadSanitizer build builds only those.
add_custom_target(qorva_threads_tests)

# One deliverable shared object: hidden visibility, only the interface exported, bound to itself.
# qorva_shared_deliverable(<name> EXPORTS <version script> SOURCES ... [LIBRARIES ...])
function(qorva_shared_deliverable NAME)
    cmake_parse_arguments(ARG "" "EXPORTS" "SOURCES;LIBRARIES" ${ARGN})
    add_library(${NAME} SHARED ${ARG_SOURCES})
    set_target_properties(${NAME} PROPERTIES
        PREFIX ""
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LIBRARY_OUTPUT_DIRECTORY "${QORVA_DELIVERABLE_DIR}"
        LINK_DEPENDS "${ARG_EXPORTS}")
    target_link_options(${NAME} PRIVATE "-Wl,--version-script=${ARG_EXPORTS}" "-Wl,-Bsymbolic")
    if(NOT QORVA_SANITIZE AND NOT QORVA_TSAN)
        target_link_options(${NAME} PRIVATE "-Wl,--no-undefined")
    endif()
    if(ARG_LIBRARIES)
        target_link_libraries(${NAME} PRIVATE ${ARG_LIBRARIES})
    endif()
endfunction()

# A model's description program, run at build time; <MODEL>_MODEL_DESCRIPTION names the file it writes.
# qorva_model_description(<model> SOURCES ... [INCLUDES <dirs...>] [LIBRARIES ...])
function(qorva_model_description MODEL)
    cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDES;LIBRARIES" ${ARGN})
    string(TOLOWER "${MODEL}" lower)
    string(TOUPPER "${MODEL}" upper)
    add_executable(${lower}_model_description ${ARG_SOURCES})
    target_include_directories(${lower}_model_description PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}" ${ARG_INCLUDES})
    target_link_libraries(${lower}_model_description PRIVATE ${ARG_LIBRARIES})
    set(file "${CMAKE_CURRENT_BINARY_DIR}/modelDescription.xml")
    add_custom_command(OUTPUT "${file}"
        COMMAND ${lower}_model_description "${file}"
        DEPENDS ${lower}_model_description
        COMMENT "Writing ${MODEL}'s model description"
        VERBATIM)
    set(${upper}_MODEL_DESCRIPTION "${file}" CACHE INTERNAL "${MODEL}'s model description")
endfunction()

# Packs a model library as <name>.fmu and checks its model description against the FMI 2.0 schema and rules.
# The FMU and its unpacked stage go to the deliverables' folder, or to FOLDER (test fixtures keep out of it).
# BINARIES are shared libraries of ours that the library links, packed beside it under their sonames (the library
# finds them by its RUNPATH $ORIGIN). The library is made self-contained (qorva_self_contained_library); its
# BINARIES must be so too.
# qorva_pack_fmu(<library target> MODEL_DESCRIPTION <file> [RESOURCES <files...>] [BINARIES <targets...>]
#                [DEPENDS <targets/files...>] [FOLDER <folder>])
function(qorva_pack_fmu NAME)
    cmake_parse_arguments(ARG "" "MODEL_DESCRIPTION;FOLDER" "RESOURCES;BINARIES;DEPENDS" ${ARGN})
    if(NOT ARG_FOLDER)
        set(ARG_FOLDER "${QORVA_FMU_DIR}")
    endif()
    set(stage "${ARG_FOLDER}/${NAME}")
    set(fmu "${ARG_FOLDER}/${NAME}.fmu")
    set(copy_resources "")
    if(ARG_RESOURCES)
        set(copy_resources COMMAND ${CMAKE_COMMAND} -E copy ${ARG_RESOURCES} "${stage}/resources/")
    endif()
    set(copy_binaries "")
    foreach(binary IN LISTS ARG_BINARIES)
        list(APPEND copy_binaries COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:${binary}>"
                                          "${stage}/binaries/linux64/$<TARGET_SONAME_FILE_NAME:${binary}>")
    endforeach()
    qorva_self_contained_library(${NAME})
    add_custom_command(OUTPUT "${fmu}"
        COMMAND ${CMAKE_COMMAND} -E rm -rf "${stage}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${stage}/binaries/linux64" "${stage}/resources"
        COMMAND ${CMAKE_COMMAND} -E copy "${ARG_MODEL_DESCRIPTION}" "${stage}/modelDescription.xml"
        COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:${NAME}>" "${stage}/binaries/linux64/${NAME}.so"
        ${copy_binaries}
        ${copy_resources}
        COMMAND ${CMAKE_COMMAND} -E rm -f "${fmu}"
        COMMAND ${CMAKE_COMMAND} -E chdir "${stage}" ${CMAKE_COMMAND} -E tar cf "${fmu}" --format=zip
                modelDescription.xml binaries resources
        DEPENDS ${NAME} "${ARG_MODEL_DESCRIPTION}" ${ARG_RESOURCES} ${ARG_BINARIES} ${ARG_DEPENDS}
        COMMENT "Packing ${NAME}.fmu"
        VERBATIM)
    add_custom_target(${NAME}_fmu ALL DEPENDS "${fmu}")
    set_property(TARGET ${NAME} PROPERTY QORVA_FMU_FILE "${fmu}")
    set_property(TARGET ${NAME} PROPERTY QORVA_FMU_STAGE "${stage}")
    find_program(XMLLINT xmllint REQUIRED)
    add_test(NAME ${NAME}.modelDescriptionSchema
        COMMAND ${XMLLINT} --noout --schema "${QORVA_FMI2_SCHEMA}" "${stage}/modelDescription.xml")
    # The rules the schema cannot express (tests/model_description), and the list of FMUs the tests that
    # load every packed FMU go through.
    add_test(NAME ${NAME}.modelDescriptionRules
        COMMAND model_description_check "${stage}/modelDescription.xml")
    set_property(GLOBAL APPEND PROPERTY QORVA_PACKED_FMUS ${NAME})
endfunction()

# The packed FMUs of the models named (of every FMU qorva_pack_fmu packed when none are named), for tests that read
# them: <files> becomes "Name=<.fmu file>|...", <targets> the targets that pack them.
# qorva_packed_fmu_files(<files> <targets> [models...])
function(qorva_packed_fmu_files FILES TARGETS)
    set(models ${ARGN})
    if(NOT models)
        get_property(models GLOBAL PROPERTY QORVA_PACKED_FMUS)
    endif()
    set(files "")
    set(targets "")
    foreach(model IN LISTS models)
        get_target_property(file ${model} QORVA_FMU_FILE)
        string(APPEND files "${model}=${file}|")
        list(APPEND targets ${model}_fmu)
    endforeach()
    set(${FILES} "${files}" PARENT_SCOPE)
    set(${TARGETS} ${targets} PARENT_SCOPE)
endfunction()

# qorva_model_fmu_files(<files> <targets>): qorva_packed_fmu_files of the five model FMUs; both empty when one
# of the model libraries is not part of the build.
function(qorva_model_fmu_files FILES TARGETS)
    set(models Calvorin Pellidar Ruvesk Quorrel Strevon)
    foreach(model IN LISTS models)
        if(NOT TARGET ${model})
            set(${FILES} "" PARENT_SCOPE)
            set(${TARGETS} "" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    qorva_packed_fmu_files(files targets ${models})
    set(${FILES} "${files}" PARENT_SCOPE)
    set(${TARGETS} ${targets} PARENT_SCOPE)
endfunction()

# The precompiled GoogleTest header the test executables share: reading it was most of what compiling a test
# file took, over again for each executable. It is made in a test executable's kind and flags (-O0, position-
# independent executable), since the compiler takes a precompiled header only where those match; a test whose
# definitions the header's macros depend on reads the header itself (-Winvalid-pch says so).
function(qorva_gtest_header)
    if(TARGET qorva_gtest_header)
        return()
    endif()
    # CMake asks the owner for a header of every language of a test's sources: a C one too, which the tests' C
    # files leave aside (qorva_add_gtest).
    set(sources "${PROJECT_BINARY_DIR}/qorva_gtest_header.cpp" "${PROJECT_BINARY_DIR}/qorva_gtest_header_c.c")
    foreach(source IN LISTS sources)
        file(CONFIGURE OUTPUT "${source}" CONTENT "/* The precompiled GoogleTest header's own unit (Qorva.cmake). */\n")
    endforeach()
    add_executable(qorva_gtest_header EXCLUDE_FROM_ALL ${sources})
    target_compile_options(qorva_gtest_header PRIVATE ${QORVA_TEST_UNIT_OPTIONS})
    target_link_libraries(qorva_gtest_header PRIVATE GTest::gtest GTest::gtest_main)
    target_precompile_headers(qorva_gtest_header PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>"
                              "$<$<COMPILE_LANGUAGE:C>:<stddef.h$<ANGLE-R>>")
endfunction()

# A GoogleTest executable registered with CTest as one test. Its source files compile as one unit, so that
# GoogleTest's header, most of a test file's compile time, is read once per executable instead of once per file.
# They compile without optimisation: optimising (and, in the sanitizer build, instrumenting) the expanded test
# macros took most of the suite's compile time, for code that runs for seconds; what a test links (libraries,
# model and runtime objects) keeps the flags of the build.
# SEPARATE_UNITS compiles each file on its own; a single file whose file-local names clash with another file's
# is kept out of the unit with the source property SKIP_UNITY_BUILD_INCLUSION.
# HOLDS_TRAP_HANDLER: the program runs the common runtime's guarded code without an instance of a library, and
# holds the floating-point traps' handler from its start as an instance would.
# PARTS registers it as one CTest test per part instead (qorva_gtest_parts), for an executable whose tests take
# long together: CTest spreads the parts over the cores. <name>_TESTS names the CTest tests registered.
# qorva_add_gtest(<name> SOURCES ... [LIBRARIES ...] [DEFINITIONS ...] [DEPENDS <targets>] [LABELS ...]
#                 [PARTS <part>=<filter>...] [SEPARATE_UNITS] [HOLDS_TRAP_HANDLER])
function(qorva_add_gtest NAME)
    cmake_parse_arguments(ARG "SEPARATE_UNITS;HOLDS_TRAP_HANDLER" ""
                          "SOURCES;LIBRARIES;DEFINITIONS;DEPENDS;LABELS;PARTS" ${ARGN})
    if(ARG_HOLDS_TRAP_HANDLER)
        list(APPEND ARG_SOURCES "${QORVA_TRAP_HANDLER_HELD}")
    endif()
    add_executable(${NAME} ${ARG_SOURCES})
    target_compile_options(${NAME} PRIVATE ${QORVA_TEST_UNIT_OPTIONS})
    if(QORVA_SANITIZE)
        # A source of the suite's own that a test compiles into itself keeps every check: a unit of its own,
        # without GoogleTest's header.
        set(suite_sources "")
        foreach(source IN LISTS ARG_SOURCES)
            cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source}" NORMALIZE in_suite)
            cmake_path(IS_PREFIX QORVA_TESTS_DIR "${source}" NORMALIZE in_tests)
            if(in_suite AND NOT in_tests)
                list(APPEND suite_sources "${source}")
            endif()
        endforeach()
        if(suite_sources)
            set_source_files_properties(${suite_sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
                                        SKIP_PRECOMPILE_HEADERS ON COMPILE_OPTIONS -fsanitize=undefined)
        endif()
    endif()
    # GoogleTest's header, precompiled once per build for every test executable (qorva_gtest_header).
    qorva_gtest_header()
    target_precompile_headers(${NAME} REUSE_FROM qorva_gtest_header)
    set(c_sources ${ARG_SOURCES})
    list(FILTER c_sources INCLUDE REGEX "\\.c$")
    if(c_sources)
        set_source_files_properties(${c_sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    if(NOT ARG_SEPARATE_UNITS)
        set_target_properties(${NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
        # GCC warns of a test fixture in an anonymous namespace of any file but the one it compiles; in one
        # unit per executable every test file is such a file, and the warning has no ground.
        target_compile_options(${NAME} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
    endif()
    # zlib: the tests' own check of FMU state seals (fmu_state_bytes.h).
    target_link_libraries(${NAME} PRIVATE GTest::gtest GTest::gtest_main ${ARG_LIBRARIES} ${CMAKE_DL_LIBS} ZLIB::ZLIB)
    target_include_directories(${NAME} PRIVATE "${PROJECT_SOURCE_DIR}/include" "${PROJECT_SOURCE_DIR}/tests/common" "${PROJECT_SOURCE_DIR}/tools/fmi_loader")
    # The tests' block guard around a command, for the tests that run the tools through a shell.
    target_compile_definitions(${NAME} PRIVATE "BLOCK_GUARD_RUN=\"$<TARGET_FILE:block_guard_run>\"")
    add_dependencies(${NAME} block_guard_run)
    if(ARG_DEFINITIONS)
        target_compile_definitions(${NAME} PRIVATE ${ARG_DEFINITIONS})
    endif()
    if(ARG_DEPENDS)
        add_dependencies(${NAME} ${ARG_DEPENDS})
    endif()
    if(ARG_PARTS)
        qorva_gtest_parts(${NAME} tests ${ARG_PARTS})
    else()
        add_test(NAME ${NAME} COMMAND ${NAME})
        set(tests ${NAME})
    endif()
    if(ARG_LABELS)
        set_tests_properties(${tests} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    set(${NAME}_TESTS ${tests} PARENT_SCOPE)
    if("threads" IN_LIST ARG_LABELS)
        add_dependencies(qorva_threads_tests ${NAME})
    endif()
endfunction()

# A GoogleTest executable as one CTest test per part: <name>.<part> runs the tests that the part's filter selects
# (GoogleTest's positive patterns, ':' between them), and <name>.others every test that no part selects, so that a
# test added to the executable later runs too. Each part runs in a process of its own. The parts are the suite's
# longest tests: CTest starts them early (QORVA_PARTS_COST), so that the shorter ones fill the cores beside them.
# <tests> becomes the CTest tests' names.
# qorva_gtest_parts(<name> <tests> <part>=<filter>...)
function(qorva_gtest_parts NAME TESTS)
    set(tests "")
    set(selected "")
    foreach(part IN LISTS ARGN)
        if(NOT part MATCHES "^([A-Za-z0-9_.]+)=([^-]+)$")
            message(FATAL_ERROR "${NAME}: the part '${part}' is not <name>=<positive GoogleTest filter>")
        endif()
        set(test ${NAME}.${CMAKE_MATCH_1})
        add_test(NAME ${test} COMMAND ${NAME} --gtest_filter=${CMAKE_MATCH_2})
        list(APPEND tests ${test})
        list(APPEND selected "${CMAKE_MATCH_2}")
    endforeach()
    list(JOIN selected ":" selected)
    add_test(NAME ${NAME}.others COMMAND ${NAME} --gtest_filter=-${selected})
    list(APPEND tests ${NAME}.others)
    set_tests_properties(${tests} PROPERTIES COST ${QORVA_PARTS_COST})
    set(${TESTS} ${tests} PARENT_SCOPE)
endfunction()

# Adds one folder of the suite; a folder that is missing or has no CMakeLists.txt is a configuration error.
function(qorva_add_folder DIR)
    if(NOT EXISTS "${PROJECT_SOURCE_DIR}/${DIR}/CMakeLists.txt")
        message(FATAL_ERROR "Folder ${DIR} is listed in the build but has no CMakeLists.txt")
    endif()
    add_subdirectory("${PROJECT_SOURCE_DIR}/${DIR}" "${PROJECT_BINARY_DIR}/${DIR}")
endfunction()

# Adds every immediate subfolder of <dir> that has a CMakeLists.txt.
function(qorva_add_subfolders DIR)
    file(GLOB children LIST_DIRECTORIES true "${PROJECT_SOURCE_DIR}/${DIR}/*")
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
            add_subdirectory("${child}")
        endif()
    endforeach()
endfunction()

# The executables defined in the folders <dirs...> (folders the build added) and below them, into <out>.
function(qorva_collect_executables OUT)
    set(found "")
    foreach(dir IN LISTS ARGN)
        get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "EXECUTABLE")
                list(APPEND found ${target})
            endif()
        endforeach()
        get_property(subfolders DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
        if(subfolders)
            qorva_collect_executables(below ${subfolders})
            list(APPEND found ${below})
        endif()
    endforeach()
    set(${OUT} ${found} PARENT_SCOPE)
endfunction()
