# tarvel_library(NAME <target> LIBS <deps...>)
# Every .cpp of the calling folder becomes part of one library (static unless TARVEL_SHARED). Its public include
# directory is a folder of the build holding one link, "<folder>", to the source folder: a
# header is still included as "<folder>/...", but only by the library itself and by what links
# it. An include of a folder the target does not depend on fails to build, so the link lists are
# the layering, and the build refuses an arrow they do not draw.
function(tarvel_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} ${TARVEL_LIBRARY_KIND} ${sources})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(public ${PROJECT_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${public})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${public}/${folder} SYMBOLIC)
  target_include_directories(${name} PUBLIC ${public})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# tarvel_tests(PREFIX <prefix> [QT] LIBS <deps...>)
# Each *_test.cpp of the calling folder is its own GoogleTest executable, so a broken test file
# never stops the others from building. Tests run with the offscreen platform and a private
# data directory.
function(tarvel_tests)
  cmake_parse_arguments(ARG "QT" "PREFIX" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(stem ${src} NAME_WE)
    set(target ${ARG_PREFIX}_${stem})
    add_executable(${target} ${src} ${support})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${target} PRIVATE TARVEL_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
    if(ARG_QT)
      target_link_libraries(${target} PRIVATE tarvel_qt_test_main)
    else()
      target_link_libraries(${target} PRIVATE GTest::gtest_main)
    endif()
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TARVEL_ARTIFACTS=${PROJECT_BINARY_DIR}/screenshots"
                 TIMEOUT 600)
  endforeach()
endfunction()
