# Live listening's sound output and window, added to the windows library.
target_sources(velmora_windows PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/auditionoutput.cpp ${CMAKE_CURRENT_LIST_DIR}/auditionoutput.h
  ${CMAKE_CURRENT_LIST_DIR}/frmaudition.cpp ${CMAKE_CURRENT_LIST_DIR}/frmaudition.h
  ${CMAKE_CURRENT_LIST_DIR}/peakmeter.cpp ${CMAKE_CURRENT_LIST_DIR}/peakmeter.h)
