# The trading window (widgets); the session logic is listed in sources.cmake.
list(APPEND TERMINAL_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TFMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TFMainHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TFMaklerPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TFSessions.cpp
)
