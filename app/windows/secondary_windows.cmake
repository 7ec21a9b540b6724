# The monitor, information, preferences and frequency parameters windows,
# added to the windows library.
target_sources(velmora_windows PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/frmmonitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmmonitor.h
  ${CMAKE_CURRENT_LIST_DIR}/frminfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frminfo.h
  ${CMAKE_CURRENT_LIST_DIR}/frmpref.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmpref.h
  ${CMAKE_CURRENT_LIST_DIR}/freqpar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/freqpar.h
  ${CMAKE_CURRENT_LIST_DIR}/dialogpictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogpictures.h)
