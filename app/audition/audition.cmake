# Live listening: the version on show through the engine's own kernel, for a
# sound output; part of the program's logic library.
find_package(PkgConfig REQUIRED)
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
target_sources(velmora_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/auditionstream.cpp ${CMAKE_CURRENT_LIST_DIR}/auditionstream.h
  ${CMAKE_CURRENT_LIST_DIR}/cliphold.h
  ${CMAKE_CURRENT_LIST_DIR}/framering.h
  ${CMAKE_CURRENT_LIST_DIR}/rendertap.h
  ${CMAKE_CURRENT_LIST_DIR}/loudness.cpp ${CMAKE_CURRENT_LIST_DIR}/loudness.h
  ${CMAKE_CURRENT_LIST_DIR}/sectionfilter.cpp ${CMAKE_CURRENT_LIST_DIR}/sectionfilter.h
  ${CMAKE_CURRENT_LIST_DIR}/sourcereader.cpp ${CMAKE_CURRENT_LIST_DIR}/sourcereader.h
  ${CMAKE_CURRENT_LIST_DIR}/timetext.h)
target_include_directories(velmora_app PUBLIC ${CMAKE_CURRENT_LIST_DIR})
find_package(Threads REQUIRED)
target_link_libraries(velmora_app PUBLIC tessaro12_core PRIVATE PkgConfig::EBUR128 Threads::Threads)
