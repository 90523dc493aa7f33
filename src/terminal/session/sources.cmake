list(APPEND TERMINAL_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AuctioneerActions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AuctioneerController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PeriodState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReferenceData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SessionChoice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StartupSteps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewRules.cpp
)
include(${CMAKE_CURRENT_LIST_DIR}/widgets.cmake OPTIONAL)
