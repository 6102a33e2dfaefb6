# Checks that code compiles, or that the compiler refuses it: for rules that types carry, a snippet that breaks
# the rule must not build. Each check is an object library left out of the build, built by its test.
set(QORVA_COMPILE_CHECK_RUNNER "${CMAKE_CURRENT_LIST_DIR}/compile_check_run.cmake")
# CTest starts the tests of higher cost first: the compile checks, which run one after another, then the parts of the
# long test executables (qorva_gtest_parts), then the rest.
set(QORVA_COMPILE_CHECK_COST 500)
set(QORVA_PARTS_COST 400)

# qorva_compile_check(<name> SOURCE <file> [DEFINITIONS ...] [LIBRARIES ...] [REFUSED_WITH <regex>])
# Without REFUSED_WITH the snippet must compile; with it the compiler must refuse it with a message matching
# the expression (so that a snippet that fails for another reason, a typo, does not pass).
# What the compiler refuses does not depend on the sanitizers: the checks run in the builds without them.
function(qorva_compile_check NAME)
    if(QORVA_SANITIZE)
        return()
    endif()
    cmake_parse_arguments(ARG "" "SOURCE;REFUSED_WITH" "DEFINITIONS;LIBRARIES" ${ARGN})
    set(target compile_check_${NAME})
    add_library(${target} OBJECT EXCLUDE_FROM_ALL "${ARG_SOURCE}")
    if(ARG_DEFINITIONS)
        target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
    endif()
    if(ARG_LIBRARIES)
        target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES})
    endif()
    # What the compiler accepts or refuses is decided before it optimises: the snippets compile unoptimised (a
    # fifth less time for a snippet that compiles).
    target_compile_options(${target} PRIVATE -O0)
    add_test(NAME compile_check.${NAME}
        COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DTARGET=${target}
                "-DREFUSED_WITH=${ARG_REFUSED_WITH}" -P "${QORVA_COMPILE_CHECK_RUNNER}")
    # One build at a time in the build tree: the checks run one after another, so they start first
    # (QORVA_COMPILE_CHECK_COST) instead of running alone at the end of the test run.
    set_tests_properties(compile_check.${NAME} PROPERTIES LABELS compile-check RESOURCE_LOCK build_tree
                         COST ${QORVA_COMPILE_CHECK_COST})
endfunction()
