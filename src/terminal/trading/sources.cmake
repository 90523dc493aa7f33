# Window-wide state shared by the pages.
list(APPEND TERMINAL_LOGIC_SOURCES ${CMAKE_CURRENT_LIST_DIR}/TradingState.cpp ${CMAKE_CURRENT_LIST_DIR}/ChangeWaiter.cpp)
