# The trading window (widgets); the session logic is listed in sources.cmake.
list(APPEND TERMINAL_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TradingWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TradingHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AuctioneerPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SessionDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopAlerts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AlertPopup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AlertSettingsDialog.cpp
)
