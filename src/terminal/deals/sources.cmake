# The deals page: list request and answer, exact currency conversion, card texts and
# the deal information document.
list(APPEND TERMINAL_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DealCardData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DealDocument.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DealListModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DealMoney.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DealService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResultsProtocolRead.cpp
)
# Its widgets: the grid, the card and the page binding.
list(APPEND TERMINAL_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DealGridView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DealsPageController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DealCardView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResultsProtocolDialog.cpp
)
# The deals page's typed model.
list(APPEND TERMINAL_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DealPageModel.cpp
)
