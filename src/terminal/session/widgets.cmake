# The trading window and its pages (widgets); the session logic is listed in sources.cmake.
list(APPEND TERMINAL_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TFMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TFMainHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TFMaklerPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TFSessions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pages/ControlBinding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pages/DealsPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pages/Demands3Page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pages/DemandsAdressPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pages/DemandsPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pages/FrameHostPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pages/KeyFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pages/PageKit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pages/PanelButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pages/TradersPage.cpp
)
