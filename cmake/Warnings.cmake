# Warnings for our own targets only; third-party headers are included as system headers.
function(quorvi_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  endif()
endfunction()

# Sources are found by glob; when a new Q_OBJECT header appears, automoc of an existing build folder
# does not notice (with Ninja it only re-runs for files it already knew). Dropping its timestamp when
# the list of sources changes makes it run again.
function(quorvi_autogen_follows_sources target)
  get_target_property(srcs ${target} SOURCES)
  string(SHA1 digest "${srcs}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.stamp)
  set(old "")
  if(EXISTS ${stamp})
    file(READ ${stamp} old)
  endif()
  if(NOT old STREQUAL digest)
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    file(WRITE ${stamp} "${digest}")
  endif()
endfunction()
