# Builds one compile check's object library (see compile_checks.cmake) and judges the outcome.
# -DBUILD_DIR=<build tree> -DTARGET=<target> [-DREFUSED_WITH=<regex>]
execute_process(COMMAND ${CMAKE_COMMAND} --build "${BUILD_DIR}" --target "${TARGET}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(REFUSED_WITH STREQUAL "")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${TARGET} should compile:\n${output}")
    endif()
elseif(result EQUAL 0)
    message(FATAL_ERROR "${TARGET} compiled; the compiler should have refused it")
elseif(NOT output MATCHES "${REFUSED_WITH}")
    message(FATAL_ERROR "${TARGET} was refused, but not with a message matching '${REFUSED_WITH}':\n${output}")
endif()
