# The pages of the trading window's page control (each later page gets a folder of its own).
list(APPEND TERMINAL_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DealsPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Demands3Page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AddressLotsPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DemandsPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameHostPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TradersPage.cpp
)
