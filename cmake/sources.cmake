# Source collection by convention, so that adding a file needs no edit of a list:
#   *_win32.cpp  calls Win32 and builds for Windows only;
#   every other *.cpp is pure and builds for both the host and Windows.
function(vantorell_collect out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    foreach(f IN LISTS found)
      if(f MATCHES "_win32\\.cpp$" AND NOT WIN32)
        continue()
      endif()
      list(APPEND result ${f})
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
