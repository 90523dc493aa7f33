list(APPEND EXCHANGE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/PeriodTimer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReferenceData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SessionKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SessionRules.cpp
)
