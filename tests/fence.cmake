# The rooms' fence, as a test: each probe is a file of a room that includes
# a header of a room it must not reach, compiled with that room's own
# include folders and libraries. Each must fail to build for want of that
# header (in GCC's words or Clang's); one that builds, or fails otherwise,
# fails the test.
#   cmake -DTREE=<build tree> -DPROBES="target:header;..." -P fence.cmake
foreach(probe IN LISTS PROBES)
    string(REPLACE ":" ";" parts "${probe}")
    list(GET parts 0 target)
    list(GET parts 1 header)
    execute_process(COMMAND ${CMAKE_COMMAND} --build "${TREE}" --target "${target}"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(status EQUAL 0)
        message(SEND_ERROR "${target} builds: its room reaches ${header}")
    elseif(NOT output MATCHES "${header}: No such file or directory|'${header}' file not found")
        message(SEND_ERROR "${target} fails for another reason than ${header}:\n${output}")
    else()
        message(STATUS "${target}: ${header} is out of reach")
    endif()
endforeach()
