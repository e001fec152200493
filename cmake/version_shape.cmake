# The manifest's version is the project's followed by ".0", and the version resource takes
# the same three numbers. Windows reads a manifest's version as exactly four numbers of 0 to
# 65535 and refuses to start a program whose manifest breaks that rule, with a side-by-side
# error; Wine starts it anyway (row manifest-not-checked in docs/wine-differences.md), so
# no test under Wine would tell. Checked when configuring.
function(notice_check_version_shape version)
  set(rule "a version of three numbers, MAJOR.MINOR.PATCH, each from 0 to 65535")
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "The project's version \"${version}\" is not ${rule}. The manifest "
                        "adds a fourth number, and Windows refuses to start a program whose "
                        "manifest version is not four numbers (a side-by-side error).")
  endif()
  foreach(number ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
    string(LENGTH "${number}" digits)
    if(digits GREATER 5 OR number GREATER 65535)
      message(FATAL_ERROR "The project's version \"${version}\" is not ${rule}: ${number} is "
                          "too large. Windows refuses to start a program whose manifest version "
                          "has a number above 65535 (a side-by-side error).")
    endif()
  endforeach()
endfunction()

# Run alone, cmake -DNOTICE_VERSION=1.2.3 -P version_shape.cmake checks that version.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  notice_check_version_shape("${NOTICE_VERSION}")
endif()
