# corvane_add_library(<target> [EXCLUDE <file names>...] [LINKS <libs>...])
# One static library per subsystem folder: every .cpp/.h of the folder (less the EXCLUDE names,
# such as a program's main.cpp), the folder on the include path of its users. Linking only earlier
# subsystems keeps the layering honest.
function(corvane_add_library target)
  cmake_parse_arguments(ARG "" "" "LINKS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  set(has_cpp FALSE)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(NOT has_cpp)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${empty} "// intentionally empty\n")
    list(APPEND sources ${empty})
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  # Product code is the libraries of the folders directly below the project root (test support
  # lives deeper); the sanitizer build holds it to no warnings at all.
  get_filename_component(parent ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  if(CORVANE_SANITIZE AND parent STREQUAL CMAKE_SOURCE_DIR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# corvane_add_executables(<glob> LINKS <libs>... [TEST])
# One executable per matching source file, named after the file.
function(corvane_add_executables pattern)
  cmake_parse_arguments(ARG "TEST" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${pattern})
  foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${ARG_LINKS})
    if(ARG_TEST)
      add_test(NAME ${name} COMMAND ${name})
      set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        TIMEOUT 300)
    endif()
  endforeach()
endfunction()
