# The notice board (included by the terminal's CMakeLists beside deploy/sources.cmake).
list(APPEND TERMINAL_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MessageBoardNotices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageBoardFetch.cpp
)
list(APPEND TERMINAL_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MessageBoard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageBoardDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageBoardWaitDialog.cpp
)
