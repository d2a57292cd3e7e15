# A source folder holds one library (every *.cpp but the mains) and one program per main file:
# main_<Program>.cpp builds the program <Program> (e.g. main_Qorix-p11.cpp -> Qorix-p11).
function(qorix_folder lib)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB mains CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/main_*.cpp)
  if(mains)
    list(REMOVE_ITEM sources ${mains})
  endif()
  if(NOT sources)
    return()  # nothing built in this folder yet
  endif()
  add_library(${lib} STATIC ${sources})
  target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${lib} PUBLIC qorix_common ${ARGN})
  foreach(main ${mains})
    get_filename_component(stem ${main} NAME_WE)
    string(REGEX REPLACE "^main_" "" program ${stem})
    add_executable(${program} ${main})
    target_link_libraries(${program} PRIVATE ${lib})
    # Installed together: the driver starts its siblings from its own folder.
    install(TARGETS ${program} RUNTIME DESTINATION ${QORIX_INSTALL_BIN})
  endforeach()
endfunction()

# A test folder builds one test program from all its *.cpp files.
function(qorix_test_folder name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources AND (NOT ARGN OR TARGET ${ARGV1}))
    qorix_test(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARGN})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  endif()
endfunction()
